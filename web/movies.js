// SPDX-License-Identifier: MIT
// Input movies on the page: Record Movie (from power-on), Stop Movie (the recording
// offered as NAME.zmv, the file zantivar-headless --movie and the desktop play), Play
// Movie (a movie file opened), all through the module's movie session. The page's loop
// knows nothing of it but the title's word.

const MovieModes = ['off', 'recording', 'playing'];
// A movie file is never larger than its header, a state file and 16 MiB of runs; the core
// refuses what is.
const MovieReadLimit = 32 + 4 * 1024 * 1024 + 32 + 16 * 1024 * 1024 + 1;

let core = null;
let page = null;

// The movie's mode: 'off', 'recording' or 'playing'.
export function movieMode() {
  return core ? MovieModes[core._zantivar_movie_mode()] || 'off' : 'off';
}

// What the title adds while a movie records or plays.
export function movieTitle() {
  const mode = movieMode();
  if (mode === 'recording') return ' - Recording';
  if (mode === 'playing') return ' - Playing movie';
  return '';
}

// Offers the movie file of a recording that ended, if size (its bytes') is not 0; returns
// its bytes, or null.
function offerRecording(size) {
  if (size === 0) return null;
  const pointer = core._zantivar_movie_bytes();
  const recorded = core.HEAPU8.slice(pointer, pointer + size);
  page.offerFile(recorded, `${page.cartridgeName()}.zmv`, 'application/octet-stream');
  page.notice('Movie saved');
  return recorded;
}

// Ends the recording (offering its file) or the playing movie.
export function stopMovie() {
  if (!core) return null;
  const recorded = offerRecording(core._zantivar_movie_stop());
  page.changed();
  return recorded;
}

export function recordMovie() {
  stopMovie();
  if (!core._zantivar_movie_record()) {
    page.showMessage('No cartridge is running.', 'Error');
    return false;
  }
  page.changed();
  return true;
}

// Plays a movie file's bytes from its start; a refusal says why and changes nothing.
export function playMovie(bytes) {
  const into = core._zantivar_movie_input(bytes.length);
  if (!into) {
    page.showMessage('This movie is too large.', 'Error');
    return false;
  }
  core.HEAPU8.set(bytes, into);
  const refused = core._zantivar_movie_play();
  if (refused) {
    page.showMessage(core.UTF8ToString(refused), 'Error');
    return false;
  }
  // A recording the movie ended is offered.
  offerRecording(core._zantivar_movie_ended());
  page.changed();
  return true;
}

async function openMovieFile(file) {
  if (!file) return;
  let bytes;
  try {
    bytes = new Uint8Array(await file.slice(0, MovieReadLimit).arrayBuffer());
  } catch {
    page.showMessage('The movie file cannot be read.', 'Error');
    return;
  }
  playMovie(bytes);
}

// The toolbar's buttons. host: what of the page the movies use (offerFile, showMessage,
// notice, cartridgeName, changed: the title and the buttons to be shown again, blurAfter).
export function setUpMovies(module, host) {
  core = module;
  page = host;
  const $ = (id) => document.getElementById(id);
  host.blurAfter($('record-movie'), () => recordMovie());
  host.blurAfter($('stop-movie'), () => stopMovie());
  $('play-movie').addEventListener('click', (event) => {
    $('play-movie-file').click();
    if (event.detail > 0) event.target.blur();
  });
  $('play-movie-file').addEventListener('change', async (event) => {
    await openMovieFile(event.target.files[0]);
    event.target.value = '';
  });
}

// After a cartridge load: a recording that the load ended is offered.
export function cartridgeLoaded() {
  if (core) offerRecording(core._zantivar_movie_ended());
}

// SPDX-License-Identifier: MIT
// The page's layout: the toolbar folded into one menu button on a narrow or touch screen,
// the touch layout (the LCD filling the width, a large pad and buttons beside or below
// it, no page scroll or zoom), full screen, and the whole-number scale of the LCD.
const $ = (id) => document.getElementById(id);

// Below this width the toolbar folds into its menu button.
const CompactWidth = 760;
const coarse = window.matchMedia('(pointer: coarse)');

let changed = () => {};

// True while the touch layout is on: a touch screen as the main pointer.
export function touchLayout() {
  return coarse.matches;
}

export function fullScreen() {
  return document.fullscreenElement === $('stage');
}

// The room the canvas may take on the stage, in CSS pixels.
export function canvasRoom() {
  const stage = $('stage');
  const width = stage.clientWidth;
  const height = stage.clientHeight;
  if (fullScreen() && !touchLayout()) return { width, height };
  if (touchLayout()) {
    const landscape = width > height;
    const pad = $('touch-pad').getBoundingClientRect();
    const buttons = $('touch-buttons').getBoundingClientRect();
    if (landscape) return { width: width - pad.width - buttons.width - 24, height: height - 8 };
    return { width: width - 4, height: height - Math.max(pad.height, buttons.height) - 24 };
  }
  return { width: width - 16, height: height - 40 };
}

// The largest whole number of screen pixels a canvas pixel that fits the room (at least 1).
export function wholeScale(canvasWidth, canvasHeight) {
  const room = canvasRoom();
  return Math.max(1, Math.floor(Math.min(room.width / canvasWidth, room.height / canvasHeight)));
}

function setMenuOpen(open) {
  $('menu-button').setAttribute('aria-expanded', String(open));
  document.body.classList.toggle('menu-open', open);
}

function apply() {
  const touch = touchLayout();
  const compact = touch || window.innerWidth < CompactWidth;
  document.body.classList.toggle('touch', touch);
  document.body.classList.toggle('compact', compact);
  $('menu-button').hidden = !compact;
  if (!compact) setMenuOpen(false);
  $('touch-pad').hidden = !touch;
  $('touch-buttons').hidden = !touch;
  $('fullscreen').setAttribute('aria-pressed', String(fullScreen()));
  changed();
}

// Full screen for the stage (the picture and, on a touch screen, its controls), or back.
export async function toggleFullScreen() {
  try {
    if (document.fullscreenElement) await document.exitFullscreen();
    else await $('stage').requestFullscreen({ navigationUI: 'hide' });
  } catch {
    // Refused (no user gesture, or not allowed here): the page stays as it is.
  }
}

// onChange runs after every change of layout, to size the canvas again.
export function setUpLayout(onChange) {
  changed = onChange;
  $('menu-button').addEventListener('click', () => {
    setMenuOpen($('menu-button').getAttribute('aria-expanded') !== 'true');
  });
  // A command chosen from the folded menu closes it.
  $('toolbar-items').addEventListener('click', (event) => {
    if (document.body.classList.contains('compact') && event.target.closest('button')) setMenuOpen(false);
  });
  window.addEventListener('resize', apply);
  coarse.addEventListener('change', apply);
  document.addEventListener('fullscreenchange', apply);
  apply();
}

// The loading indicator: a share of the module fetched (null: not known), then gone.
export function showLoading(share) {
  const bar = $('loading-bar');
  if (share === null) {
    bar.removeAttribute('value');
    $('loading').removeAttribute('aria-valuenow');
  } else {
    bar.value = share;
    $('loading').setAttribute('aria-valuenow', String(Math.round(share * 100)));
  }
}

export function endLoading() {
  $('loading').hidden = true;
}

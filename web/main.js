// SPDX-License-Identifier: MIT
// The browser front end: the core in WebAssembly driven by the page's frame callback,
// the keyboard and game pads, the toolbar, the sound sink, and a hook for tests. The
// hotkey table, the browser's storage, the layout, the touch controls and the messages
// are modules of their own.
import createZantivarCore from './zantivar-core.js';
import {
  HeldCommands, commandCaption, commandFor, DefaultHotkeys, HotkeyCommands, hotkeyLabel, hotkeyOf, keyConflicts,
  keyLabel, readHotkeys, writeHotkeys,
} from './hotkeys.js';
import { instantiateWithProgress } from './loader.js';
import { endLoading, fullScreen, setUpLayout, showLoading, toggleFullScreen, touchLayout, wholeScale } from './layout.js';
import { byteCount, showMessage, showNotice } from './messages.js';
import { cartridgeLoaded as movieCartridgeLoaded, movieMode, movieTitle, playMovie, recordMovie, setUpMovies, stopMovie } from './movies.js';
import { putLastCartridge, putSlot, readLastCartridge, readSlots } from './storage.js';
import { attachTouchControls } from './touch.js';

// The buttons in the core's order, with the names the headless runner uses.
const KeyNames = ['Left', 'Right', 'Up', 'Down', 'A', 'B', 'C', 'Power', 'Shake'];

// The desktop's default keys, by KeyboardEvent.code: the cursor keys, Z, X, C, Escape, S.
const DefaultKeyCodes = {
  Left: 'ArrowLeft', Right: 'ArrowRight', Up: 'ArrowUp', Down: 'ArrowDown',
  A: 'KeyZ', B: 'KeyX', C: 'KeyC', Power: 'Escape', Shake: 'KeyS',
};
const KeyMapStorage = 'zantivar.keys';

// The browser's standard pad layout as SDL numbers the same inputs, which the core's pad
// code reads: SDL button n is the browser's button SdlFromStandard[n] (-1: none).
const SdlFromStandard = [0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1];
const PadsFollowed = 4;

const SampleRate = 65536;
const CartridgeMaxBytes = 0x100000;
const LcdWidth = 96;
const LcdHeight = 64;

const $ = (id) => document.getElementById(id);
const canvas = $('screen');
// Desynchronized: the canvas's updates go to the screen without waiting for the page's
// next paint, which costs Chromium's renderer less for a picture drawn every frame.
const context2d = canvas.getContext('2d', { desynchronized: true });

// ---- The core ----

// What the core's next message is about (a file's name, an address), shown under it.
let messageDetail = '';

// The hook's ready: settled once the page runs, or as failed when the core could not
// start or stopped on the way.
let settleReady;
let failReady;
const ready = new Promise((resolve, reject) => { settleReady = resolve; failReady = reject; });
ready.catch(() => {});
window.zantivar = { ready };

// Set once the movie buttons are wired, before the first cartridge loads.
let moviesReady = false;
const toolbarControls = () => document.querySelectorAll('#toolbar-items button, #toolbar-items input, #toolbar-items select');

// A module that ends (out of memory, a fault) stops the loop, says so, turns the controls
// off and settles ready as failed.
let aborted = false;
function moduleAborted(what) {
  if (aborted) return;
  aborted = true;
  for (const control of toolbarControls()) control.disabled = true;
  endLoading();
  showMessage(`The emulator stopped: ${what}`, 'Error');
  failReady(new Error(`the core stopped: ${what}`));
}

// A page that cannot start the core (no WebAssembly, the module not served) says so,
// turns its controls off and settles the hook's ready as failed.
let core;
try {
  core = await new Promise((resolve, reject) => {
    createZantivarCore({
      onMessage: (text, caption) => showMessage(text, caption, messageDetail),
      onAbort: (what) => reject(new Error(String(what))),
      instantiateWasm: instantiateWithProgress('zantivar-core.wasm', showLoading, reject),
    }).then(resolve, reject);
  });
} catch (error) {
  showMessage(`Unable to start the emulator: ${error.message}`, 'Error');
}
let coreStarted = false;
if (core) {
  try {
    coreStarted = core._zantivar_start() !== 0;
  } catch (error) {
    showMessage(`Unable to start the emulator: ${error.message}`, 'Error');
  }
}
if (!coreStarted) {
  for (const control of toolbarControls()) control.disabled = true;
  endLoading();
  const failure = new Error('the core did not start');
  failReady(failure);
  throw failure;
}
// From now on an abort of the module is the page's to show, and so is a fault (a trap)
// in any call into it: the machine is no longer to be trusted.
core.onAbort = moduleAborted;
window.addEventListener('error', (event) => {
  if (event.error instanceof WebAssembly.RuntimeError) moduleAborted(event.error.message);
});
window.addEventListener('unhandledrejection', (event) => {
  if (event.reason instanceof WebAssembly.RuntimeError) moduleAborted(event.reason.message);
});

// The buttons held by each source; a button is held while any source holds it.
const keyboardHeld = new Array(KeyNames.length).fill(false);
const padHeld = new Array(KeyNames.length).fill(false);
const hookHeld = new Array(KeyNames.length).fill(false);

function updateKey(index) {
  const held = keyboardHeld[index] || padHeld[index] || hookHeld[index] || pointerHeld[index] > 0;
  core._zantivar_set_key(index, held ? 1 : 0);
}

// Puts bytes into the page's own file system and loads them as the cartridge. An image
// longer than the address space is cut, as the loader would read only that much.
// The loader's message names the file or the address (name) when it refuses.
function loadBytes(bytes, name = '') {
  const path = '/opened.min';
  core.FS.writeFile(path, bytes.subarray(0, CartridgeMaxBytes));
  return loadPath(path, name);
}

function loadPath(path, name = '') {
  messageDetail = name;
  const ok = core.ccall('zantivar_load', 'number', ['string'], [path]) !== 0;
  messageDetail = '';
  // A recording of the cartridge before is offered (named after it).
  if (ok && moviesReady) movieCartridgeLoaded();
  drawIfPresented();
  return ok;
}

function runFrames(count, sound = true) {
  pollGamepads();
  core._zantivar_run_frames(count);
  if (sound) feedSound(count);
}

// ---- The picture ----

// The size chosen on the toolbar; the touch layout shows the LCD alone whatever it is.
let size = 'normal';
const shownSize = () => (touchLayout() ? 'lcd' : size);

// Draws the part of the picture that changed since the last draw (all of it with always:
// the canvas was cleared); nothing when no frame was presented or nothing changed. The
// canvas keeps the rest.
let changedImage = null;
function drawIfPresented(always = false) {
  if (!always && !core._zantivar_presented()) return;
  if (core._zantivar_take_changes(always ? 1 : 0) === 0) return;
  const [x, y, width, height] = new Int32Array(core.HEAPU8.buffer, core._zantivar_changed_rect(), 4);
  if (!changedImage || changedImage.width !== width || changedImage.height !== height) {
    changedImage = new ImageData(width, height);
  }
  changedImage.data.set(new Uint8Array(core.HEAPU8.buffer, core._zantivar_changed_picture(), width * height * 4));
  // The LCD alone: the canvas is the LCD's rectangle of the picture, and clips the rest.
  const lcd = shownSize() === 'lcd';
  const left = lcd ? core._zantivar_lcd_left() : 0;
  const top = lcd ? core._zantivar_lcd_top() : 0;
  context2d.putImageData(changedImage, x - left, y - top);
}

// Sizes the canvas for what is shown: the LCD alone at a whole number of screen pixels a
// dot (so that every dot shows the same size), or the handheld at its size, in full
// screen at a whole multiple of it. True when the canvas was made anew (and so cleared).
function layoutCanvas() {
  const lcd = shownSize() === 'lcd';
  const big = shownSize() === 'big';
  const width = lcd ? LcdWidth : big ? 500 : 250;
  const height = lcd ? LcdHeight : big ? 600 : 300;
  const cleared = canvas.width !== width || canvas.height !== height;
  if (cleared) {
    canvas.width = width;
    canvas.height = height;
  }
  const scale = lcd || fullScreen() ? wholeScale(width, height) : 1;
  canvas.style.width = `${width * scale}px`;
  canvas.style.height = `${height * scale}px`;
  return cleared;
}

// The core's zoom follows what is shown: composed again only when it changes, since that
// blanks the LCD until the next frame.
let coreZoom = 2;
function showSize() {
  const zoom = shownSize() === 'big' ? 1 : 2;
  const cleared = layoutCanvas();
  if (zoom !== coreZoom) {
    coreZoom = zoom;
    core._zantivar_set_zoom(zoom);
  }
  drawIfPresented(cleared);
}

function setSize(value) {
  size = value === 'big' || value === 'lcd' ? value : 'normal';
  $('size').value = size;
  showSize();
}

// ---- The loop ----

// The pacing, the pause, frame advance, fast-forward and rewind are the play session's,
// as on the desktop (zantivar_pump); the page keeps only what it shows and the keys that
// set them. Fast-forward is on while its key is held or while it is toggled on.
let fastForwardHeld = false;
let fastForwardToggled = false;
let rewindHeld = false;
// The desktop's FastForwardLimit: at most this many times full speed (0: unpaced).
let fastForwardLimit = 0;
const paused = () => core._zantivar_paused() !== 0;

// A fault in the module ends the loop with its message.
function frameCallback(now) {
  try {
    runFrameCallback(now);
  } catch (error) {
    moduleAborted(error && error.message ? error.message : String(error));
  }
}

function runFrameCallback(now) {
  if (aborted) return;
  requestAnimationFrame(frameCallback);
  if (waitingFor !== null) {
    pollGamepads();
    takePadPress();
  }
  pollGamepads();
  const soundFrames = core._zantivar_pump(now);
  if (soundFrames > 0) feedSound(soundFrames);
  drawIfPresented();
}

let shownPercent = 0;
function showTitle(percent) {
  shownPercent = percent;
  if (!core._zantivar_running()) document.title = 'Zantivar Emulator';
  else if (paused()) document.title = 'Zantivar Emulator - Paused' + movieTitle();
  else document.title = `Zantivar Emulator - ${percent}%` + movieTitle();
}

function setPaused(value) {
  core._zantivar_set_paused(value ? 1 : 0);
  $('pause').setAttribute('aria-pressed', String(value));
  $('advance').disabled = !value;
  showTitle(0);
}

function setFastForward() {
  core._zantivar_set_fast_forward(fastForwardHeld || fastForwardToggled ? 1 : 0);
  $('fast-forward').setAttribute('aria-pressed', String(fastForwardToggled));
}

// Loading a cartridge, Reset and Stop Emulation end a pause, as on the desktop.
function endPause() {
  if (paused()) setPaused(false);
}

// The title as the desktop's shows it, once a second.
setInterval(() => showTitle(core._zantivar_speed_percent()), 1000);

// ---- Sound ----

let audioContext = null;
let audioSink = null;
let owedSamples = 0;
let samplesSent = 0;

// Browsers let sound start only from a click or a key: the context is made, or resumed,
// in the first such handler.
async function startAudio() {
  if (audioContext) {
    if (audioContext.state === 'suspended') await audioContext.resume();
    return;
  }
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextClass || !window.AudioWorkletNode) return;
  audioContext = new AudioContextClass({ sampleRate: SampleRate, latencyHint: 'interactive' });
  try {
    await audioContext.audioWorklet.addModule('audio-sink.js');
    audioSink = new AudioWorkletNode(audioContext, 'zantivar-sink', { outputChannelCount: [1] });
    audioSink.connect(audioContext.destination);
  } catch (error) {
    showMessage(`Unable to start the sound: ${error.message}`, 'Error');
  }
}
window.addEventListener('pointerdown', startAudio);
window.addEventListener('keydown', startAudio);

// The tone generator's samples for count frames, to the sink while it plays.
function feedSound(count) {
  if (!audioSink || audioContext.state !== 'running') return;
  owedSamples += count * SampleRate / 60;
  const samples = Math.floor(owedSamples);
  owedSamples -= samples;
  const block = new Float32Array(samples);
  for (let done = 0; done < samples;) {
    const n = Math.min(4096, samples - done);
    const pointer = core._zantivar_sound(n);
    const bytes = core.HEAPU8.subarray(pointer, pointer + n);
    for (let i = 0; i < n; ++i) block[done + i] = (bytes[i] - 128) / 128;
    done += n;
  }
  samplesSent += samples;
  audioSink.port.postMessage(block, [block.buffer]);
}

// ---- Keys ----

function readKeyMap() {
  const map = { ...DefaultKeyCodes };
  try {
    const stored = JSON.parse(localStorage.getItem(KeyMapStorage) || '{}');
    for (const name of KeyNames) {
      if (typeof stored[name] === 'string' && stored[name] !== '') map[name] = stored[name];
    }
  } catch {
    // A broken entry is as good as none.
  }
  return map;
}

let keyMap = readKeyMap();

function writeKeyMap() {
  try {
    localStorage.setItem(KeyMapStorage, JSON.stringify(keyMap));
  } catch {
    // Storage may be full or turned off: the map still holds for this page.
  }
}

function releaseKeyboard() {
  for (let i = 0; i < KeyNames.length; ++i) {
    if (keyboardHeld[i]) {
      keyboardHeld[i] = false;
      updateKey(i);
    }
  }
}

// The hotkeys: the desktop's [Hotkeys] commands (fast-forward and rewind while held),
// on the page's table; a key that the key map gives to a handheld button is that
// button, never a hotkey, as on the desktop.
let hotkeys = readHotkeys();
// The key (its code) that holds each held command down, while it is held.
const heldHotkeyCodes = {};

// Keys that work a focused control of the toolbar stay the control's: Tab, Space and Enter
// for any, the arrows too for a list or a box.
const ControlKeys = new Set(['Tab', 'Space', 'Enter', 'NumpadEnter']);
const ListKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown']);
function keyForFocusedControl(event) {
  const focused = document.activeElement;
  if (!focused || focused === document.body || focused.closest('#toolbar') === null) return false;
  return ControlKeys.has(event.code) || (focused.tagName === 'SELECT' && ListKeys.has(event.code));
}

function setHeldCommand(command, down) {
  if (command === 'FastForward') {
    fastForwardHeld = down;
    setFastForward();
  } else if (command === 'Rewind') {
    rewindHeld = down;
    core._zantivar_set_rewinding(down ? 1 : 0);
  }
}

function onKey(event, down) {
  if (document.querySelector('dialog[open]')) return;
  // A key let go is always let go, wherever the focus went meanwhile.
  if (down && keyForFocusedControl(event)) return;
  let used = false;
  KeyNames.forEach((name, i) => {
    if (keyMap[name] !== event.code) return;
    used = true;
    if (keyboardHeld[i] !== down) {
      keyboardHeld[i] = down;
      updateKey(i);
    }
  });
  // The handheld's keys are not also the page's (arrows would scroll or change the zoom).
  if (used) {
    event.preventDefault();
    return;
  }
  if (!down) {
    // A held command ends when its key is let go, whatever the modifiers do meanwhile.
    for (const command of HeldCommands) {
      if (heldHotkeyCodes[command] === event.code) {
        delete heldHotkeyCodes[command];
        setHeldCommand(command, false);
        event.preventDefault();
      }
    }
    return;
  }
  const command = commandFor(hotkeys, hotkeyOf(event));
  if (command === null) return;
  event.preventDefault();
  if (HeldCommands.has(command)) {
    heldHotkeyCodes[command] = event.code;
    setHeldCommand(command, true);
  } else if (!event.repeat) {
    runCommand(command);
  }
}
window.addEventListener('keydown', (event) => onKey(event, true));
window.addEventListener('keyup', (event) => onKey(event, false));
window.addEventListener('blur', () => {
  releaseKeyboard();
  for (const command of HeldCommands) {
    delete heldHotkeyCodes[command];
    setHeldCommand(command, false);
  }
});

// What each hotkey does: the toolbar's commands and the slots.
function runCommand(command) {
  const slot = /^(Save|Load)State([1-9])$/.exec(command);
  if (slot) {
    if (slot[1] === 'Save') saveSlot(Number(slot[2]));
    else loadSlot(Number(slot[2]));
    return;
  }
  switch (command) {
    case 'Pause': setPaused(!paused()); break;
    // While paused, one frame; while running, a pause (as on the desktop).
    case 'FrameAdvance': if (paused()) advanceFrame(); else setPaused(true); break;
    case 'FastForwardToggle': fastForwardToggled = !fastForwardToggled; setFastForward(); break;
    case 'Screenshot': screenshot(); break;
    case 'FullScreen': toggleFullScreen(); break;
    case 'RecordMovie': recordMovie(); break;
    case 'PlayMovie': $('play-movie-file').click(); break;
    case 'StopMovie': stopMovie(); break;
    default: break;
  }
}

// The key window: a row a button; its key is the next one pressed after choosing it.
// Below, a row a hotkey command, the same way (with its modifiers). Keys given twice
// are reported under the tables.
let waitingFor = null;
let waitingForHotkey = null;

function fillKeyTable() {
  fillButtonTable();
  fillHotkeyTable();
  $('key-note').textContent = keyConflicts(keyMap, KeyNames, hotkeys).join(' ');
  showHotkeysOnButtons();
}

function fillHotkeyTable() {
  const body = $('hotkey-table').tBodies[0];
  body.replaceChildren();
  for (const command of HotkeyCommands) {
    const row = body.insertRow();
    row.insertCell().textContent = commandCaption(command);
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.command = command;
    button.textContent = waitingForHotkey === command ? 'Press a key...' : hotkeyLabel(hotkeys[command]);
    button.classList.toggle('waiting', waitingForHotkey === command);
    button.addEventListener('click', () => {
      waitingFor = null;
      waitingForHotkey = command;
      fillKeyTable();
    });
    row.insertCell().append(button);
  }
}

function fillButtonTable() {
  const body = $('key-table').tBodies[0];
  body.replaceChildren();
  KeyNames.forEach((name, index) => {
    const row = body.insertRow();
    row.insertCell().textContent = name;
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.key = name;
    button.textContent = waitingFor === name ? 'Press a key...' : keyLabel(keyMap[name]);
    button.classList.toggle('waiting', waitingFor === name);
    button.addEventListener('click', () => {
      waitingForHotkey = null;
      waitingFor = name;
      core._zantivar_pad_take_press();
      fillKeyTable();
    });
    row.insertCell().append(button);
    const pad = row.insertCell();
    pad.className = 'pad';
    pad.dataset.key = name;
    pad.textContent = core.UTF8ToString(core._zantivar_pad_layout_text(index));
  });
}

// The pads' layout, kept beside the key map: each button's set of inputs (bit n for the
// core's input n); what is missing or refused keeps the desktop's default.
const PadLayoutStorage = 'zantivar.pads';

function readPadLayout() {
  let stored = {};
  try {
    stored = JSON.parse(localStorage.getItem(PadLayoutStorage) || '{}') || {};
  } catch {
    stored = {};
  }
  KeyNames.forEach((name, index) => {
    if (!Number.isInteger(stored[name]) || !core._zantivar_set_pad_layout(index, stored[name] >>> 0)) {
      core._zantivar_set_pad_layout(index, core._zantivar_pad_default(index));
    }
  });
}

function writePadLayout() {
  const layout = {};
  KeyNames.forEach((name, index) => { layout[name] = core._zantivar_pad_layout(index) >>> 0; });
  try {
    localStorage.setItem(PadLayoutStorage, JSON.stringify(layout));
  } catch {
    // As for the key map: the layout still holds for this page.
  }
}

// A pad input pressed while the key window waits goes to the chosen button, alone.
function takePadPress() {
  const input = core._zantivar_pad_take_press();
  if (waitingFor === null || !$('key-box').open || input < 0) return;
  core._zantivar_set_pad_layout(KeyNames.indexOf(waitingFor), 2 ** input);
  waitingFor = null;
  writePadLayout();
  fillKeyTable();
}

// Caught before anything else sees it: the chosen key may be one the dialog or the page
// would act on (Escape, the arrows).
window.addEventListener('keydown', (event) => {
  if (!$('key-box').open) return;
  if (waitingFor !== null) {
    event.preventDefault();
    event.stopPropagation();
    keyMap[waitingFor] = event.code;
    waitingFor = null;
    writeKeyMap();
    fillKeyTable();
  } else if (waitingForHotkey !== null) {
    event.preventDefault();
    event.stopPropagation();
    // A modifier alone is the start of a combination, not a key.
    const hotkey = hotkeyOf(event);
    if (hotkey === null) return;
    hotkeys[waitingForHotkey] = hotkey;
    waitingForHotkey = null;
    writeHotkeys(hotkeys);
    fillKeyTable();
  }
}, { capture: true });
$('key-defaults').addEventListener('click', () => {
  keyMap = { ...DefaultKeyCodes };
  hotkeys = { ...DefaultHotkeys };
  KeyNames.forEach((name, index) => core._zantivar_set_pad_layout(index, core._zantivar_pad_default(index)));
  waitingFor = null;
  waitingForHotkey = null;
  writeKeyMap();
  writeHotkeys(hotkeys);
  writePadLayout();
  fillKeyTable();
});
// Opened by a click, the window hands no focus back to the toolbar when it closes, so that
// the handheld's keys are the handheld's again; opened from the keyboard, it does.
let keysByPointer = false;
$('key-box').addEventListener('close', () => {
  waitingFor = null;
  waitingForHotkey = null;
  // The focus is back on the button when the close event comes; a browser that hands it
  // back later gets the second blur.
  if (keysByPointer) {
    $('keys').blur();
    setTimeout(() => $('keys').blur());
  }
});
$('keys').addEventListener('click', (event) => {
  keysByPointer = event.detail > 0;
  releaseKeyboard();
  waitingFor = null;
  waitingForHotkey = null;
  fillKeyTable();
  $('key-box').showModal();
});

// ---- Game pads ----

// Each pad's inputs go to the core, which holds the desktop's layout (d-pad and left
// stick for the pad, south A, east B, west and north C, start Power, back Shake) and its
// dead zone; the buttons any pad holds are held.
function pollGamepads() {
  const pads = navigator.getGamepads ? navigator.getGamepads() : [];
  let held = 0;
  for (let p = 0; p < PadsFollowed; ++p) {
    const pad = pads[p];
    if (!pad || !pad.connected) {
      core._zantivar_pad_gone(p);
      continue;
    }
    const buttons = core.HEAPU8.subarray(core._zantivar_pad_buttons(), core._zantivar_pad_buttons() + SdlFromStandard.length);
    SdlFromStandard.forEach((standard, sdl) => {
      buttons[sdl] = standard >= 0 && standard < pad.buttons.length && pad.buttons[standard].pressed ? 1 : 0;
    });
    const axes = new Int16Array(core.HEAPU8.buffer, core._zantivar_pad_axes(), 6);
    const scale = (value) => Math.max(-32768, Math.min(32767, Math.round((value || 0) * 32767)));
    for (let a = 0; a < 4; ++a) axes[a] = scale(pad.axes[a]);
    axes[4] = scale(pad.buttons[6] && pad.buttons[6].value);
    axes[5] = scale(pad.buttons[7] && pad.buttons[7].value);
    held |= core._zantivar_pad_read(p);
  }
  for (let i = 0; i < KeyNames.length; ++i) {
    const down = (held & (1 << i)) !== 0;
    if (padHeld[i] !== down) {
      padHeld[i] = down;
      updateKey(i);
    }
  }
}

// ---- The skin's buttons under the pointer ----

// Where the skin has its buttons, at the Big size (the layout of assets/draw_skin.py):
// pressing one with the mouse, a pen or a finger holds that button, so that the page
// plays on a touch screen too. Circles are [x, y, radius], boxes [left, top, right, bottom].
const PadCentre = [146, 420];
const PadArm = 59;
const PadHalf = 20;
const SkinButtons = [
  ['Left', { box: [PadCentre[0] - PadArm, PadCentre[1] - PadHalf, PadCentre[0] - PadHalf, PadCentre[1] + PadHalf] }],
  ['Right', { box: [PadCentre[0] + PadHalf, PadCentre[1] - PadHalf, PadCentre[0] + PadArm, PadCentre[1] + PadHalf] }],
  ['Up', { box: [PadCentre[0] - PadHalf, PadCentre[1] - PadArm, PadCentre[0] + PadHalf, PadCentre[1] - PadHalf] }],
  ['Down', { box: [PadCentre[0] - PadHalf, PadCentre[1] + PadHalf, PadCentre[0] + PadHalf, PadCentre[1] + PadArm] }],
  ['A', { circle: [401, 385, 27] }],
  ['B', { circle: [325, 443, 27] }],
  ['C', { circle: [434, 122, 19] }],
  ['Power', { box: [241, 396, 271, 416] }],
];

// The button under a point of the canvas, or -1.
function skinButtonAt(event) {
  if (shownSize() === 'lcd') return -1;
  const rect = canvas.getBoundingClientRect();
  const x = (event.clientX - rect.left) * (500 / rect.width);
  const y = (event.clientY - rect.top) * (600 / rect.height);
  for (const [name, shape] of SkinButtons) {
    const hit = shape.circle
      ? (x - shape.circle[0]) ** 2 + (y - shape.circle[1]) ** 2 <= shape.circle[2] ** 2
      : x >= shape.box[0] && x <= shape.box[2] && y >= shape.box[1] && y <= shape.box[3];
    if (hit) return KeyNames.indexOf(name);
  }
  return -1;
}

// The button each pointer holds; a finger slid from one arm of the pad to another
// follows it.
const pointerButtons = new Map();
const pointerHeld = new Array(KeyNames.length).fill(0);

function holdByPointer(id, button) {
  const before = pointerButtons.has(id) ? pointerButtons.get(id) : -1;
  if (before === button) return;
  if (before >= 0 && --pointerHeld[before] === 0) updateKey(before);
  if (button >= 0 && pointerHeld[button]++ === 0) updateKey(button);
  pointerButtons.set(id, button);
}

canvas.addEventListener('pointerdown', (event) => {
  const button = skinButtonAt(event);
  if (button < 0) return;
  event.preventDefault();
  canvas.setPointerCapture(event.pointerId);
  holdByPointer(event.pointerId, button);
});
canvas.addEventListener('pointermove', (event) => {
  if (pointerButtons.has(event.pointerId)) holdByPointer(event.pointerId, skinButtonAt(event));
});
for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
  canvas.addEventListener(type, (event) => {
    if (!pointerButtons.has(event.pointerId)) return;
    holdByPointer(event.pointerId, -1);
    pointerButtons.delete(event.pointerId);
  });
}

// The touch layout's own pad and buttons hold through the same count.
attachTouchControls([$('touch-pad'), $('touch-buttons')], (id, name) => {
  holdByPointer(id, name === null ? -1 : KeyNames.indexOf(name));
  if (name === null) pointerButtons.delete(id);
});

// ---- Files ----

// The name of a cartridge file without its folder and extension, for file names.
function baseName(name) {
  const last = String(name).split(/[\\/]/).pop() || 'cartridge';
  return last.replace(/\.min$/i, '') || 'cartridge';
}

// What the page loaded, on the status line: its name and size, and what of it runs.
function reportLoaded(name, size) {
  const cut = size > CartridgeMaxBytes ? `; the first ${byteCount(CartridgeMaxBytes)} run` : '';
  showNotice(`Loaded ${name} (${byteCount(size)}${cut})`);
}

// Loads a cartridge the user chose, by name: the pause ends, the name and size are
// shown; the loader's refusal names the file.
function loadCartridge(bytes, name, size) {
  if (!loadBytes(bytes, name)) return false;
  cartridgeName = baseName(name);
  endPause();
  reportLoaded(String(name).split(/[\\/]/).pop(), size);
  return true;
}

// A file the browser cannot read (a dropped folder, a file gone since it was picked) is
// one the loader cannot open. A file loaded is kept for the next visit.
async function openFile(file) {
  if (!file) return;
  let bytes;
  try {
    // Only as much as the loader would use is read.
    bytes = new Uint8Array(await file.slice(0, CartridgeMaxBytes).arrayBuffer());
  } catch {
    showMessage('Cant open file!', 'Error', file.name);
    return;
  }
  if (!loadCartridge(bytes, file.name, file.size)) return;
  try {
    await putLastCartridge(file.name, bytes);
  } catch {
    // Storage may be full or turned off: the cartridge runs all the same.
  }
}

// The first max bytes of a response's body; the rest is not fetched.
async function readUpTo(response, max) {
  const reader = response.body.getReader();
  const chunks = [];
  let length = 0;
  while (length < max) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    length += value.length;
  }
  if (length >= max) reader.cancel().catch(() => {});
  const bytes = new Uint8Array(Math.min(length, max));
  let at = 0;
  for (const chunk of chunks) {
    const part = chunk.subarray(0, bytes.length - at);
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// A cartridge named by ?cart=: only from this page's own site. A refusal names the
// address.
async function fetchCartridge(name) {
  let url;
  try {
    url = new URL(name, location.href);
  } catch {
    url = null;
  }
  if (!url || url.origin !== location.origin) {
    showMessage('Cant open file!', 'Error', url ? url.href : name);
    return false;
  }
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(response.statusText);
    const bytes = await readUpTo(response, CartridgeMaxBytes + 1);
    // The length on the wire is the file's unless the server compressed it.
    const encoded = (response.headers.get('Content-Encoding') || 'identity') !== 'identity';
    const length = (!encoded && Number(response.headers.get('Content-Length'))) || bytes.length;
    return loadCartridge(bytes.subarray(0, CartridgeMaxBytes), url.href, length);
  } catch {
    showMessage('Cant open file!', 'Error', url.href);
    return false;
  }
}

$('open').addEventListener('click', () => $('open-file').click());
$('open-file').addEventListener('change', async (event) => {
  await openFile(event.target.files[0]);
  event.target.value = '';
});

document.addEventListener('dragover', (event) => {
  if (!event.dataTransfer || !event.dataTransfer.types.includes('Files')) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) document.body.classList.remove('dragging');
});
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  await openFile(event.dataTransfer && event.dataTransfer.files[0]);
});

// ---- Machine states ----

// The desktop's state files: nine slots a cartridge kept in the browser's IndexedDB, each
// with the time it was saved and a picture of its LCD (Save State, Load State, and the
// hotkeys of the slots), and any number as files (Download State, Open State).

// The name the loaded cartridge came under, for the downloaded state's file name.
let cartridgeName = 'demo';

function stateKey() {
  return (core._zantivar_cartridge_crc() >>> 0).toString(16).padStart(8, '0');
}

// The running machine's state file, or null (with a message) when nothing runs.
function currentState() {
  const size = core._zantivar_save_state();
  if (size === 0) {
    showMessage('No cartridge is running.', 'Error');
    return null;
  }
  const pointer = core._zantivar_saved_state();
  return core.HEAPU8.slice(pointer, pointer + size);
}

// Puts a state file into the machine; false, with the reason shown, when it is refused.
function applyState(bytes) {
  const pointer = core._zantivar_state_input(bytes.length);
  if (pointer === 0) {
    showMessage('This state is too large.', 'Error');
    return false;
  }
  core.HEAPU8.set(bytes, pointer);
  const refusal = core._zantivar_load_state();
  if (refusal !== 0) {
    showMessage(core.UTF8ToString(refusal), 'Error');
    return false;
  }
  drawIfPresented();
  return true;
}

// The bare LCD as a PNG file, for a slot's picture.
function lcdPicture() {
  const size = core._zantivar_screenshot(1);
  if (size === 0) return null;
  const pointer = core._zantivar_screenshot_bytes();
  return core.HEAPU8.slice(pointer, pointer + size);
}

async function saveSlot(slot) {
  const bytes = currentState();
  if (!bytes) return;
  try {
    await putSlot(stateKey(), slot, { state: bytes, time: Date.now(), picture: lcdPicture() });
    showNotice(`State ${slot} saved`);
  } catch (error) {
    showMessage(`The state could not be kept: ${error && error.message}`, 'Error');
  }
}

async function readSlotsOrSay() {
  try {
    return await readSlots(stateKey());
  } catch (error) {
    showMessage(`The kept states cannot be read: ${error && error.message}`, 'Error');
    return null;
  }
}

// A pause is kept, as on the desktop, and the saved picture shown.
async function loadSlot(slot) {
  const slots = await readSlotsOrSay();
  if (!slots) return;
  if (!slots[slot - 1]) {
    showMessage(`There is no state in slot ${slot} for this cartridge.`, 'Error');
    return;
  }
  if (applyState(slots[slot - 1].state)) showNotice(`State ${slot} loaded`);
}

// The slot window: the nine slots with their times and pictures; an empty slot cannot be
// loaded. Choosing one saves into it or loads from it.
let slotPictures = [];
async function chooseSlot(saving) {
  if (!core._zantivar_running()) {
    showMessage('No cartridge is running.', 'Error');
    return;
  }
  const slots = await readSlotsOrSay();
  if (!slots) return;
  if (!saving && slots.every((slot) => slot === null)) {
    showMessage('There is no state saved for this cartridge.', 'Error');
    return;
  }
  for (const url of slotPictures) URL.revokeObjectURL(url);
  slotPictures = [];
  $('slot-caption').textContent = saving ? 'Save State' : 'Load State';
  const list = $('slot-list');
  list.replaceChildren();
  slots.forEach((record, index) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.slot = String(index + 1);
    const when = record && record.time ? new Date(record.time).toLocaleString() : record ? 'saved' : 'empty';
    const label = document.createElement('span');
    label.textContent = `Slot ${index + 1}`;
    const time = document.createElement('span');
    time.className = 'time';
    time.textContent = when;
    button.append(label, time);
    if (record && record.picture instanceof Uint8Array) {
      const picture = document.createElement('img');
      const url = URL.createObjectURL(new Blob([record.picture], { type: 'image/png' }));
      slotPictures.push(url);
      picture.src = url;
      picture.alt = '';
      picture.width = 96;
      picture.height = 64;
      button.prepend(picture);
    }
    button.disabled = !saving && !record;
    button.addEventListener('click', () => {
      $('slot-box').close();
      if (saving) saveSlot(index + 1);
      else loadSlot(index + 1);
    });
    item.append(button);
    list.append(item);
  });
  $('slot-box').showModal();
}

// Offers bytes as a file to save.
function offerFile(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type }));
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function downloadState() {
  const bytes = currentState();
  if (bytes) offerFile(bytes, `${cartridgeName}.ss1`, 'application/octet-stream');
}

// The picture as shown and the bare LCD as two PNG files, named as the desktop names its
// screenshots: NAME-YYYYMMDD-HHMMSS.png and NAME-YYYYMMDD-HHMMSS-lcd.png.
function screenshot() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const stamp = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
    `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  for (const [lcd, suffix] of [[0, ''], [1, '-lcd']]) {
    const size = core._zantivar_screenshot(lcd);
    if (size === 0) {
      showMessage('The screenshot could not be made.', 'Error');
      return;
    }
    const pointer = core._zantivar_screenshot_bytes();
    offerFile(core.HEAPU8.slice(pointer, pointer + size), `${cartridgeName}-${stamp}${suffix}.png`, 'image/png');
  }
}

async function openStateFile(file) {
  if (!file) return;
  let bytes;
  try {
    // A state file is never larger than the format allows; the core refuses what is.
    bytes = new Uint8Array(await file.slice(0, 4 * 1024 * 1024 + 32 + 1).arrayBuffer());
  } catch {
    showMessage('There is no state to load here.', 'Error');
    return;
  }
  applyState(bytes);
}

$('open-state').addEventListener('click', () => $('open-state-file').click());
$('open-state-file').addEventListener('change', async (event) => {
  await openStateFile(event.target.files[0]);
  event.target.value = '';
});

// ---- The toolbar ----

// A control keeps no focus after a click, so that the handheld's keys stay the
// handheld's; one worked from the keyboard (a click of detail 0) keeps it, so that the
// toolbar can be walked with Tab.
function blurAfter(element, handler) {
  element.addEventListener(element.tagName === 'BUTTON' ? 'click' : 'change', (event) => {
    handler(event);
    if (element.tagName !== 'BUTTON' || event.detail > 0) element.blur();
  });
}
blurAfter($('reset'), () => { core._zantivar_reset(); endPause(); });
blurAfter($('save-state'), () => { chooseSlot(true); });
blurAfter($('load-state'), () => { chooseSlot(false); });
blurAfter($('download-state'), () => downloadState());
blurAfter($('screenshot'), () => screenshot());
blurAfter($('stop'), () => { core._zantivar_stop(); endPause(); });
blurAfter($('pause'), () => setPaused(!paused()));
// While paused: exactly one frame, presented.
function advanceFrame() {
  pollGamepads();
  const soundFrames = core._zantivar_frame_advance();
  if (soundFrames > 0) feedSound(soundFrames);
  drawIfPresented();
}
blurAfter($('advance'), advanceFrame);
blurAfter($('fast-forward'), () => { runCommand('FastForwardToggle'); });
blurAfter($('fast-forward-limit'), (event) => { setFastForwardLimit(event.target.value); writePlayOptions(); });
blurAfter($('fullscreen'), () => { toggleFullScreen(); });
blurAfter($('grey'), (event) => { core._zantivar_set_grey(event.target.checked ? 1 : 0); writeOptions(); });
blurAfter($('sound'), (event) => { core._zantivar_set_sound(event.target.checked ? 1 : 0); writeOptions(); });
blurAfter($('size'), (event) => { setSize(event.target.value); writeOptions(); });

// The options are kept for the next visit, as the desktop keeps them in its settings.
const OptionsStorage = 'zantivar.options';

function writeOptions() {
  try {
    localStorage.setItem(OptionsStorage, JSON.stringify({ grey: $('grey').checked, sound: $('sound').checked, size }));
  } catch {
    // Storage may be full or turned off: the options still hold for this page.
  }
}

// The play options, in a section of their own: the fast-forward's limit (the desktop's
// [Play] FastForwardLimit, 0 for none).
const PlayStorage = 'zantivar.play';

function setFastForwardLimit(value) {
  const limit = Number(value);
  fastForwardLimit = [0, 2, 3, 4, 5, 10].includes(limit) ? limit : 0;
  core._zantivar_set_fast_forward_limit(fastForwardLimit);
  $('fast-forward-limit').value = String(fastForwardLimit);
}

function writePlayOptions() {
  try {
    localStorage.setItem(PlayStorage, JSON.stringify({ fastForwardLimit }));
  } catch {
    // As for the other options.
  }
}

function applyPlayOptions() {
  let stored = {};
  try {
    stored = JSON.parse(localStorage.getItem(PlayStorage) || '{}') || {};
  } catch {
    stored = {};
  }
  setFastForwardLimit(stored.fastForwardLimit ?? 0);
}

// Grey emulation and sound on and the Normal size, unless the last visit chose otherwise.
function applyOptions() {
  let stored = {};
  try {
    stored = JSON.parse(localStorage.getItem(OptionsStorage) || '{}') || {};
  } catch {
    stored = {};
  }
  $('grey').checked = typeof stored.grey === 'boolean' ? stored.grey : true;
  $('sound').checked = typeof stored.sound === 'boolean' ? stored.sound : true;
  core._zantivar_set_grey($('grey').checked ? 1 : 0);
  core._zantivar_set_sound($('sound').checked ? 1 : 0);
  setSize(typeof stored.size === 'string' ? stored.size : 'normal');
}

// ---- Start ----

// The hook through which tests step the machine frame by frame.
Object.assign(window.zantivar, {
  pause() { setPaused(true); },
  resume() { setPaused(false); },
  runFrames(count) {
    runFrames(Math.max(0, Math.floor(count)));
    drawIfPresented();
  },
  lcd() { return core.HEAPU8.slice(core._zantivar_lcd_pixels(), core._zantivar_lcd_pixels() + LcdWidth * LcdHeight); },
  state() { return JSON.parse(core.UTF8ToString(core._zantivar_state_json())); },
  load(bytes) { return loadBytes(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)); },
  // Steps back up to count frames through the rewind ring; the frames it stepped.
  rewindFrames(count) {
    let stepped = 0;
    while (stepped < count && core._zantivar_rewind_frame()) ++stepped;
    drawIfPresented();
    return stepped;
  },
  // Movies, as the toolbar makes them: the recording's file from stopMovie (null when
  // none was recording); playMovie(bytes) is false when refused (the message shown).
  recordMovie() { return recordMovie(); },
  stopMovie() { return stopMovie(); },
  playMovie(bytes) { return playMovie(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)); },
  movie() { return { mode: movieMode(), frame: core._zantivar_movie_frame() }; },
  // The bare LCD as the screenshot's PNG file (zantivar-headless --lcd's), null when none.
  lcdPng() {
    const size = core._zantivar_screenshot(1);
    return size === 0 ? null : core.HEAPU8.slice(core._zantivar_screenshot_bytes(), core._zantivar_screenshot_bytes() + size);
  },
  press(name) { setHookKey(name, true); },
  release(name) { setHookKey(name, false); },
  // The sound's context, and the samples handed to its sink so far; null until the sink
  // plays.
  audio() {
    return audioContext && audioSink ? { state: audioContext.state, sampleRate: audioContext.sampleRate, samples: samplesSent } : null;
  },
  // The state file Download State would offer, and the key of the cartridge's slots.
  stateFile() { return currentState(); },
  cartridgeKey() { return stateKey(); },
  // The loop's play state, as the toolbar shows it.
  play() {
    return {
      paused: paused(), fastForward: fastForwardHeld || fastForwardToggled, fastForwardLimit,
      rewinding: rewindHeld, rewindSeconds: core._zantivar_rewind_seconds(),
    };
  },
});

function setHookKey(name, held) {
  const index = KeyNames.indexOf(name);
  if (index < 0) throw new Error(`no button named ${name}`);
  hookHeld[index] = held;
  updateKey(index);
}

// The hotkeys on the toolbar's buttons, for screen readers (in the ARIA spelling).
function showHotkeysOnButtons() {
  const aria = (hotkey) => hotkey.replace(/Ctrl/g, 'Control').replace(/QuoteLeft/, 'Backquote').replace(/Return$/, 'Enter');
  for (const [id, command] of [['pause', 'Pause'], ['advance', 'FrameAdvance'], ['screenshot', 'Screenshot'],
    ['fast-forward', 'FastForwardToggle'], ['fullscreen', 'FullScreen'], ['record-movie', 'RecordMovie'],
    ['play-movie', 'PlayMovie'], ['stop-movie', 'StopMovie']]) {
    if (hotkeys[command]) $(id).setAttribute('aria-keyshortcuts', aria(hotkeys[command]));
    else $(id).removeAttribute('aria-keyshortcuts');
  }
}

// The service worker keeps the page, the module and the cartridges for offline use.
function registerServiceWorker() {
  if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
  navigator.serviceWorker.register('service-worker.js').catch(() => {
    // No offline copy (a private window, a browser that refuses): the page works online.
  });
}

// Anything that fails on the way to ready is the module's failure to the page.
try {
  setUpMovies(core, {
    offerFile, showMessage, blurAfter, notice: showNotice, cartridgeName: () => cartridgeName,
    changed: () => showTitle(shownPercent),
  });
  moviesReady = true;
  applyOptions();
  applyPlayOptions();
  readPadLayout();
  setUpLayout(showSize);
  // ?rewind=N keeps the last N seconds for rewinding (0: none; 10 when not given; at most
  // 3600), as the desktop's RewindSeconds. Less room than that is said.
  const query = new URLSearchParams(location.search);
  if (/^[0-9]{1,6}$/.test(query.get('rewind') || '')) {
    const asked = Math.min(Number(query.get('rewind')), 3600);
    const got = core._zantivar_set_rewind_seconds(asked);
    if (got < asked) showMessage(`The rewind ring holds ${got} seconds: the browser gave no room for ${asked}.`, 'Rewind');
  }
  // ?cart= names the cartridge; without it the one last opened from a file comes back, or
  // the demo runs.
  const cart = query.get('cart');
  let started = false;
  if (cart) {
    started = await fetchCartridge(cart);
  } else {
    let last = null;
    try {
      last = await readLastCartridge();
    } catch {
      last = null;
    }
    if (last) started = loadCartridge(last.bytes, last.name, last.bytes.length);
  }
  if (!started) loadPath('/cartridges/demo.min');
  // ?paused=1 starts with the loop paused: nothing runs until Pause is pressed again.
  if (query.get('paused') === '1') setPaused(true);
  for (const control of toolbarControls()) control.disabled = false;
  $('advance').disabled = !paused();
  showHotkeysOnButtons();
  endLoading();
  requestAnimationFrame(frameCallback);
  registerServiceWorker();
} catch (error) {
  moduleAborted(error && error.message ? error.message : String(error));
}
if (!aborted) settleReady();

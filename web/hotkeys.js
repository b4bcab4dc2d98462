// SPDX-License-Identifier: MIT
// The page's hotkeys: the desktop's [Hotkeys] commands and names, keys written as Qt
// writes them ("Ctrl+P", "Shift+F1", "QuoteLeft"), read from KeyboardEvent codes, kept in
// the browser's storage, and the names of keys as people read them ("J", not "KeyJ").

// The commands in the order of the desktop's [Hotkeys] section, the page's own
// (FullScreen) after those it had first, then the movies'.
export const HotkeyCommands = [
  'Pause', 'FrameAdvance', 'FastForward', 'FastForwardToggle', 'Rewind',
  ...Array.from({ length: 9 }, (_, i) => `SaveState${i + 1}`),
  ...Array.from({ length: 9 }, (_, i) => `LoadState${i + 1}`),
  'Screenshot', 'FullScreen', 'RecordMovie', 'PlayMovie', 'StopMovie',
];

// The commands held down rather than pressed.
export const HeldCommands = new Set(['FastForward', 'Rewind']);

// The desktop's defaults.
export const DesktopHotkeys = {
  Pause: 'Ctrl+P', FrameAdvance: 'Ctrl+N', FastForward: 'Tab', FastForwardToggle: 'Shift+Tab', Rewind: 'QuoteLeft',
  ...Object.fromEntries(Array.from({ length: 9 }, (_, i) => [`SaveState${i + 1}`, `Shift+F${i + 1}`])),
  ...Object.fromEntries(Array.from({ length: 9 }, (_, i) => [`LoadState${i + 1}`, `F${i + 1}`])),
  Screenshot: 'F12',
  RecordMovie: 'Ctrl+Shift+M', PlayMovie: 'Ctrl+M', StopMovie: 'Ctrl+Alt+M',
};

// The page's defaults: the desktop's, but for the keys that move the focus in a browser
// (Tab walks the toolbar): fast-forward is on Space there. Either may be set back to Tab.
export const DefaultHotkeys = {
  ...DesktopHotkeys,
  FastForward: 'Space',
  FastForwardToggle: 'Shift+Space',
  FullScreen: 'Alt+Return',
};

// What each command is called on the page.
export function commandCaption(command) {
  const slot = /^(Save|Load)State([1-9])$/.exec(command);
  if (slot) return `${slot[1]} State ${slot[2]}`;
  return {
    Pause: 'Pause', FrameAdvance: 'Frame Advance', FastForward: 'Fast Forward (held)',
    FastForwardToggle: 'Fast Forward', Rewind: 'Rewind (held)', Screenshot: 'Screenshot', FullScreen: 'Full Screen',
    RecordMovie: 'Record Movie', PlayMovie: 'Play Movie', StopMovie: 'Stop Movie',
  }[command] || command;
}

// KeyboardEvent codes whose Qt key name is not the code itself.
const QtNames = {
  Backquote: 'QuoteLeft', Minus: 'Minus', Equal: 'Equal', BracketLeft: 'BracketLeft', BracketRight: 'BracketRight',
  Backslash: 'Backslash', Semicolon: 'Semicolon', Quote: 'Apostrophe', Comma: 'Comma', Period: 'Period',
  Slash: 'Slash', Enter: 'Return', NumpadEnter: 'Enter', ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up',
  ArrowDown: 'Down', Escape: 'Escape', Space: 'Space', Tab: 'Tab', Backspace: 'Backspace', Delete: 'Delete',
  Insert: 'Insert', Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown', CapsLock: 'CapsLock',
  IntlBackslash: 'Less', ContextMenu: 'Menu', Pause: 'Pause', PrintScreen: 'Print', ScrollLock: 'ScrollLock',
};
const ModifierCodes = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
  'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);

// The Qt name of the key with this code ("KeyJ" gives "J", "Digit1" "1", "Numpad4" "4"),
// or null for a modifier alone or a code that has none.
export function qtKeyName(code) {
  if (!code || ModifierCodes.has(code)) return null;
  let match;
  if ((match = /^Key([A-Z])$/.exec(code))) return match[1];
  if ((match = /^Digit([0-9])$/.exec(code))) return match[1];
  if ((match = /^Numpad([0-9])$/.exec(code))) return match[1];
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  return QtNames[code] || null;
}

// The name to show for a key code: its Qt name, with the few that read better spelt out.
export function keyLabel(code) {
  const name = qtKeyName(code);
  if (name === null) return code || '(none)';
  return { QuoteLeft: '`', Apostrophe: "'", Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']',
    Backslash: '\\', Semicolon: ';', Comma: ',', Period: '.', Slash: '/', Return: 'Enter' }[name] || name;
}

// The hotkey a key-down makes, as Qt writes it: its modifiers in Qt's order, then the key
// ("Ctrl+Shift+S"); null for a modifier alone.
export function hotkeyOf(event) {
  const name = qtKeyName(event.code);
  if (name === null) return null;
  return [event.ctrlKey && 'Ctrl', event.shiftKey && 'Shift', event.altKey && 'Alt', event.metaKey && 'Meta', name]
    .filter(Boolean).join('+');
}

// A hotkey as Qt spells it, with its modifiers put in Qt's order; null for one that names
// no key ("Ctrl+", "Foo").
export function normalHotkey(text) {
  if (typeof text !== 'string' || text === '') return null;
  const parts = text.split('+');
  const key = parts.pop();
  const known = new Set(Object.values(QtNames));
  const isKey = /^([A-Z0-9]|F([1-9]|1[0-9]|2[0-4]))$/.test(key) || known.has(key);
  if (!isKey) return null;
  const modifiers = new Set(parts);
  for (const m of modifiers) if (!['Ctrl', 'Shift', 'Alt', 'Meta'].includes(m)) return null;
  return [...['Ctrl', 'Shift', 'Alt', 'Meta'].filter((m) => modifiers.has(m)), key].join('+');
}

// The key of a hotkey without its modifiers ("Shift+F1" gives "F1").
export function hotkeyKey(hotkey) {
  return hotkey.split('+').pop();
}

// A hotkey as the page shows it: "Ctrl+P", "Shift+F1", "`".
export function hotkeyLabel(hotkey) {
  if (!hotkey) return '(none)';
  const parts = hotkey.split('+');
  const key = parts.pop();
  const code = Object.keys(QtNames).find((c) => QtNames[c] === key);
  return [...parts, code ? keyLabel(code) : key].join('+');
}

const HotkeyStorage = 'zantivar.hotkeys';

// The hotkey table: the page's defaults, with what the user chose on top ("" for none).
export function readHotkeys() {
  const table = { ...DefaultHotkeys };
  let stored = {};
  try {
    stored = JSON.parse(localStorage.getItem(HotkeyStorage) || '{}') || {};
  } catch {
    stored = {};
  }
  for (const command of HotkeyCommands) {
    if (stored[command] === '') table[command] = '';
    else if (normalHotkey(stored[command]) !== null) table[command] = normalHotkey(stored[command]);
  }
  return table;
}

export function writeHotkeys(table) {
  try {
    localStorage.setItem(HotkeyStorage, JSON.stringify(table));
  } catch {
    // Storage may be full or turned off: the table still holds for this page.
  }
}

// The command a hotkey calls in the table, or null.
export function commandFor(table, hotkey) {
  if (hotkey === null) return null;
  return HotkeyCommands.find((command) => table[command] === hotkey) || null;
}

// What is wrong with a key map and a hotkey table together, one sentence each: a key
// given to two buttons, a hotkey given to two commands, a hotkey whose key is a
// button's (the button wins, as on the desktop).
export function keyConflicts(keyMap, buttonNames, table) {
  const notes = [];
  const byCode = new Map();
  for (const name of buttonNames) {
    const code = keyMap[name];
    if (!byCode.has(code)) byCode.set(code, []);
    byCode.get(code).push(name);
  }
  for (const [code, names] of byCode) {
    if (names.length > 1) notes.push(`${keyLabel(code)} is the key of ${names.join(' and ')}.`);
  }
  const byHotkey = new Map();
  for (const command of HotkeyCommands) {
    const hotkey = table[command];
    if (!hotkey) continue;
    if (!byHotkey.has(hotkey)) byHotkey.set(hotkey, []);
    byHotkey.get(hotkey).push(command);
  }
  for (const [hotkey, commands] of byHotkey) {
    if (commands.length > 1) {
      notes.push(`${hotkeyLabel(hotkey)} is the key of ${commands.map(commandCaption).join(' and ')}.`);
    }
  }
  for (const command of HotkeyCommands) {
    const hotkey = table[command];
    if (!hotkey) continue;
    const key = hotkeyKey(hotkey);
    const button = buttonNames.find((name) => qtKeyName(keyMap[name]) === key);
    if (button) notes.push(`${hotkeyLabel(hotkey)} is ${button}'s key: ${commandCaption(command)} does not take it.`);
  }
  return notes;
}

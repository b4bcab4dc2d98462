// SPDX-License-Identifier: MIT
// The desktop's play features on the page: the [Hotkeys] commands and their rebinding,
// nine state slots with times and pictures, the end of a pause on Open, Reset and Stop,
// the fast-forward's limit, and a toolbar that the keyboard and screen readers reach.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { assertSameState, cartridge, cartridgeDir, keepLook, nativeRun, openSession, reloadPage, withScreenshots } from './harness.mjs';

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

const pausedOn = (name) => `?paused=1&cart=cartridges/${name}.min`;
const frames = (target) => target.evaluate(() => window.zantivar.state().frames);
const notice = (target, text) => target.locator('#status', { hasText: text }).waitFor();

// Frames a second the page's own loop runs over ms milliseconds.
async function loopRate(target, ms) {
  const start = await target.evaluate(() => ({ frames: window.zantivar.state().frames, at: performance.now() }));
  await target.waitForTimeout(ms);
  const end = await target.evaluate(() => ({ frames: window.zantivar.state().frames, at: performance.now() }));
  return (end.frames - start.frames) / ((end.at - start.at) / 1000);
}

describe('hotkeys', () => {
  test('the desktop\'s defaults work the play commands', withScreenshots('hotkeys', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/timers.min');
    await page.waitForFunction(() => window.zantivar.state().frames > 5);
    await page.keyboard.press('Control+KeyP');
    assert.equal(await page.title(), 'Zantivar Emulator - Paused', 'Ctrl+P pauses');
    const at = await frames(page);
    await page.waitForTimeout(200);
    assert.equal(await frames(page), at, 'paused');
    for (let i = 1; i <= 2; ++i) {
      await page.keyboard.press('Control+KeyN');
      assert.equal(await frames(page), at + i, 'Ctrl+N runs one frame while paused');
    }
    await page.keyboard.press('Control+KeyP');
    await page.waitForFunction((at) => window.zantivar.state().frames > at + 5, at);
    // Ctrl+N while running pauses, as on the desktop.
    await page.keyboard.press('Control+KeyN');
    assert.equal((await page.evaluate(() => window.zantivar.play())).paused, true);
    await page.keyboard.press('Control+KeyP');

    // Shift+Space toggles fast-forward on and off; the toolbar's button shows it.
    await page.keyboard.press('Shift+Space');
    assert.equal(await page.getByRole('button', { name: 'Fast Forward' }).getAttribute('aria-pressed'), 'true');
    const fast = await loopRate(page, 1000);
    await page.keyboard.press('Shift+Space');
    assert.ok(fast > 180, `${fast.toFixed(0)} frames a second toggled on`);
    assert.equal((await page.evaluate(() => window.zantivar.play())).fastForward, false);

    // F12 offers the two screenshots.
    const files = [];
    page.on('download', (download) => files.push(download.suggestedFilename()));
    await page.keyboard.press('F12');
    for (let i = 0; i < 50 && files.length < 2; ++i) await page.waitForTimeout(100);
    assert.deepEqual(files.map((f) => f.replace(/[0-9]{8}-[0-9]{6}/, 'T')).sort(), ['timers-T-lcd.png', 'timers-T.png']);
    assert.deepEqual(page.errors, []);
  }));

  test('Shift+F1..F9 save into the slots and F1..F9 load them, with feedback', withScreenshots('slot-hotkeys', () => [page], async () => {
    page = await session.newPage(pausedOn('timers'));
    await page.evaluate(() => window.zantivar.runFrames(50));
    await page.keyboard.press('Shift+F3');
    await notice(page, 'State 3 saved');
    await page.evaluate(() => window.zantivar.runFrames(40));
    await page.keyboard.press('Shift+F9');
    await notice(page, 'State 9 saved');
    await page.evaluate(() => window.zantivar.runFrames(40));
    const native = (n) => nativeRun(path.join(cartridgeDir, 'timers.min'), ['--frames', String(n)]).state;
    for (const [key, slot, at] of [['F3', 3, 50], ['F9', 9, 90]]) {
      const before = await page.evaluate(() => window.zantivar.state().ram);
      await page.keyboard.press(key);
      await notice(page, `State ${slot} loaded`);
      await page.waitForFunction((ram) => window.zantivar.state().ram !== ram, before);
      const state = await page.evaluate(() => { window.zantivar.runFrames(10); return window.zantivar.state(); });
      assertSameState({ ...state, frames: at + 10 }, native(at + 10), `slot ${slot}, 10 frames on`);
      // A pause is kept by a load, as on the desktop.
      assert.equal((await page.evaluate(() => window.zantivar.play())).paused, true);
    }
    await page.keyboard.press('F5');
    await page.locator('#message-box').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#message-text').textContent(), 'There is no state in slot 5 for this cartridge.');
    await page.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(page.errors, []);
  }));

  test('a hotkey chosen in the key window works, is kept, and Tab can be fast-forward again', withScreenshots('rebind-hotkeys', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min');
    await page.getByRole('button', { name: 'Keys Reconfiguration' }).click();
    await page.locator('#hotkey-table button[data-command="Pause"]').click();
    await page.keyboard.press('Control+Shift+KeyK');
    assert.equal(await page.locator('#hotkey-table button[data-command="Pause"]').textContent(), 'Ctrl+Shift+K');
    await page.locator('#hotkey-table button[data-command="FastForward"]').click();
    await page.keyboard.press('Tab');
    assert.equal(await page.locator('#hotkey-table button[data-command="FastForward"]').textContent(), 'Tab');
    await keepLook(page, 'key-window');
    await page.getByRole('button', { name: 'OK' }).click();
    // Closed after a click, the window leaves the focus to the page, not the toolbar.
    await page.waitForFunction(() => document.activeElement === document.body);
    for (const visit of ['this visit', 'the next visit']) {
      // Ctrl+P as an event of the page alone: a real one, no longer the page's, would print.
      await page.evaluate(() => {
        for (const type of ['keydown', 'keyup']) window.dispatchEvent(new KeyboardEvent(type, { code: 'KeyP', key: 'p', ctrlKey: true }));
      });
      assert.equal((await page.evaluate(() => window.zantivar.play())).paused, false, `${visit}: Ctrl+P is no longer Pause`);
      await page.keyboard.press('Control+Shift+KeyK');
      assert.equal((await page.evaluate(() => window.zantivar.play())).paused, true, `${visit}: Ctrl+Shift+K is`);
      await page.keyboard.press('Control+Shift+KeyK');
      assert.equal(await page.getByRole('button', { name: 'Pause' }).getAttribute('aria-keyshortcuts'), 'Control+Shift+K');
      await page.keyboard.down('Tab');
      const fast = await loopRate(page, 800);
      await page.keyboard.up('Tab');
      assert.ok(fast > 180, `${visit}: ${fast.toFixed(0)} frames a second with Tab held`);
      await reloadPage(page);
    }
    assert.deepEqual(page.errors, []);
  }));

  test('keys show by name, and a key given twice is reported', withScreenshots('key-conflicts', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    await page.getByRole('button', { name: 'Keys Reconfiguration' }).click();
    const names = await page.locator('#key-table button').allTextContents();
    assert.deepEqual(names, ['Left', 'Right', 'Up', 'Down', 'Z', 'X', 'C', 'Escape', 'S']);
    assert.equal(await page.locator('#key-note').textContent(), '', 'the defaults have no conflict');
    const cases = [
      ['B', 'KeyZ', 'Z is the key of A and B.'],
      // The key map does not look at the modifiers: Shift+F1 is B too.
      ['B', 'F1', 'Shift+F1 is B\'s key: Save State 1 does not take it. F1 is B\'s key: Load State 1 does not take it.'],
      ['B', 'Backquote', '` is B\'s key: Rewind (held) does not take it.'],
    ];
    for (const [button, key, note] of cases) {
      await page.locator(`#key-table button[data-key="${button}"]`).click();
      await page.keyboard.press(key);
      assert.equal(await page.locator('#key-note').textContent(), note, key);
    }
    // The button wins: F1 presses B (the key's button), as on the desktop.
    await page.locator('#key-table button[data-key="B"]').click();
    await page.keyboard.press('F1');
    await page.getByRole('button', { name: 'OK' }).click();
    await page.keyboard.down('F1');
    const lit = await page.evaluate(() => { window.zantivar.runFrames(2); return window.zantivar.lcd()[28 * 96 + 12 + 4]; });
    await page.keyboard.up('F1');
    assert.equal(lit, 0, 'F1 holds B');
    assert.doesNotMatch(await page.locator('#status').textContent(), /State/, 'no state loaded');
    assert.deepEqual(page.errors, []);
  }));
});

describe('state slots', () => {
  test('nine slots a cartridge with times and pictures, kept in the browser', withScreenshots('slots', () => [page], async () => {
    page = await session.newPage(pausedOn('demo'));
    await page.evaluate(() => window.zantivar.runFrames(120));
    await page.getByRole('button', { name: 'Save State', exact: true }).click();
    await page.locator('#slot-box').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#slot-list button').count(), 9);
    assert.equal(await page.locator('#slot-list button:disabled').count(), 0, 'every slot can be saved into');
    await page.getByRole('button', { name: /^Slot 4/ }).click();
    await notice(page, 'State 4 saved');
    const saved = await page.evaluate(() => window.zantivar.state());
    await page.evaluate(() => window.zantivar.runFrames(60));

    await reloadPage(page);
    await page.getByRole('button', { name: 'Load State', exact: true }).click();
    await page.locator('#slot-box').waitFor({ state: 'visible' });
    const slots = await page.locator('#slot-list button').evaluateAll((buttons) => buttons.map((b) => ({
      disabled: b.disabled, time: b.querySelector('.time').textContent, picture: b.querySelector('img') !== null,
    })));
    assert.deepEqual(slots.map((s) => s.disabled), [true, true, true, false, true, true, true, true, true], 'only slot 4 holds one');
    assert.equal(slots[0].time, 'empty');
    assert.match(slots[3].time, /[0-9]/, 'slot 4 shows its time');
    assert.equal(slots[3].picture, true, 'and its picture');
    const picture = await page.locator('#slot-list button[data-slot="4"] img').evaluate(async (img) => {
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    });
    assert.deepEqual(picture, [96, 64], 'the picture is the LCD');
    await keepLook(page, 'load-state-slots');
    await page.getByRole('button', { name: /^Slot 4/ }).click();
    await notice(page, 'State 4 loaded');
    const loaded = await page.evaluate(() => window.zantivar.state());
    assertSameState({ ...loaded, frames: saved.frames }, saved, 'slot 4 after a reload');

    // The one state a cartridge that the page kept before it had slots is slot 1's.
    await page.evaluate(() => new Promise((resolve, reject) => {
      const open = indexedDB.open('zantivar');
      open.onsuccess = () => {
        const t = open.result.transaction('states', 'readwrite');
        t.objectStore('states').put(window.zantivar.stateFile(), window.zantivar.cartridgeKey());
        t.oncomplete = () => { open.result.close(); resolve(); };
        t.onerror = () => reject(t.error);
      };
    }));
    await page.getByRole('button', { name: 'Load State', exact: true }).click();
    await page.locator('#slot-box').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#slot-list button[data-slot="1"]').isDisabled(), false, 'the old state is slot 1');
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.deepEqual(page.errors, []);
  }));
});

describe('pause', () => {
  test('opening a cartridge, Reset and Stop Emulation end a pause', withScreenshots('pause-ends', () => [page], async () => {
    for (const action of ['open', 'reset', 'stop']) {
      page = await session.newPage(pausedOn('demo'));
      await page.evaluate(() => window.zantivar.runFrames(30));
      if (action === 'open') {
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open .MIN' }).click()]);
        await chooser.setFiles({ name: 'timers.min', mimeType: 'application/octet-stream', buffer: cartridge('timers') });
        await page.waitForFunction(() => window.zantivar.state().frames > 10);
      } else if (action === 'reset') {
        await page.getByRole('button', { name: 'Reset' }).click();
        await page.waitForFunction(() => window.zantivar.state().frames > 40);
      } else {
        await page.getByRole('button', { name: 'Stop Emulation' }).click();
        // Stopped, Reset does nothing (as on the desktop), but the pause is over: a load runs.
        await page.getByRole('button', { name: 'Reset' }).click();
        await page.evaluate((bytes) => window.zantivar.load(new Uint8Array(bytes)), Array.from(cartridge('keys')));
        await page.waitForFunction(() => window.zantivar.state().frames > 10);
      }
      assert.equal(await page.getByRole('button', { name: 'Pause' }).getAttribute('aria-pressed'), 'false', action);
      assert.match(await page.title(), /^Zantivar Emulator( - [0-9]+%)?$/, `${action}: not paused`);
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  }));
});

describe('fast-forward', () => {
  test('the limit caps fast-forward at its multiple of full speed, and is kept', withScreenshots('fast-forward-limit', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min');
    const options = await page.locator('#fast-forward-limit option').allTextContents();
    assert.deepEqual(options, ['Unlimited', '2x', '3x', '4x', '5x', '10x']);
    await page.selectOption('#fast-forward-limit', '3');
    await page.keyboard.down('Space');
    const capped = await loopRate(page, 2000);
    await page.keyboard.up('Space');
    // Three times 60, less what a loaded machine drops; above full speed, never far above 3x.
    assert.ok(capped > 70 && capped < 200, `${capped.toFixed(0)} frames a second at 3x`);
    await page.waitForTimeout(200);
    const after = await loopRate(page, 1000);
    assert.ok(after < 66, `${after.toFixed(0)} frames a second after`);
    await reloadPage(page);
    assert.equal(await page.locator('#fast-forward-limit').inputValue(), '3', 'kept for the next visit');
    assert.equal((await page.evaluate(() => window.zantivar.play())).fastForwardLimit, 3);
    assert.deepEqual(page.errors, []);
  }));
});

describe('the toolbar from the keyboard', () => {
  test('Tab walks the labelled toolbar, and a button worked by Enter keeps the focus', withScreenshots('toolbar-keyboard', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min');
    const toolbar = page.getByRole('toolbar', { name: 'Emulator' });
    assert.equal(await toolbar.count(), 1);
    // Each command by its name, as a screen reader reads it, within the toolbar.
    for (const name of ['Open .MIN', 'Reset', 'Stop Emulation', 'Pause', 'Save State', 'Load State', 'Fast Forward', 'Full Screen']) {
      assert.equal(await toolbar.getByRole('button', { name, exact: true }).count(), 1, name);
    }
    for (const name of ['Zoom', 'Fast-Forward Limit']) assert.equal(await toolbar.getByRole('combobox', { name }).count(), 1, name);
    const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
    const walked = [];
    for (let i = 0; i < 5; ++i) {
      await page.keyboard.press('Tab');
      walked.push(await focused());
    }
    assert.deepEqual(walked, ['open', 'reset', 'stop', 'pause', 'grey']);
    // Shift+Tab goes back (it is no fast-forward toggle here).
    await page.keyboard.press('Shift+Tab');
    assert.equal(await focused(), 'pause');
    assert.equal((await page.evaluate(() => window.zantivar.play())).fastForward, false);
    const rate = await loopRate(page, 500);
    assert.ok(rate < 66, `Tab runs no fast-forward: ${rate.toFixed(0)} frames a second`);
    await page.keyboard.press('Enter');
    assert.equal((await page.evaluate(() => window.zantivar.play())).paused, true, 'Enter pressed Pause');
    assert.equal(await focused(), 'pause', 'the focus stays');
    await page.keyboard.press('Space');
    assert.equal((await page.evaluate(() => window.zantivar.play())).paused, false, 'Space on a focused button presses it');
    assert.equal(await page.getByRole('button', { name: 'Pause' }).getAttribute('aria-keyshortcuts'), 'Control+P');
    // Space held on the page fast-forwards; Tab meanwhile moves into the toolbar, and
    // letting Space go there still ends the fast-forward.
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.down('Space');
    assert.equal((await page.evaluate(() => window.zantivar.play())).fastForward, true);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.closest('#toolbar') !== null), true, 'Tab went into the toolbar');
    await page.keyboard.up('Space');
    assert.equal((await page.evaluate(() => window.zantivar.play())).fastForward, false, 'let go in the toolbar');
    await page.getByRole('button', { name: 'Keys Reconfiguration' }).click();
    assert.equal(await page.getByRole('dialog', { name: 'Keys Reconfiguration' }).isVisible(), true, 'the window is named');
    await page.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(page.errors, []);
  }));
});

// SPDX-License-Identifier: MIT
// Machine states in the page: the desktop's state format, kept in the browser and
// downloaded as a file; a state taken in one page goes on in another exactly as the
// native runner goes on from it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  assertSameState, cartridge, cartridgeDir, downloadFrom, expectMessage, nativeRun, openSession, withScreenshots,
} from './harness.mjs';

let session;
let pages = [];
let dir;
before(async () => {
  session = await openSession();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-web-state-'));
});
after(async () => {
  await session.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

const pausedOn = (name) => `?paused=1&cart=cartridges/${name}.min`;

// The LCD's dots as the canvas shows them at the Normal size, RGBA.
const canvasLcd = (page) => page.evaluate(() =>
  Array.from(document.getElementById('screen').getContext('2d').getImageData(76, 78, 96, 64).data));

// Opens a page of its own, or one in context (sharing its storage).
async function open(query, context) {
  if (!context) {
    const page = await session.newPage(query);
    pages.push(page);
    return page;
  }
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(`${session.origin}/index.html${query}`);
  await page.waitForFunction(() => window.zantivar !== undefined);
  await page.evaluate(() => window.zantivar.ready);
  pages.push(page);
  return page;
}

const download = (page) => downloadFrom(page, 'Download State', dir);

describe('rewind', () => {
  test('stepping back k frames gives the machine and the picture of frame N - k, as the native run has them', withScreenshots('rewind', () => pages, async () => {
    const page = await open(pausedOn('timers'));
    const at = (frames) => nativeRun(path.join(cartridgeDir, 'timers.min'), ['--frames', String(frames)]).state;
    const stepped = await page.evaluate(() => { window.zantivar.runFrames(120); return window.zantivar.rewindFrames(30); });
    assert.equal(stepped, 30);
    const back = await page.evaluate(() => window.zantivar.state());
    assertSameState({ ...back, frames: 90 }, at(90), 'after 120 frames and 30 back');
    // It runs on from there as the machine ran the first time.
    const on = await page.evaluate(() => { window.zantivar.runFrames(10); return window.zantivar.state(); });
    assertSameState({ ...on, frames: 100 }, at(100), 'and 10 on');
    // The ring holds ten seconds: no further back than that, nor past the load.
    const far = await page.evaluate(() => { window.zantivar.runFrames(700); return window.zantivar.rewindFrames(1000); });
    assert.equal(far, 599, 'the ring\'s 600 frames, the newest being the one shown');
    const fresh = await open(pausedOn('timers'));
    assert.equal(await fresh.evaluate(() => { window.zantivar.runFrames(5); return window.zantivar.rewindFrames(10); }), 4);
    // Held, the key left of 1 rewinds at full speed: the timers' count goes down.
    const loop = await open('?cart=cartridges/timers.min');
    await loop.waitForFunction(() => window.zantivar.state().frames >= 120);
    const before = (await loop.evaluate(() => window.zantivar.state())).frames;
    await loop.keyboard.down('Backquote');
    await loop.waitForFunction((before) => window.zantivar.state().frames < before - 20, before);
    await loop.keyboard.up('Backquote');
    await loop.waitForFunction((before) => window.zantivar.state().frames > before, before);
    for (const p of [page, fresh, loop]) assert.deepEqual(p.errors, []);
  }));
});

describe('states', () => {
  test('a state saved after 240 frames, loaded into a fresh page and run 60 frames, is the native run', withScreenshots('state-round-trip', () => pages, async () => {
    const first = await open(pausedOn('demo'));
    await first.evaluate(() => { window.zantivar.press('A'); window.zantivar.runFrames(240); window.zantivar.release('A'); });
    await first.getByRole('button', { name: 'Save State', exact: true }).click();
    await first.getByRole('button', { name: /^Slot 1/ }).click();
    await first.locator('#status', { hasText: 'State 1 saved' }).waitFor();
    const shown = await canvasLcd(first);
    const saved = await download(first);
    assert.equal(saved.name, 'demo.ss1', 'named as the desktop names its first slot');
    // The page goes on past the state; loading it takes the machine back.
    await first.evaluate(() => window.zantivar.runFrames(100));

    const afterState = nativeRun(path.join(cartridgeDir, 'demo.min'), ['--load-state', saved.path, '--frames', '60']);
    const straight = nativeRun(path.join(cartridgeDir, 'demo.min'), ['--frames', '300', '--hold', 'A:0-239']);
    assert.equal(afterState.state.frames, 60);
    // The native runner from the page's state is the native run without a break.
    assertSameState({ ...afterState.state, frames: 300 }, straight.state, 'native, from the page\'s state');

    // A fresh page: Load State finds what Save State kept for this cartridge.
    const fresh = await open(pausedOn('demo'), first.context());
    // The state comes out of storage in its own time: wait for it, no frame run.
    const freshState = await fresh.evaluate(() => window.zantivar.state());
    await fresh.getByRole('button', { name: 'Load State', exact: true }).click();
    await fresh.getByRole('button', { name: /^Slot 1/ }).click();
    await fresh.locator('#status', { hasText: 'State 1 loaded' }).waitFor();
    await fresh.waitForFunction((ram) => window.zantivar.state().ram !== ram, freshState.ram);
    assert.deepEqual(await canvasLcd(fresh), shown, 'the loaded state shows its picture at once');
    assert.equal((await fresh.evaluate(() => window.zantivar.state())).frames, 0);
    const fromStore = await fresh.evaluate(() => { window.zantivar.runFrames(60); return window.zantivar.state(); });
    assertSameState(fromStore, afterState.state, 'a fresh page, Load State');

    // Another browser profile: Open State with the downloaded file.
    const other = await open(pausedOn('demo'));
    const [chooser] = await Promise.all([other.waitForEvent('filechooser'), other.getByRole('button', { name: 'Open State' }).click()]);
    const otherState = await other.evaluate(() => window.zantivar.state());
    await chooser.setFiles(saved.path);
    await other.waitForFunction((ram) => window.zantivar.state().ram !== ram, otherState.ram);
    const fromFile = await other.evaluate(() => { window.zantivar.runFrames(60); return window.zantivar.state(); });
    assertSameState(fromFile, afterState.state, 'another page, Open State');
    for (const page of [first, fresh, other]) assert.deepEqual(page.errors, []);
  }));

  test('a state the native runner saved loads in the page', withScreenshots('native-state', () => pages, async () => {
    const file = path.join(dir, 'native.state');
    nativeRun(path.join(cartridgeDir, 'timers.min'), ['--frames', '90', '--save-state', file]);
    const later = nativeRun(path.join(cartridgeDir, 'timers.min'), ['--load-state', file, '--frames', '30']);
    const page = await open(pausedOn('timers'));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open State' }).click()]);
    const before = await page.evaluate(() => window.zantivar.state());
    await chooser.setFiles(file);
    await page.waitForFunction((ram) => window.zantivar.state().ram !== ram, before.ram);
    const state = await page.evaluate(() => { window.zantivar.runFrames(30); return window.zantivar.state(); });
    assertSameState(state, later.state, 'the page from the native runner\'s state');
  }));

  test('a state refused says why and leaves the machine as it was', withScreenshots('state-refused', () => pages, async () => {
    const keysPage = await open(pausedOn('keys'));
    await keysPage.evaluate(() => window.zantivar.runFrames(10));
    const keysState = await download(keysPage);
    const good = fs.readFileSync(keysState.path);
    const corrupt = Buffer.from(good);
    corrupt[corrupt.length - 1] ^= 0xff;
    const cases = [
      ['another cartridge\'s', good, 'This state belongs to another cartridge.'],
      ['not a state', Buffer.from(cartridge('demo').subarray(0, 4096)), 'This file is not a state.'],
      ['corrupt', corrupt, 'This state is corrupt.'],
      ['cut short', good.subarray(0, 40), 'This state is truncated.'],
    ];
    const page = await open(pausedOn('demo'));
    await page.evaluate(() => window.zantivar.runFrames(20));
    const before = await page.evaluate(() => window.zantivar.state());
    for (const [what, bytes, text] of cases) {
      const file = path.join(dir, `${what.replace(/\W+/g, '-')}.state`);
      fs.writeFileSync(file, bytes);
      const target = what === 'corrupt' || what === 'cut short' ? keysPage : page;
      const expected = target === page ? before : await target.evaluate(() => window.zantivar.state());
      const [chooser] = await Promise.all([target.waitForEvent('filechooser'), target.getByRole('button', { name: 'Open State' }).click()]);
      await chooser.setFiles(file);
      await expectMessage(target, text);
      assert.deepEqual(await target.evaluate(() => window.zantivar.state()), expected, `${what}: the machine is untouched`);
    }
    // Nothing kept yet for this cartridge in this page's storage.
    const empty = await open(pausedOn('timers'));
    await empty.getByRole('button', { name: 'Load State', exact: true }).click();
    await expectMessage(empty, 'There is no state saved for this cartridge.');
    // Stopped, there is no machine to save.
    await empty.getByRole('button', { name: 'Stop Emulation' }).click();
    await empty.getByRole('button', { name: 'Save State', exact: true }).click();
    await expectMessage(empty, 'No cartridge is running.');
  }));
});

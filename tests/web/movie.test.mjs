// SPDX-License-Identifier: MIT
// Input movies in the page: a movie recorded with Record Movie and Stop Movie (keys, a
// rewind, a state load as a new branch) plays natively to the page's own machine; one the
// native runner recorded plays in the page to the native run; a refused movie says why
// and changes nothing.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { execFileSync } from 'node:child_process';

import {
  assertSameState, cartridgeDir, downloadFrom, expectMessage, headless, keepLook, nativeRun, openSession, withScreenshots,
} from './harness.mjs';

let session;
const pages = [];
let dir;
before(async () => {
  session = await openSession();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-web-movie-'));
});
after(async () => {
  await session.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

async function open(name) {
  const page = await session.newPage(`?paused=1&cart=cartridges/${name}.min`);
  pages.push(page);
  return page;
}

const stopAndDownload = (page) => downloadFrom(page, 'Stop Movie', dir);

describe('movies', () => {
  test('a movie recorded on the page, with a rewind and a state load, plays natively to the page\'s machine', withScreenshots('movie-record', () => pages, async () => {
    const page = await open('keys');
    await page.evaluate(() => window.zantivar.runFrames(25));
    await page.getByRole('button', { name: 'Record Movie' }).click();
    assert.equal(await page.title(), 'Zantivar Emulator - Paused - Recording');
    const state = await page.evaluate(() => {
      const z = window.zantivar;
      z.press('A'); z.runFrames(30); z.press('Left'); z.runFrames(20);
      const stepped = z.rewindFrames(8);
      z.release('A'); z.runFrames(12); z.release('Left');
      return { stepped, movie: z.movie(), state: z.state() };
    });
    await keepLook(page, 'movie-recording');
    assert.equal(state.stepped, 8);
    assert.deepEqual(state.movie, { mode: 'recording', frame: 54 }, 'the rewind took the movie back');
    const saved = await stopAndDownload(page);
    assert.equal(saved.name, 'keys.zmv');
    assert.equal(await page.title(), 'Zantivar Emulator - Paused');
    const played = nativeRun(path.join(cartridgeDir, 'keys.min'), ['--movie', saved.path]);
    assertSameState(played.state, state.state, 'the native runner playing the page\'s movie');

    // A state loaded while recording starts a new branch from it.
    const branch = await page.evaluate(() => {
      const z = window.zantivar;
      z.runFrames(10);
      const bytes = z.stateFile();
      z.recordMovie();
      z.press('B'); z.runFrames(15);
      return Array.from(bytes);
    });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open State' }).click()]);
    const statePath = path.join(dir, 'branch.ss1');
    fs.writeFileSync(statePath, Buffer.from(branch));
    await chooser.setFiles(statePath);
    await page.waitForFunction(() => window.zantivar.movie().frame === 0);
    const end = await page.evaluate(() => { const z = window.zantivar; z.runFrames(20); z.release('B'); z.runFrames(5); return z.state(); });
    const second = await stopAndDownload(page);
    const replay = nativeRun(path.join(cartridgeDir, 'keys.min'), ['--movie', second.path]);
    assertSameState(replay.state, end, 'the branch from the loaded state');
    assert.deepEqual(page.errors, []);
  }));

  test('a movie the native runner recorded plays in the page to the native run', withScreenshots('movie-play', () => pages, async () => {
    const movie = path.join(dir, 'native.zmv');
    const recorded = nativeRun(path.join(cartridgeDir, 'demo.min'),
      ['--frames', '150', '--hold', 'A:10-60', '--hold', 'Right:40-100', '--record-movie', movie]);
    const page = await open('demo');
    await page.evaluate(() => window.zantivar.runFrames(7));
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Play Movie' }).click()]);
    await chooser.setFiles(movie);
    await page.waitForFunction(() => window.zantivar.movie().mode === 'playing');
    assert.equal(await page.title(), 'Zantivar Emulator - Paused - Playing movie');
    const state = await page.evaluate(() => { window.zantivar.runFrames(150); return window.zantivar.state(); });
    assertSameState(state, recorded.state, 'the page playing the native movie');
    assert.equal(await page.evaluate(() => { window.zantivar.runFrames(1); return window.zantivar.movie().mode; }), 'off',
      'the movie ends after its last frame');
    assert.deepEqual(page.errors, []);
  }));

  test('the desktop\'s movie hotkeys work on the page', withScreenshots('movie-hotkeys', () => pages, async () => {
    const page = await open('timers');
    await page.keyboard.press('Control+Shift+KeyM');
    await page.waitForFunction(() => window.zantivar.movie().mode === 'recording');
    await page.evaluate(() => window.zantivar.runFrames(12));
    const [file] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+Alt+KeyM')]);
    assert.equal(file.suggestedFilename(), 'timers.zmv');
    const where = path.join(dir, 'hotkeys.zmv');
    await file.saveAs(where);
    assert.equal(nativeRun(path.join(cartridgeDir, 'timers.min'), ['--movie', where]).state.frames, 12);
    // Ctrl+M asks for a movie file as the Play Movie button does (the chooser itself is
    // the Play Movie tests'); its click is caught here, before a chooser opens.
    await page.evaluate(() => document.getElementById('play-movie-file').addEventListener('click', (event) => {
      window.movieChooserAsked = true;
      event.preventDefault();
    }));
    await page.keyboard.press('Control+KeyM');
    await page.waitForFunction(() => window.movieChooserAsked === true);
    assert.deepEqual(page.errors, []);
  }));

  test('a refused movie says why and leaves the machine and the recording as they were', withScreenshots('movie-refused', () => pages, async () => {
    const good = path.join(dir, 'good.zmv');
    execFileSync(headless, [path.join(cartridgeDir, 'keys.min'), '--frames', '40', '--hold', 'A:5-20', '--record-movie', good]);
    const bytes = fs.readFileSync(good);
    const corrupt = Buffer.from(bytes);
    corrupt[corrupt.length - 1] ^= 0x04;
    const otherVersion = Buffer.from(bytes);
    otherVersion[8] = 2;
    const cases = [
      ['truncated', bytes.subarray(0, bytes.length - 3), 'This movie is truncated.'],
      ['corrupt', corrupt, 'This movie is corrupt.'],
      ['other version', otherVersion, 'This movie was recorded by another version.'],
      ['other cartridge', bytes, 'This movie belongs to another cartridge.'],
    ];
    const page = await open('demo');
    await page.evaluate(() => { window.zantivar.runFrames(20); window.zantivar.recordMovie(); window.zantivar.runFrames(5); });
    for (const [what, data, text] of cases) {
      const file = path.join(dir, `${what.replace(/\W+/g, '-')}.zmv`);
      fs.writeFileSync(file, data);
      const beforeState = await page.evaluate(() => [window.zantivar.state(), window.zantivar.movie()]);
      const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Play Movie' }).click()]);
      await chooser.setFiles(file);
      await expectMessage(page, text);
      assert.deepEqual(await page.evaluate(() => [window.zantivar.state(), window.zantivar.movie()]), beforeState, `${what}: nothing changed`);
    }
    assert.deepEqual(page.errors, []);
  }));
});

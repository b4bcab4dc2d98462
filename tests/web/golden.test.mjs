// SPDX-License-Identifier: MIT
// The golden suite (tests/golden) in the browser build, through the page's test hook: each
// case's cartridge loaded into a page, its run played there as a movie (its own movie, or
// for held keys and a loaded state the movie zantivar-headless --record-movie makes of the
// same run), and at each checked frame the page's state dump and bare LCD picture held to
// the files kept beside the case, which every native build gives byte for byte. A
// difference names the build, the case and the frame.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';

import { assertSameState, cartridgeDir, firstDifference, headless, openSession, readPng, withScreenshots } from './harness.mjs';

const suite = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'golden');
const asm = process.env.ZANTIVAR_ASM || path.join(path.dirname(headless), 'zantivar-asm');

let session;
let dir;
const pages = [];
before(async () => {
  session = await openSession();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-web-golden-'));
});
after(async () => {
  await session.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A case's file: its run line's words and its checked frames (comments and blanks aside).
function readCase(name) {
  const lines = fs.readFileSync(path.join(suite, name, 'case'), 'utf8').split('\n')
    .map((l) => l.trim()).filter((l) => l && !l.startsWith('#'));
  const run = lines.find((l) => l.startsWith('run ')).split(/\s+/).slice(1);
  const check = lines.find((l) => l.startsWith('check ')).split(/\s+/).slice(1).map(Number);
  return { cartridge: run[0], options: run.slice(1), check };
}

// The case's image: a bundled cartridge, or a test cartridge assembled from the suite's sources.
function image(name) {
  const bundled = path.join(cartridgeDir, name);
  if (fs.existsSync(bundled)) return bundled;
  const out = path.join(dir, name);
  if (!fs.existsSync(out)) execFileSync(asm, [path.join(suite, 'cartridges', name.replace(/\.min$/, '.s')), '-o', out]);
  return out;
}

const cases = fs.readdirSync(suite).filter((n) => fs.existsSync(path.join(suite, n, 'case'))).sort();

describe('the golden suite in the browser build', () => {
  test('the suite has cases of each kind', () => {
    const kinds = cases.map((n) => readCase(n).options.join(' '));
    assert.ok(kinds.some((k) => k.includes('--movie')) && kinds.some((k) => k.includes('--hold')) &&
      kinds.some((k) => k.includes('--load-state')), kinds.join('; '));
  });

  for (const name of cases) {
    test(`web: ${name}`, withScreenshots(`golden-${name}`, () => pages, async () => {
      const c = readCase(name);
      const rom = image(c.cartridge);
      const option = (flag) => { const i = c.options.indexOf(flag); return i < 0 ? null : c.options[i + 1]; };
      // The case's own movie, or the movie of its run as the native runner drives it.
      let movie = option('--movie') && path.join(suite, name, option('--movie'));
      if (!movie) {
        movie = path.join(dir, `${name}.zmv`);
        const args = c.options.map((word, i) => (c.options[i - 1] === '--load-state' ? path.join(suite, name, word) : word));
        execFileSync(headless, [rom, ...args, '--frames', String(Math.max(...c.check)), '--record-movie', movie]);
      }
      const page = await session.newPage('?paused=1&cart=cartridges/demo.min');
      pages.push(page);
      assert.equal(await page.evaluate((bytes) => window.zantivar.load(bytes), Array.from(fs.readFileSync(rom))), true);
      await page.locator('#grey').setChecked(option('--grey') !== 'off');
      await page.locator('#size').selectOption(option('--zoom') === '1' ? 'big' : 'normal');
      assert.equal(await page.evaluate((bytes) => window.zantivar.playMovie(bytes), Array.from(fs.readFileSync(movie))), true,
        `web: ${name}: the movie was refused`);
      // Before the first frame of a movie from power-on, the screen shows what the front end
      // showed before (the first frame draws over it): a fresh runner's blank skin, the
      // page's last picture. The machine itself, its dots included, is held to the files.
      const fromPowerOn = (fs.readFileSync(movie)[10] & 1) === 0;
      let at = 0;
      for (const frame of c.check) {
        const seen = await page.evaluate((n) => {
          window.zantivar.runFrames(n);
          return { state: window.zantivar.state(), lcd: Array.from(window.zantivar.lcdPng()) };
        }, frame - at);
        at = frame;
        const stem = path.join(suite, name, `frame-${String(frame).padStart(6, '0')}`);
        const where = `web: case ${name}, frame ${frame}`;
        const expected = JSON.parse(fs.readFileSync(`${stem}.json`, 'utf8'));
        if (frame === 0 && fromPowerOn) {
          delete seen.state.lcd_colours;
          delete expected.lcd_colours;
        }
        assertSameState(seen.state, expected, `${where}: the state dump`);
        if (frame === 0 && fromPowerOn) continue;
        const difference = firstDifference(readPng(Buffer.from(seen.lcd)).rgb, readPng(fs.readFileSync(`${stem}.png`)).rgb);
        assert.equal(difference, null, `${where}: the LCD picture differs at ${difference}`);
      }
      assert.deepEqual(page.errors, []);
    }));
  }
});

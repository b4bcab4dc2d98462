// SPDX-License-Identifier: MIT
// The canvas is drawn a changed rectangle at a time: after frames at one size, a change
// of size and frames at the other, the whole canvas is still the native runner's picture
// of the same frame (its --screenshot where the handheld is opaque, its --lcd for the LCD
// alone), and a frame that changes nothing draws nothing.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { cartridgeDir, firstDifference, headless, openSession, readPng, withScreenshots } from './harness.mjs';

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

// The native runner's --screenshot and --lcd pictures after frames frames at the zoom.
function nativePictures(frames, zoom) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-draw-'));
  try {
    const shot = path.join(dir, 'shot.png');
    const lcd = path.join(dir, 'lcd.png');
    execFileSync(headless, [path.join(cartridgeDir, 'demo.min'), '--frames', String(frames), '--zoom', String(zoom),
      '--screenshot', shot, '--lcd', lcd], { stdio: ['ignore', 'ignore', 'inherit'] });
    return { shot: readPng(fs.readFileSync(shot)), lcd: readPng(fs.readFileSync(lcd)) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The whole canvas: its size, its RGB where it is opaque (0 elsewhere), and how many of
// its pixels are opaque, half-transparent or transparent.
const readCanvas = (target) => target.evaluate(() => {
  const canvas = document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const rgb = [];
  const alpha = { opaque: 0, partial: 0, clear: 0 };
  for (let i = 0; i < data.length; i += 4) {
    const opaque = data[i + 3] === 255;
    if (opaque) ++alpha.opaque;
    else if (data[i + 3] === 0) ++alpha.clear;
    else ++alpha.partial;
    rgb.push(opaque ? data[i] : 0, opaque ? data[i + 1] : 0, opaque ? data[i + 2] : 0);
  }
  return { width: canvas.width, height: canvas.height, rgb, alpha };
});

// The native screenshot with the pixels that the canvas shows transparent set to 0.
function maskedLike(shot, rgb) {
  const out = Buffer.from(shot.rgb);
  for (let i = 0; i < rgb.length; i += 3) {
    if (rgb[i] === 0 && rgb[i + 1] === 0 && rgb[i + 2] === 0) out[i] = out[i + 1] = out[i + 2] = 0;
  }
  return out;
}

test('after frames at each size and changes between them, the whole canvas is the runner\'s picture', withScreenshots('draw-sizes', () => [page], async () => {
  page = await session.newPage('?paused=1&cart=cartridges/demo.min');
  const run = (frames) => page.evaluate((n) => { for (let i = 0; i < n; ++i) window.zantivar.runFrames(1); }, frames);
  // Each step: the size chosen, the frames run at it, the frames run in all so far.
  const steps = [['normal', 30, 30], ['big', 7, 37], ['normal', 1, 38], ['lcd', 5, 43], ['big', 2, 45], ['normal', 20, 65]];
  for (const [size, frames, total] of steps) {
    await page.selectOption('#size', size);
    await run(frames);
    const shown = await readCanvas(page);
    const native = nativePictures(total, size === 'big' ? 1 : 2);
    const what = `${size} after ${total} frames`;
    assert.equal(shown.alpha.partial, 0, `${what}: every pixel opaque or transparent`);
    if (size === 'lcd') {
      assert.deepEqual([shown.width, shown.height], [96, 64], what);
      assert.equal(shown.alpha.opaque, 96 * 64, `${what}: the LCD is opaque`);
      assert.equal(firstDifference(shown.rgb, native.lcd.rgb), null, `${what}: the canvas against --lcd`);
    } else {
      assert.deepEqual([shown.width, shown.height], [native.shot.width, native.shot.height], what);
      // The handheld's outline: most of the picture, not all of it.
      assert.ok(shown.alpha.opaque > shown.rgb.length / 3 / 2 && shown.alpha.clear > 0, `${what}: ${JSON.stringify(shown.alpha)}`);
      assert.equal(firstDifference(shown.rgb, maskedLike(native.shot, shown.rgb)), null, `${what}: the canvas against --screenshot`);
    }
  }
  assert.deepEqual(page.errors, []);
}));

// The canvas's puts while count frames run through the test hook.
const putsDuring = (target, count) => target.evaluate((n) => {
  const context = CanvasRenderingContext2D.prototype;
  const put = context.putImageData;
  let puts = 0;
  context.putImageData = function countedPut(...args) {
    ++puts;
    return put.apply(this, args);
  };
  try {
    for (let i = 0; i < n; ++i) window.zantivar.runFrames(1);
  } finally {
    context.putImageData = put;
  }
  return puts;
}, count);

test('a frame that changes the picture is drawn, one that changes nothing is not', withScreenshots('draw-nothing', () => [page], async () => {
  page = await session.newPage('?paused=1&cart=cartridges/demo.min');
  await page.evaluate(() => window.zantivar.runFrames(10));
  assert.equal(await putsDuring(page, 3), 3, 'three frames of the demo, each changing its LCD');
  // Stopped, every pass blanks the LCD and presents the same picture again.
  await page.click('#stop');
  await page.evaluate(() => window.zantivar.runFrames(1));
  assert.equal(await putsDuring(page, 5), 0, 'five passes that present the same picture');
  assert.deepEqual(page.errors, []);
}));

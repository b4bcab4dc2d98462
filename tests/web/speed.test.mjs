// SPDX-License-Identifier: MIT
// Unpaced speed of the page against the native runner on the demo cartridge: rounds of
// each in turn, so that whatever else the machine does weighs on both alike.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { cartridgeDir, nativeSpeed, openSession, withScreenshots } from './harness.mjs';

const Frames = 3000;
const Rounds = 5;
// A machine shared with other work can starve one batch of rounds: up to this many.
const Batches = 3;
// The page must run at least this share of the native runner's frames a second. It ran
// at 0.78-0.93 when the native interpreter was half as fast as it is now; since the native
// build's dispatch through label tables, its direct code fetch and its table-driven line
// store, which the wasm build gains less from, the page ran at 0.63-0.72 of it (while
// itself about 1.7 times as fast as before); with the line renderer's whole cells (which
// the wasm build gains more from) at about 0.8 (docs/performance.md). Below 0.6 something
// has gone wrong.
const Share = 0.6;

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

const pageSpeed = (target) => target.evaluate((frames) => {
  const start = performance.now();
  window.zantivar.runFrames(frames);
  return frames / ((performance.now() - start) / 1000);
}, Frames);

test(`unpaced, the page runs at least ${Share} of the native frames a second`, withScreenshots('speed', () => [page], async () => {
  // The native runner keeps no rewind ring: neither does the page here, so that both run
  // the same work.
  page = await session.newPage('?paused=1&rewind=0&cart=cartridges/demo.min');
  const demo = path.join(cartridgeDir, 'demo.min');
  // The browser compiles the module's hot code again once it has run a while.
  await pageSpeed(page);
  const show = (values) => values.map((v) => v.toFixed(0)).join(' ');
  let ratio = 0;
  for (let batch = 0; batch < Batches && ratio < Share; ++batch) {
    const web = [];
    const native = [];
    for (let round = 0; round < Rounds; ++round) {
      native.push(nativeSpeed(demo, Frames));
      web.push(await pageSpeed(page));
    }
    // The best round of each: the one least disturbed by the rest of the machine.
    ratio = Math.max(...web) / Math.max(...native);
    console.log(`page frames/s: ${show(web)}; native: ${show(native)}; best page/native = ${ratio.toFixed(2)}`);
  }
  assert.ok(ratio >= Share, `the page ran at ${ratio.toFixed(2)} of native`);
  assert.deepEqual(page.errors, []);
}));

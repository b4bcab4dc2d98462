// SPDX-License-Identifier: MIT
// The page runs the same machine as the native runner: after the same frames with the
// same keys held, the LCD, the picture on the canvas and the whole state dump agree.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  assertSameState, cartridge, cartridgeDir, firstDifference, hexBytes, nativeRun, openSession, siteDir, withScreenshots,
} from './harness.mjs';

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

// Runs frames frames in a page that started paused on the cartridge, holding each named
// button from frame first through frame last, as the runner's --hold does. With reload,
// the cartridge is loaded again from its bytes first.
async function runInPage(target, name, frames, holds = [], reload = false) {
  return target.evaluate(async ({ bytes, frames, holds, reload }) => {
    const big = document.getElementById('size').value === 'big';
    const z = window.zantivar;
    if (reload && !z.load(new Uint8Array(bytes))) throw new Error('load failed');
    for (let f = 0; f < frames; ++f) {
      for (const h of holds) if (f === h.last + 1) z.release(h.name);
      for (const h of holds) if (f === h.first) z.press(h.name);
      z.runFrames(1);
    }
    for (const h of holds) z.release(h.name);
    const canvas = document.getElementById('screen');
    // The LCD's dots on the canvas: one pixel each at the Normal size, 2 x 2 at the Big.
    const dot = big ? 2 : 1;
    const data = canvas.getContext('2d').getImageData(big ? 152 : 76, big ? 156 : 78, 96 * dot, 64 * dot).data;
    const rgb = [];
    for (let y = 0; y < 64; ++y) {
      for (let x = 0; x < 96; ++x) {
        const i = (y * dot * 96 * dot + x * dot) * 4;
        rgb.push(data[i], data[i + 1], data[i + 2]);
      }
    }
    return { lcd: Array.from(z.lcd()), state: z.state(), canvas: rgb };
  }, { bytes: Array.from(cartridge(name)), frames, holds, reload });
}

const paused = (name) => `?paused=1&cart=cartridges/${name}.min`;

function holdArgs(holds) {
  return holds.flatMap((h) => ['--hold', `${h.name}:${h.first}-${h.last}`]);
}

describe('the page against the native runner', () => {
  const cases = [
    { name: 'demo', frames: 300, holds: [] },
    { name: 'keys', frames: 300, holds: [] },
    { name: 'timers', frames: 300, holds: [] },
    { name: 'demo', frames: 200, holds: [{ name: 'A', first: 10, last: 60 }, { name: 'Right', first: 30, last: 150 }] },
    { name: 'keys', frames: 40, holds: [{ name: 'B', first: 5, last: 39 }, { name: 'Power', first: 20, last: 39 }] },
    // Chosen on the toolbar, as a user would: the Big size and grey emulation off.
    { name: 'demo', frames: 300, holds: [], big: true, grey: false },
    { name: 'timers', frames: 120, holds: [], grey: false },
  ];
  for (const c of cases) {
    const label = `${c.name}, ${c.frames} frames${c.holds.length ? `, holding ${c.holds.map((h) => h.name).join(' and ')}` : ''}` +
      `${c.big ? ', Big' : ''}${c.grey === false ? ', grey emulation off' : ''}`;
    test(label, withScreenshots(`native-${label}`, () => [page], async () => {
      page = await session.newPage(paused(c.name));
      if (c.big) await page.selectOption('#size', 'big');
      if (c.grey === false) await page.getByLabel('Grey Emulation').uncheck();
      const web = await runInPage(page, c.name, c.frames, c.holds);
      const options = [...(c.big ? ['--zoom', '1'] : []), ...(c.grey === false ? ['--grey', 'off'] : [])];
      const native = nativeRun(path.join(cartridgeDir, `${c.name}.min`),
        ['--frames', String(c.frames), ...holdArgs(c.holds), ...options]);
      assert.equal(firstDifference(web.lcd, hexBytes(native.state.lcd_pixels)), null, 'LcdPixels');
      assert.equal(firstDifference(web.canvas, native.lcd.rgb), null, 'the canvas against the runner\'s --lcd picture');
      assertSameState(web.state, native.state, 'the state dump');
      assert.deepEqual(page.errors, []);
      await page.close();
    }));
  }
});

describe('the keys cartridge', () => {
  // Key register order, as the cartridge lays out its cells from the left.
  const order = ['A', 'B', 'C', 'Up', 'Down', 'Left', 'Right', 'Power'];
  test('a held button darkens its own 8 x 8 cell and nothing else', withScreenshots('keys-cells', () => [page], async () => {
    page = await session.newPage(paused('keys'));
    const idle = (await runInPage(page, 'keys', 3, [], true)).lcd;
    for (const [k, name] of order.entries()) {
      const held = (await runInPage(page, 'keys', 3, [{ name, first: 0, last: 2 }], true)).lcd;
      const changed = [];
      for (let i = 0; i < held.length; ++i) if (held[i] !== idle[i]) changed.push([i % 96, Math.floor(i / 96)]);
      assert.equal(changed.length, 64, `${name}: dots changed`);
      for (const [x, y] of changed) {
        assert.ok(x >= 12 * k && x < 12 * k + 8 && y >= 24 && y < 32, `${name}: dot (${x}, ${y}) outside its cell`);
        assert.equal(held[y * 96 + x], 0, `${name}: dot (${x}, ${y}) not dark`);
      }
    }
  }));
});

describe('starting', () => {
  let own;
  test('with no cartridge named, the demo runs, paced at 60 frames a second', withScreenshots('start', () => [own], async () => {
    own = await session.newPage();
    await own.waitForFunction(() => window.zantivar.state().frames >= 30);
    const start = await own.evaluate(() => ({ frames: window.zantivar.state().frames, at: performance.now() }));
    await own.waitForTimeout(2000);
    const title = await own.title();
    const { state, at } = await own.evaluate(() => {
      window.zantivar.pause();
      return { state: window.zantivar.state(), at: performance.now() };
    });
    const seconds = (at - start.at) / 1000;
    const rate = (state.frames - start.frames) / seconds;
    // Paced, not unpaced (thousands a second); a loaded machine may drop frames.
    assert.ok(rate > 20 && rate < 66, `${rate.toFixed(1)} frames a second`);
    assert.match(title, /^Zantivar Emulator - [0-9]+%$/, 'the title shows the speed');
    assert.equal(await own.title(), 'Zantivar Emulator - Paused');
    const native = nativeRun(path.join(cartridgeDir, 'demo.min'), ['--frames', String(state.frames)]);
    assertSameState(state, native.state, `the demo after ${state.frames} frames of the page's loop`);
    assert.deepEqual(own.errors, []);
    await own.close();
  }));

  test('?cart= names another cartridge of the site', withScreenshots('cart', () => [own], async () => {
    own = await session.newPage('?cart=cartridges/keys.min');
    const keys = await own.evaluate(() => {
      const z = window.zantivar;
      z.pause();
      z.press('A');
      z.runFrames(3);
      return Array.from(z.lcd());
    });
    // The keys cartridge's A cell is dark: only that image draws it.
    for (let y = 24; y < 32; ++y) for (let x = 0; x < 8; ++x) assert.equal(keys[y * 96 + x], 0, `dot (${x}, ${y})`);
    assert.deepEqual(own.errors, []);
    await own.close();
  }));

  test('a cartridge fetched with ?cart= longer than the address space loads its first 1 MiB, as the loader reads it', withScreenshots('long-cart', () => [own], async () => {
    // The demo, then 3 MiB more of 0xFF past the address space.
    const name = `long-${process.pid}.min`;
    const file = path.join(siteDir, name);
    const image = Buffer.alloc(0x100000 + 3 * 0x100000, 0xff);
    cartridge('demo').copy(image);
    image.fill(0, cartridge('demo').length, 0x100000);
    fs.writeFileSync(file, image);
    try {
      own = await session.newPage(`?paused=1&cart=${name}`);
      const state = await own.evaluate(() => { window.zantivar.runFrames(60); return window.zantivar.state(); });
      const native = nativeRun(file, ['--frames', '60']);
      assertSameState(state, native.state, 'the long image');
      assert.deepEqual(own.errors, []);
      await own.close();
    } finally {
      fs.rmSync(file, { force: true });
    }
  }));

  test('a page opened from a file says it must be served', withScreenshots('file-page', () => [own], async () => {
    const context = await session.browser.newContext();
    own = await context.newPage();
    await own.goto(`file://${path.join(siteDir, 'index.html')}`);
    await own.locator('#page-note').waitFor({ state: 'visible' });
    assert.match(await own.locator('#page-note').textContent(), /served over HTTP/);
    await context.close();
    // Served, the note stays hidden.
    own = await session.newPage('?paused=1');
    assert.equal(await own.locator('#page-note').isVisible(), false);
    await own.close();
  }));

  test('a page whose core cannot be had says so and turns its controls off', withScreenshots('no-core', () => [own], async () => {
    const context = await session.browser.newContext();
    own = await context.newPage();
    await own.route('**/zantivar-core.wasm', (route) => route.abort());
    await own.goto(`${session.origin}/index.html`);
    await own.locator('#message-box').waitFor({ state: 'visible' });
    assert.equal(await own.locator('#message-caption').textContent(), 'Error');
    assert.match(await own.locator('#message-text').textContent(), /^Unable to start the emulator: /);
    assert.equal(await own.getByRole('button', { name: 'Reset' }).isDisabled(), true);
    const outcome = await own.evaluate(() => window.zantivar.ready.then(() => 'started', (error) => error.message));
    assert.equal(outcome, 'the core did not start');
    await context.close();
  }));

  test('a cartridge the page cannot have shows the loader\'s message and runs the demo', withScreenshots('bad-cart', () => [own], async () => {
    const cases = [
      ['?cart=cartridges/missing.min', `${session.origin}/cartridges/missing.min`],
      ['?cart=http://localhost:1/x.min', 'http://localhost:1/x.min'],
    ];
    for (const [query, address] of cases) {
      own = await session.newPage(query);
      const box = own.locator('#message-box');
      await box.waitFor({ state: 'visible' });
      assert.equal(await own.locator('#message-caption').textContent(), 'Error', query);
      assert.equal(await own.locator('#message-text').textContent(), 'Cant open file!', query);
      assert.equal(await own.locator('#message-detail').textContent(), address, `${query}: the address is named`);
      await own.getByRole('button', { name: 'OK' }).click();
      await box.waitFor({ state: 'hidden' });
      const state = await own.evaluate(() => window.zantivar.state());
      assert.equal(state.cpu.CpuEnabled, 1, `${query}: the demo runs`);
      await own.close();
    }
  }));
});

// SPDX-License-Identifier: MIT
// What a user does with the page: keys (and their rebinding, kept across visits), game
// pads, opening and dropping files, the toolbar, and the sound after a click.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { assertSameState, cartridge, cartridgeDir, nativeRun, openSession, readPng, withScreenshots } from './harness.mjs';

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

// Key register order, as the keys cartridge lays out its cells from the left.
const Cells = ['A', 'B', 'C', 'Up', 'Down', 'Left', 'Right', 'Power'];

// Which of the keys cartridge's cells are dark after a few more frames.
async function litCells(target) {
  const lcd = await target.evaluate(() => {
    window.zantivar.runFrames(2);
    return Array.from(window.zantivar.lcd());
  });
  return Cells.filter((name, k) => lcd[28 * 96 + 12 * k + 4] === 0);
}

const pausedOn = (name) => `?paused=1&cart=cartridges/${name}.min`;

describe('keys', () => {
  test('the default keys drive the buttons, by where the key is', withScreenshots('default-keys', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    const cases = [
      ['KeyZ', ['A']], ['KeyX', ['B']], ['KeyC', ['C']], ['ArrowUp', ['Up']], ['ArrowDown', ['Down']],
      ['ArrowLeft', ['Left']], ['ArrowRight', ['Right']], ['Escape', ['Power']], ['KeyQ', []],
    ];
    assert.deepEqual(await litCells(page), []);
    for (const [code, lit] of cases) {
      await page.keyboard.down(code);
      assert.deepEqual(await litCells(page), lit, `${code} held`);
      await page.keyboard.up(code);
      assert.deepEqual(await litCells(page), [], `${code} let go`);
    }
    // Two at once, and the hook's press on top of a key: each source holds on its own.
    await page.keyboard.down('KeyZ');
    await page.keyboard.down('ArrowLeft');
    assert.deepEqual(await litCells(page), ['A', 'Left']);
    await page.evaluate(() => window.zantivar.press('A'));
    await page.keyboard.up('KeyZ');
    assert.deepEqual(await litCells(page), ['A', 'Left'], 'the hook still holds A');
    await page.evaluate(() => window.zantivar.release('A'));
    await page.keyboard.up('ArrowLeft');
    assert.deepEqual(await litCells(page), []);
    // Leaving the window lets every key go: no key-up will come for them.
    await page.keyboard.down('KeyX');
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.deepEqual(await litCells(page), []);
    await page.keyboard.up('KeyX');
    assert.deepEqual(page.errors, []);
  }));

  test('a key chosen in the key window drives its button, and is kept for the next visit', withScreenshots('rebind', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    await page.getByRole('button', { name: 'Keys Reconfiguration' }).click();
    const box = page.locator('#key-box');
    await box.waitFor({ state: 'visible' });
    await page.locator('#key-table button[data-key="A"]').click();
    await page.keyboard.press('KeyJ');
    // Shown by the key's name, not its code.
    assert.equal(await page.locator('#key-table button[data-key="A"]').textContent(), 'J');
    // Keys pressed while the window is open do not reach the handheld.
    await page.keyboard.down('ArrowUp');
    assert.deepEqual(await litCells(page), []);
    await page.keyboard.up('ArrowUp');
    await page.getByRole('button', { name: 'OK' }).click();
    await box.waitFor({ state: 'hidden' });

    for (const visit of ['this visit', 'the next visit']) {
      await page.keyboard.down('KeyJ');
      assert.deepEqual(await litCells(page), ['A'], `${visit}: J holds A`);
      await page.keyboard.up('KeyJ');
      await page.keyboard.down('KeyZ');
      assert.deepEqual(await litCells(page), [], `${visit}: Z no longer does`);
      await page.keyboard.up('KeyZ');
      await page.reload();
      await page.waitForFunction(() => window.zantivar !== undefined);
      await page.evaluate(() => window.zantivar.ready);
    }

    // A broken stored map falls back to the defaults, entry by entry.
    await page.evaluate(() => localStorage.setItem('zantivar.keys', '{"A": 7, "B": "KeyK"'));
    await page.reload();
    await page.waitForFunction(() => window.zantivar !== undefined);
    await page.evaluate(() => window.zantivar.ready);
    await page.keyboard.down('KeyZ');
    assert.deepEqual(await litCells(page), ['A'], 'an unreadable map is no map');
    await page.keyboard.up('KeyZ');
    await page.evaluate(() => localStorage.setItem('zantivar.keys', '{"A": 7, "B": "KeyK"}'));
    await page.reload();
    await page.waitForFunction(() => window.zantivar !== undefined);
    await page.evaluate(() => window.zantivar.ready);
    await page.keyboard.down('KeyZ');
    await page.keyboard.down('KeyK');
    assert.deepEqual(await litCells(page), ['A', 'B'], 'A from the defaults, B as stored');
    await page.keyboard.up('KeyZ');
    await page.keyboard.up('KeyK');

    // Defaults in the key window put Z back.
    await page.getByRole('button', { name: 'Keys Reconfiguration' }).click();
    await page.getByRole('button', { name: 'Defaults' }).click();
    assert.equal(await page.locator('#key-table button[data-key="B"]').textContent(), 'X');
    await page.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(page.errors, []);
  }));
});

describe('game pads', () => {
  test('a standard pad drives the buttons in the desktop\'s layout', withScreenshots('pad', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    // A pad of the standard mapping whose buttons and axes the test sets.
    await page.evaluate(() => {
      const pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      window.testPad = pad;
      navigator.getGamepads = () => [null, pad];
    });
    const cases = [
      [{ button: 0 }, ['A']], [{ button: 1 }, ['B']], [{ button: 2 }, ['C']], [{ button: 3 }, ['C']],
      [{ button: 9 }, ['Power']], [{ button: 12 }, ['Up']], [{ button: 13 }, ['Down']],
      [{ button: 14 }, ['Left']], [{ button: 15 }, ['Right']], [{ button: 4 }, []],
      [{ axis: 0, value: -0.9 }, ['Left']], [{ axis: 0, value: 0.9 }, ['Right']],
      [{ axis: 1, value: -0.9 }, ['Up']], [{ axis: 1, value: 0.9 }, ['Down']], [{ axis: 0, value: 0.3 }, []],
    ];
    for (const [input, lit] of cases) {
      const set = (value) => page.evaluate(({ input, value }) => {
        if (input.button !== undefined) window.testPad.buttons[input.button].pressed = value !== 0;
        else window.testPad.axes[input.axis] = value;
      }, { input, value });
      await set(input.value ?? 1);
      assert.deepEqual(await litCells(page), lit, JSON.stringify(input));
      await set(0);
      assert.deepEqual(await litCells(page), [], `${JSON.stringify(input)} let go`);
    }
    // The dead zone holds a half-pushed stick until it is well back, as on the desktop.
    for (const [value, lit] of [[0.6, ['Right']], [0.45, ['Right']], [0.4, []], [0.45, []]]) {
      await page.evaluate((value) => { window.testPad.axes[0] = value; }, value);
      assert.deepEqual(await litCells(page), lit, `stick at ${value}`);
    }
    await page.evaluate(() => { window.testPad.axes[0] = 0; });
    // Back is Shake, which has no cell: it reaches the key state all the same.
    await page.evaluate(() => { window.testPad.buttons[8].pressed = true; });
    assert.deepEqual(await litCells(page), []);
    // A pad held while a key holds the same button: letting one go keeps it held.
    await page.evaluate(() => { window.testPad.buttons[8].pressed = false; window.testPad.buttons[0].pressed = true; });
    await page.keyboard.down('KeyZ');
    await page.evaluate(() => { window.testPad.buttons[0].pressed = false; });
    assert.deepEqual(await litCells(page), ['A']);
    await page.keyboard.up('KeyZ');
    assert.deepEqual(await litCells(page), []);
    assert.deepEqual(page.errors, []);
  }));
});

describe('pad rebinding', () => {
  test('an input pressed in the key window drives the chosen button, and is kept for the next visit', withScreenshots('pad-rebind', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    const fakePad = () => page.evaluate(() => {
      const pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
      window.testPad = pad;
      navigator.getGamepads = () => [pad];
    });
    const setButton = (index, pressed) => page.evaluate(({ index, pressed }) => {
      window.testPad.buttons[index].pressed = pressed;
    }, { index, pressed });
    await fakePad();
    assert.equal(await page.locator('#key-table td.pad[data-key="B"]').count(), 0, 'the table is made when the window opens');
    await page.getByRole('button', { name: 'Keys Reconfiguration' }).click();
    assert.equal(await page.locator('#key-table td.pad[data-key="C"]').textContent(), 'x,y', 'the desktop\'s default');
    await page.locator('#key-table button[data-key="B"]').click();
    // North (the browser's button 3) is "y".
    await setButton(3, true);
    await page.waitForFunction(() => document.querySelector('#key-table td.pad[data-key="B"]').textContent === 'y');
    await setButton(3, false);
    await page.getByRole('button', { name: 'OK' }).click();
    await page.locator('#key-box').waitFor({ state: 'hidden' });

    for (const visit of ['this visit', 'the next visit']) {
      await setButton(3, true);
      // y stays C's too, as on the desktop: one input may drive several buttons.
      assert.deepEqual(await litCells(page), ['B', 'C'], `${visit}: north holds B`);
      await setButton(3, false);
      await setButton(1, true);
      assert.deepEqual(await litCells(page), [], `${visit}: east no longer does`);
      await setButton(1, false);
      await page.reload();
      await page.waitForFunction(() => window.zantivar !== undefined);
      await page.evaluate(() => window.zantivar.ready);
      await fakePad();
    }
    // A stored layout the core refuses keeps the default for that button.
    await page.evaluate(() => localStorage.setItem('zantivar.pads', JSON.stringify({ B: 0, A: 2 ** 40 })));
    await page.reload();
    await page.waitForFunction(() => window.zantivar !== undefined);
    await page.evaluate(() => window.zantivar.ready);
    await fakePad();
    await setButton(1, true);
    assert.deepEqual(await litCells(page), ['B'], 'east is B again');
    await setButton(1, false);
    await setButton(0, true);
    assert.deepEqual(await litCells(page), ['A'], 'south is A again');
    await setButton(0, false);
    assert.deepEqual(page.errors, []);
  }));
});

describe('the skin\'s buttons', () => {
  test('pressing a button of the picture holds it, at both sizes; a slide along the pad follows', withScreenshots('skin-buttons', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    // Centres at the Big size.
    const spots = { A: [401, 385], B: [325, 443], C: [434, 122], Power: [256, 406],
      Left: [100, 420], Right: [192, 420], Up: [146, 374], Down: [146, 466] };
    for (const size of ['normal', 'big']) {
      await page.selectOption('#size', size);
      const box = await page.locator('#screen').boundingBox();
      const scale = box.width / 500;
      const at = ([x, y]) => [box.x + x * scale, box.y + y * scale];
      for (const [name, spot] of Object.entries(spots)) {
        await page.mouse.move(...at(spot));
        await page.mouse.down();
        assert.deepEqual(await litCells(page), [name], `${size}: ${name} pressed`);
        await page.mouse.up();
        assert.deepEqual(await litCells(page), [], `${size}: ${name} let go`);
      }
      await page.mouse.move(...at(spots.Left));
      await page.mouse.down();
      await page.mouse.move(...at(spots.Right), { steps: 4 });
      assert.deepEqual(await litCells(page), ['Right'], `${size}: slid from Left to Right`);
      await page.mouse.move(...at([250, 250]), { steps: 2 });
      assert.deepEqual(await litCells(page), [], `${size}: slid off the buttons`);
      await page.mouse.up();
      // Off the buttons, a press does nothing.
      await page.mouse.move(...at([250, 540]));
      await page.mouse.down();
      assert.deepEqual(await litCells(page), []);
      await page.mouse.up();
    }
    assert.deepEqual(page.errors, []);
  }));
});

describe('files', () => {
  // A cartridge loaded from a file ends the pause, as on the desktop: the page runs it
  // on its own loop, then is paused again to be compared with the native run of the
  // frames it ran.
  async function stateAfterLoad(target, name) {
    assert.equal(await target.getByRole('button', { name: 'Pause' }).getAttribute('aria-pressed'), 'false', `${name}: the pause ended`);
    await target.waitForFunction(() => window.zantivar.state().frames >= 3);
    const state = await target.evaluate(() => { window.zantivar.pause(); return window.zantivar.state(); });
    const native = nativeRun(path.join(cartridgeDir, `${name}.min`), ['--frames', String(state.frames)]).state;
    // The LCD controller's latches are not the cartridge's: a load leaves them as they were.
    for (const part of ['cpu', 'ram', 'lcd_pixels']) assertSameState({ [part]: state[part] }, { [part]: native[part] }, `${name}: ${part}`);
    await target.evaluate(() => window.zantivar.resume());
  }

  test('a .min dropped on the page, or opened with Open .MIN, is loaded and run, and its name and size shown', withScreenshots('files', () => [page], async () => {
    page = await session.newPage(pausedOn('demo'));
    await page.evaluate(() => window.zantivar.runFrames(10));
    const bytes = Array.from(cartridge('timers'));
    const transfer = await page.evaluateHandle((bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], 'timers.min', { type: 'application/octet-stream' }));
      return data;
    }, bytes);
    await page.dispatchEvent('#stage', 'dragover', { dataTransfer: transfer });
    assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), true, 'the page shows it takes the drop');
    await page.dispatchEvent('#stage', 'drop', { dataTransfer: transfer });
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded'));
    assert.equal(await page.locator('#status').textContent(), `Loaded timers.min (${bytes.length.toLocaleString('en-US')} bytes)`);
    await stateAfterLoad(page, 'timers');
    assert.equal(await page.evaluate(() => document.body.classList.contains('dragging')), false);

    // Open .MIN: the file picker, while paused.
    await page.getByRole('button', { name: 'Pause' }).click();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open .MIN' }).click()]);
    await chooser.setFiles({ name: 'demo.min', mimeType: 'application/octet-stream', buffer: cartridge('demo') });
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Loaded demo.min'));
    await stateAfterLoad(page, 'demo');
    assert.deepEqual(page.errors, []);
  }));

  test('an image longer than the address space loads its first 1 MiB', withScreenshots('long-file', () => [page], async () => {
    page = await session.newPage(pausedOn('demo'));
    const state = await page.evaluate(() => {
      const bytes = new Uint8Array(0x100000 + 4096).fill(0xff);
      const ok = window.zantivar.load(bytes);
      return { ok, state: window.zantivar.state() };
    });
    assert.equal(state.ok, true);
    assert.equal(state.state.frames, 0);
    assert.equal(state.state.cpu.PC, 0x9a);
    assert.deepEqual(page.errors, []);
  }));
});

describe('the toolbar', () => {
  test('Stop Emulation blanks the LCD and Reset then does nothing; a load runs again', withScreenshots('toolbar', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    await page.evaluate(() => { window.zantivar.press('A'); window.zantivar.runFrames(3); });
    await page.getByRole('button', { name: 'Stop Emulation' }).click();
    const stopped = await page.evaluate(() => {
      window.zantivar.runFrames(1);
      const canvas = document.getElementById('screen').getContext('2d');
      const dot = canvas.getImageData(76 + 4, 78 + 28, 1, 1).data;
      const corner = canvas.getImageData(76, 78, 1, 1).data;
      return { frames: window.zantivar.state().frames, dot: Array.from(dot), corner: Array.from(corner) };
    });
    assert.deepEqual(stopped.dot, stopped.corner, 'the A cell is blanked like the rest');
    assert.equal(stopped.frames, 3, 'no frame runs while stopped');
    await page.getByRole('button', { name: 'Reset' }).click();
    assert.equal((await page.evaluate(() => window.zantivar.state())).cpu.CpuEnabled, 1);
    const loaded = await page.evaluate((bytes) => window.zantivar.load(new Uint8Array(bytes)), Array.from(cartridge('keys')));
    assert.equal(loaded, true);
    assert.deepEqual(await litCells(page), ['A']);
    await page.evaluate(() => window.zantivar.release('A'));
  }));

  test('Pause stops the page\'s loop until pressed again', withScreenshots('pause', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min');
    await page.waitForFunction(() => window.zantivar.state().frames > 5);
    await page.getByRole('button', { name: 'Pause' }).click();
    assert.equal(await page.getByRole('button', { name: 'Pause' }).getAttribute('aria-pressed'), 'true');
    const at = await page.evaluate(() => window.zantivar.state().frames);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.zantivar.state().frames), at, 'paused');
    assert.equal(await page.title(), 'Zantivar Emulator - Paused');
    // Frame Advance: one frame a press, only while paused.
    for (let i = 1; i <= 3; ++i) {
      await page.getByRole('button', { name: 'Frame Advance' }).click();
      assert.equal(await page.evaluate(() => window.zantivar.state().frames), at + i);
    }
    await page.getByRole('button', { name: 'Pause' }).click();
    assert.equal(await page.getByRole('button', { name: 'Frame Advance' }).isDisabled(), true);
    await page.waitForFunction((at) => window.zantivar.state().frames > at + 8, at);
  }));

  test('holding Space runs the machine unpaced, silent; letting go paces it again', withScreenshots('fast-forward', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min');
    await page.locator('#stage').click();
    await page.waitForFunction(() => window.zantivar.audio() && window.zantivar.audio().state === 'running');
    const rate = async (ms) => {
      const start = await page.evaluate(() => ({ frames: window.zantivar.state().frames, at: performance.now(), samples: window.zantivar.audio().samples }));
      await page.waitForTimeout(ms);
      const end = await page.evaluate(() => ({ frames: window.zantivar.state().frames, at: performance.now(), samples: window.zantivar.audio().samples }));
      return { fps: (end.frames - start.frames) / ((end.at - start.at) / 1000), samples: end.samples - start.samples };
    };
    await page.keyboard.down('Space');
    const fast = await rate(1500);
    await page.keyboard.up('Space');
    // Above three times full speed, as the desktop's test asks of its fast-forward.
    assert.ok(fast.fps > 180, `${fast.fps.toFixed(0)} frames a second while Space is held`);
    assert.equal(fast.samples, 0, 'no sound while fast-forwarding');
    const paced = await rate(1500);
    assert.ok(paced.fps < 66, `${paced.fps.toFixed(0)} frames a second after`);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true, 'Space moved no focus');
    assert.deepEqual(page.errors, []);
  }));

  test('the sizes show the handheld at 250 x 300 and 500 x 600, and the LCD alone scaled up', withScreenshots('sizes', () => [page], async () => {
    page = await session.newPage(pausedOn('keys'));
    await page.setViewportSize({ width: 800, height: 700 });
    // The canvas's size, its size on the page, and the RGBA of the dots asked for.
    const look = (dots) => page.evaluate((dots) => {
      window.zantivar.press('A');
      window.zantivar.runFrames(2);
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      const context = canvas.getContext('2d');
      return { width: canvas.width, height: canvas.height, shown: [Math.round(box.width), Math.round(box.height)],
        dots: dots.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data)),
        rendering: getComputedStyle(canvas).imageRendering };
    }, dots);

    // The corner, a dot of the A cell and a clear dot beside it, at each size.
    const normal = await look([[0, 0], [76 + 4, 78 + 28], [76 + 30, 78 + 28]]);
    assert.deepEqual([normal.width, normal.height, ...normal.shown], [250, 300, 250, 300]);
    assert.equal(normal.dots[0][3], 0, 'outside the outline is transparent');
    assert.notDeepEqual(normal.dots[1], normal.dots[2], 'lit against clear');
    assert.equal(normal.rendering, 'pixelated');

    await page.selectOption('#size', 'big');
    const big = await look([[0, 0], [152 + 2 * 4 + 1, 156 + 2 * 28 + 1], [152 + 2 * 30, 156 + 2 * 28]]);
    assert.deepEqual([big.width, big.height, ...big.shown], [500, 600, 500, 600]);
    // The dots at the Big size are the Normal size's, at twice the place.
    assert.deepEqual(big.dots, normal.dots);

    await page.selectOption('#size', 'lcd');
    const lcd = await look([[4, 28], [30, 28]]);
    assert.deepEqual([lcd.width, lcd.height], [96, 64]);
    assert.ok(lcd.shown[0] >= 96 * 5 && lcd.shown[0] / lcd.shown[1] === 1.5, `shown at ${lcd.shown}`);
    assert.deepEqual(lcd.dots, normal.dots.slice(1));
    // The keys typed into the page after the size change still reach the handheld.
    await page.evaluate(() => window.zantivar.release('A'));
    await page.keyboard.down('KeyX');
    assert.deepEqual(await litCells(page), ['B']);
    await page.keyboard.up('KeyX');
    assert.deepEqual(page.errors, []);
  }));
});

describe('screenshots', () => {
  test('Screenshot offers the picture and the bare LCD as PNG files, as the native runner writes them', withScreenshots('screenshot', () => [page], async () => {
    for (const big of [false, true]) {
      page = await session.newPage(pausedOn('keys'));
      if (big) await page.selectOption('#size', 'big');
      await page.evaluate(() => { window.zantivar.press('C'); window.zantivar.runFrames(20); });
      const files = [];
      page.on('download', (download) => files.push(download));
      await page.getByRole('button', { name: 'Screenshot' }).click();
      for (let i = 0; i < 50 && files.length < 2; ++i) await page.waitForTimeout(100);
      assert.equal(files.length, 2, 'two files');
      const names = files.map((f) => f.suggestedFilename()).sort();
      assert.match(names[0], /^keys-[0-9]{8}-[0-9]{6}-lcd\.png$/);
      assert.match(names[1], /^keys-[0-9]{8}-[0-9]{6}\.png$/);
      const read = async (file) => readPng(fs.readFileSync(await file.path()));
      const byName = Object.fromEntries(await Promise.all(files.map(async (f) => [f.suggestedFilename().endsWith('-lcd.png') ? 'lcd' : 'window', await read(f)])));
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-shot-'));
      try {
        const shot = path.join(dir, 'shot.png');
        const native = nativeRun(path.join(cartridgeDir, 'keys.min'),
          ['--frames', '20', '--hold', 'C:0-19', '--zoom', big ? '1' : '2', '--screenshot', shot]);
        const nativeShot = readPng(fs.readFileSync(shot));
        assert.deepEqual([byName.window.width, byName.window.height], big ? [500, 600] : [250, 300]);
        assert.ok(byName.window.rgb.equals(nativeShot.rgb), `the picture at ${big ? 'Big' : 'Normal'} is the runner's --screenshot`);
        assert.ok(byName.lcd.rgb.equals(native.lcd.rgb), 'the LCD is the runner\'s --lcd');
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  }));
});

describe('options', () => {
  test('grey emulation, sound and the size are kept for the next visit', withScreenshots('options', () => [page], async () => {
    page = await session.newPage(pausedOn('demo'));
    const read = () => page.evaluate(() => ({
      grey: document.getElementById('grey').checked,
      sound: document.getElementById('sound').checked,
      size: document.getElementById('size').value,
      width: document.getElementById('screen').width,
    }));
    assert.deepEqual(await read(), { grey: true, sound: true, size: 'normal', width: 250 }, 'the defaults');
    await page.getByLabel('Grey Emulation').uncheck();
    await page.getByLabel('Sound Emulation').uncheck();
    await page.selectOption('#size', 'big');
    await page.reload();
    await page.waitForFunction(() => window.zantivar !== undefined);
    await page.evaluate(() => window.zantivar.ready);
    assert.deepEqual(await read(), { grey: false, sound: false, size: 'big', width: 500 }, 'after a reload');
    // The machine follows the kept options, not only the controls.
    const state = await page.evaluate(() => { window.zantivar.runFrames(30); return window.zantivar.state(); });
    const native = nativeRun(path.join(cartridgeDir, 'demo.min'), ['--frames', '30', '--grey', 'off', '--zoom', '1']);
    assert.equal(state.lcd_colours, native.state.lcd_colours);
    await page.evaluate(() => localStorage.setItem('zantivar.options', 'not json'));
    await page.reload();
    await page.waitForFunction(() => window.zantivar !== undefined);
    await page.evaluate(() => window.zantivar.ready);
    assert.deepEqual(await read(), { grey: true, sound: true, size: 'normal', width: 250 }, 'a broken entry is none');
    assert.deepEqual(page.errors, []);
  }));
});

describe('sound', () => {
  test('the first click starts the audio context at 65,536 Hz', withScreenshots('audio', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min');
    assert.equal(await page.evaluate(() => window.zantivar.audio()), null, 'no context before a gesture');
    await page.locator('#stage').click();
    await page.waitForFunction(() => window.zantivar.audio() && window.zantivar.audio().state === 'running');
    const audio = await page.evaluate(() => window.zantivar.audio());
    assert.deepEqual([audio.state, audio.sampleRate], ['running', 65536]);
    // A second of frames hands the sink a second of samples, whatever the frames' split.
    const sent = await page.evaluate(() => {
      const z = window.zantivar;
      z.pause();
      const before = z.audio().samples;
      for (const n of [1, 7, 4, 48]) z.runFrames(n);
      return z.audio().samples - before;
    });
    assert.ok(Math.abs(sent - 65536) <= 1, `${sent} samples for 60 frames`);
    assert.deepEqual(page.errors, []);
  }));
});

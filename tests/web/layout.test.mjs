// SPDX-License-Identifier: MIT
// The page's layout as people see it: every part of the handheld within reach whatever
// the window, the toolbar folded into one button on a narrow screen, the touch layout on
// a phone (large targets, several fingers, no scroll or zoom), and full screen.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { keepLook, openSession, withScreenshots } from './harness.mjs';

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

const phone = (width, height) => ({ viewport: { width, height }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 });

// Key register order, as the keys cartridge lays out its cells from the left.
const Cells = ['A', 'B', 'C', 'Up', 'Down', 'Left', 'Right', 'Power'];
async function litCells(target) {
  const lcd = await target.evaluate(() => { window.zantivar.runFrames(2); return Array.from(window.zantivar.lcd()); });
  return Cells.filter((name, k) => lcd[28 * 96 + 12 * k + 4] === 0);
}

describe('the handheld within reach', () => {
  const cases = [
    { width: 1366, height: 650, size: 'big' },
    { width: 1024, height: 600, size: 'big' },
    { width: 390, height: 844, size: 'big' },
    { width: 844, height: 390, size: 'normal' },
    { width: 300, height: 320, size: 'normal' },
  ];
  for (const c of cases) {
    const label = `${c.size} at ${c.width}x${c.height}`;
    test(`${label}: the stage scrolls to every edge of the canvas`, withScreenshots(`reach-${label}`, () => [page], async () => {
      page = await session.newPage('?paused=1', { viewport: { width: c.width, height: c.height } });
      const menu = page.getByRole('button', { name: 'Menu' });
      if (await menu.isVisible()) await menu.click();
      await page.selectOption('#size', c.size);
      if (await menu.isVisible()) await menu.click();
      const edges = await page.evaluate(() => {
        const stage = document.getElementById('stage');
        const canvas = document.getElementById('screen');
        const look = () => {
          const s = stage.getBoundingClientRect();
          const r = canvas.getBoundingClientRect();
          return { top: r.top - s.top, left: r.left - s.left, bottom: s.bottom - r.bottom, right: s.right - r.right };
        };
        stage.scrollTo(0, 0);
        const start = look();
        stage.scrollTo(stage.scrollWidth, stage.scrollHeight);
        const end = look();
        return { start, end, width: canvas.getBoundingClientRect().width };
      });
      assert.equal(edges.width, c.size === 'big' ? 500 : 250, 'the size is the one chosen');
      // Scrolled to the start the top and left edges show; to the end, the others.
      for (const side of ['top', 'left']) assert.ok(edges.start[side] >= -0.5, `${side}: ${edges.start[side]}`);
      for (const side of ['bottom', 'right']) assert.ok(edges.end[side] >= -0.5, `${side}: ${edges.end[side]}`);
      await keepLook(page, `reach-${c.size}-${c.width}x${c.height}`);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }));
  }
});

describe('resizing', () => {
  test('a resized window keeps the paused picture, at the LCD size too', withScreenshots('resize-paused', () => [page], async () => {
    page = await session.newPage('?paused=1&cart=cartridges/demo.min', { viewport: { width: 1000, height: 700 } });
    await page.selectOption('#size', 'lcd');
    const picture = () => page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
    });
    await page.evaluate(() => window.zantivar.runFrames(120));
    const before = await picture();
    await page.setViewportSize({ width: 1300, height: 900 });
    await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().width === 96 * 12);
    assert.deepEqual(await picture(), before, 'the same dots, larger');
    assert.equal((await page.evaluate(() => window.zantivar.state())).frames, 120, 'and no frame ran');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }));
});

describe('a narrow window', () => {
  test('the toolbar folds into one menu button, which opens and closes', withScreenshots('fold', () => [page], async () => {
    page = await session.newPage('?paused=1', { viewport: { width: 600, height: 700 } });
    const menu = page.getByRole('button', { name: 'Menu' });
    assert.equal(await menu.isVisible(), true);
    assert.equal(await page.getByRole('button', { name: 'Reset' }).isVisible(), false, 'folded');
    await menu.click();
    assert.equal(await menu.getAttribute('aria-expanded'), 'true');
    assert.equal(await page.getByRole('button', { name: 'Reset' }).isVisible(), true, 'unfolded');
    await keepLook(page, 'menu-open-600');
    await page.getByRole('button', { name: 'Pause' }).click();
    assert.equal(await menu.getAttribute('aria-expanded'), 'false', 'a command closes the menu');
    assert.equal((await page.evaluate(() => window.zantivar.play())).paused, false, 'and was carried out');
    // A wide window has no menu button: the toolbar is all there.
    await page.setViewportSize({ width: 1200, height: 700 });
    await menu.waitFor({ state: 'hidden' });
    assert.equal(await page.getByRole('button', { name: 'Reset' }).isVisible(), true);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }));
});

describe('a phone', () => {
  for (const [width, height] of [[390, 844], [844, 390], [360, 640], [640, 360]]) {
    const label = `${width}x${height}`;
    test(`${label}: the LCD at a whole scale, large controls, several fingers at once`, withScreenshots(`phone-${label}`, () => [page], async () => {
      page = await session.newPage('?paused=1&cart=cartridges/keys.min', phone(width, height));
      const look = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const r = canvas.getBoundingClientRect();
        const controls = [...document.querySelectorAll('.touch-controls [data-button]')].map((b) => {
          const box = b.getBoundingClientRect();
          return { name: b.dataset.button, width: box.width, height: box.height, inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight };
        });
        return { canvas: [canvas.width, canvas.height], shown: [r.width, r.height], top: r.top, bottom: r.bottom, controls,
          scrollable: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth };
      });
      assert.deepEqual(look.canvas, [96, 64], 'the LCD alone');
      assert.equal(look.shown[0] % 96, 0, `a whole scale: ${look.shown}`);
      assert.equal(look.shown[0] / 96, look.shown[1] / 64);
      // In portrait, the largest whole scale that the width takes.
      if (width < height) assert.ok(look.shown[0] + 96 > width, `portrait: the LCD fills the width (${look.shown[0]} of ${width})`);
      assert.ok(look.bottom <= height, 'the LCD is on the screen');
      assert.deepEqual(look.controls.map((c) => c.name).sort(), ['A', 'B', 'C', 'Down', 'Left', 'Power', 'Right', 'Shake', 'Up']);
      for (const c of look.controls) {
        assert.ok(c.width >= 44 && c.height >= 44, `${c.name}: ${c.width}x${c.height}`);
        assert.ok(c.inside, `${c.name} is on the screen`);
      }
      assert.equal(look.scrollable, false, 'nothing to scroll');
      assert.equal(await page.getByRole('button', { name: 'Menu' }).isVisible(), true, 'the toolbar is folded');
      await keepLook(page, `phone-${label}`);
      // Unfolded, every command is there, each a target of 44 px at least, and within reach.
      await page.getByRole('button', { name: 'Menu' }).tap();
      const commands = await page.locator('#toolbar-items button').evaluateAll((buttons) => buttons.map((b) => {
        const box = b.getBoundingClientRect();
        return { id: b.id, height: box.height, width: box.width };
      }));
      assert.equal(commands.length, 16);
      for (const c of commands) assert.ok(c.height >= 44 && c.width >= 44, `${c.id}: ${c.width}x${c.height}`);
      await page.locator('#toolbar-items').evaluate((menu) => { menu.scrollTop = menu.scrollHeight; });
      assert.equal(await page.getByRole('button', { name: 'Stop Movie' }).isVisible(), true, 'the last command scrolls into view');
      await keepLook(page, `phone-${label}-menu`);
      await page.getByRole('button', { name: 'Menu' }).tap();

      // Two fingers: A and Right at once; then the second slides down the pad to Down.
      const centre = async (name) => {
        const box = await page.locator(`.touch-controls [data-button="${name}"]`).boundingBox();
        return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      };
      const cdp = await page.context().newCDPSession(page);
      const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
      const a = { ...(await centre('A')), id: 1 };
      const right = { ...(await centre('Right')), id: 2 };
      await touch('touchStart', [a]);
      await touch('touchStart', [a, right]);
      assert.deepEqual(await litCells(page), ['A', 'Right'], 'two fingers hold two buttons');
      const down = { ...(await centre('Down')), id: 2 };
      await touch('touchMove', [a, down]);
      assert.deepEqual(await litCells(page), ['A', 'Down'], 'a finger slid from Right to Down follows');
      // A touchEnd names the fingers lifted.
      await touch('touchEnd', [a]);
      assert.deepEqual(await litCells(page), ['Down'], 'the first finger let go');
      await touch('touchEnd', [down]);
      assert.deepEqual(await litCells(page), [], 'both let go');
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }));
  }

  test('while playing, a drag or a pinch neither scrolls nor zooms the page', withScreenshots('phone-gestures', () => [page], async () => {
    page = await session.newPage('?cart=cartridges/demo.min', phone(390, 844));
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).touchAction), 'none');
    // Real touch input (a page that allows them zooms to 2.8 and scrolls by 400 px with
    // these same gestures): a drag up and a pinch apart, over the LCD and over the pad.
    const cdp = await page.context().newCDPSession(page);
    const t = (type, touchPoints) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints });
    for (const selector of ['#screen', '#touch-pad [data-button="Left"]']) {
      const box = await page.locator(selector).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await t('touchStart', [{ x, y, id: 1 }]);
      for (let i = 1; i <= 10; ++i) await t('touchMove', [{ x, y: Math.max(0, y - 30 * i), id: 1 }]);
      await t('touchEnd', [{ x, y: Math.max(0, y - 300), id: 1 }]);
      await t('touchStart', [{ x: x - 10, y, id: 1 }, { x: x + 10, y, id: 2 }]);
      for (let i = 1; i <= 10; ++i) await t('touchMove', [{ x: x - 10 - 10 * i, y, id: 1 }, { x: x + 10 + 10 * i, y, id: 2 }]);
      await t('touchEnd', [{ x: x - 110, y, id: 1 }, { x: x + 110, y, id: 2 }]);
    }
    await page.waitForTimeout(300);
    const view = await page.evaluate(() => ({ scale: visualViewport.scale, x: scrollX, y: scrollY, top: visualViewport.pageTop }));
    assert.deepEqual(view, { scale: 1, x: 0, y: 0, top: 0 });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }));
});

describe('full screen', () => {
  test('the Full Screen button and Alt+Enter show the stage alone at a whole scale', withScreenshots('fullscreen', () => [page], async () => {
    page = await session.newPage('?paused=1', { viewport: { width: 1280, height: 720 } });
    for (const size of ['lcd', 'normal']) {
      await page.selectOption('#size', size);
      await page.getByRole('button', { name: 'Full Screen' }).click();
      await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage'));
      await page.waitForFunction(() => document.getElementById('screen').getBoundingClientRect().width > 250);
      const shown = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const r = canvas.getBoundingClientRect();
        return { width: r.width, height: r.height, canvas: [canvas.width, canvas.height], room: [innerWidth, innerHeight] };
      });
      const scale = shown.width / shown.canvas[0];
      assert.ok(Number.isInteger(scale) && scale >= 2, `${size}: ${shown.width} px for ${shown.canvas[0]}`);
      assert.equal(shown.height, shown.canvas[1] * scale);
      assert.ok(shown.width <= shown.room[0] && shown.height <= shown.room[1], `${size}: within the screen`);
      await page.waitForFunction(() => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'true');
      if (size === 'lcd') await keepLook(page, 'fullscreen-lcd');
      await page.keyboard.press('Alt+Enter');
      await page.waitForFunction(() => document.fullscreenElement === null);
    }
    // Back at the Normal size, unscaled, once the page has seen the change.
    await page.waitForFunction(() => document.getElementById('fullscreen').getAttribute('aria-pressed') === 'false');
    assert.equal(await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width), 250, 'back to Normal');
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }));
});

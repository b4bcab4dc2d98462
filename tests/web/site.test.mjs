// SPDX-License-Identifier: MIT
// The page as a site: its loading (a progress indicator, the controls off until ready),
// the module's failures, a long rewind ring, files it refuses or cuts and the names it
// gives, the last cartridge kept, the icons and the manifest, offline use through its
// service worker, and the server of scripts/web.sh serving only the site's files.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { cartridge, chromiumPath, keepLook, openSession, reloadPage, siteDir, withScreenshots } from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

let session;
let page;
before(async () => { session = await openSession(); });
after(async () => { await session.close(); });

// A page of its own context whose start the test watches (newPage waits for ready).
async function bare(query = '', options = {}) {
  const context = await session.browser.newContext(options);
  const own = await context.newPage();
  own.errors = [];
  own.on('pageerror', (error) => own.errors.push(error.message));
  return { context, page: own, go: () => own.goto(`${session.origin}/index.html${query}`) };
}

const messageOf = async (target) => {
  await target.locator('#message-box').waitFor({ state: 'visible' });
  return {
    caption: await target.locator('#message-caption').textContent(),
    text: await target.locator('#message-text').textContent(),
    detail: await target.locator('#message-detail').textContent(),
  };
};

describe('loading', () => {
  test('a progress indicator shows, and the controls are off, until the module is ready', withScreenshots('loading', () => [page], async () => {
    const own = await bare();
    page = own.page;
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/zantivar-core.wasm', async (route) => { await held; await route.continue(); });
    await own.go();
    await page.locator('#loading').waitFor({ state: 'visible' });
    assert.equal(await page.getByRole('progressbar', { name: 'Loading the emulator' }).isVisible(), true);
    const disabled = await page.locator('#toolbar-items button').evaluateAll((buttons) => buttons.filter((b) => !b.disabled).map((b) => b.id));
    assert.deepEqual(disabled, [], 'no button works before the module');
    await keepLook(page, 'loading');
    release();
    await page.evaluate(() => window.zantivar.ready);
    assert.equal(await page.locator('#loading').isVisible(), false);
    assert.equal(await page.getByRole('button', { name: 'Reset' }).isDisabled(), false);
    assert.equal(await page.getByRole('button', { name: 'Frame Advance' }).isDisabled(), true, 'only while paused');
    assert.deepEqual(page.errors, []);
    await own.context.close();
  }));

  test('a module that is no WebAssembly says so and settles ready as failed', withScreenshots('bad-module', () => [page], async () => {
    const own = await bare();
    page = own.page;
    await page.route('**/zantivar-core.wasm', (route) => route.fulfill({ status: 200, contentType: 'application/wasm', body: 'not a module' }));
    await own.go();
    const message = await messageOf(page);
    assert.equal(message.caption, 'Error');
    assert.match(message.text, /^Unable to start the emulator: /);
    const outcome = await page.evaluate(() => window.zantivar.ready.then(() => 'started', (error) => error.message));
    assert.equal(outcome, 'the core did not start');
    assert.equal(await page.locator('#loading').isVisible(), false, 'no progress left showing');
    assert.equal(await page.getByRole('button', { name: 'Open .MIN' }).isDisabled(), true);
    await own.context.close();
  }));
});

describe('faults in the module', () => {
  // Every call into the module traps, as a fault in the core would, from the moment the
  // flag is set (or from the start).
  const trapping = (fromStart) => {
    window.moduleTraps = fromStart;
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async (...args) => {
      const { instance, module } = await instantiate(...args);
      const exports = {};
      for (const [name, value] of Object.entries(instance.exports)) {
        exports[name] = typeof value !== 'function' ? value : (...values) => {
          if (window.moduleTraps) throw new WebAssembly.RuntimeError('unreachable');
          return value(...values);
        };
      }
      return { instance: { exports }, module };
    };
  };

  test('a fault while it runs stops the loop, says so and turns the controls off', withScreenshots('fault-running', () => [page], async () => {
    const own = await bare('?cart=cartridges/demo.min');
    page = own.page;
    await page.addInitScript(trapping, false);
    await own.go();
    await page.evaluate(() => window.zantivar.ready);
    await page.waitForFunction(() => window.zantivar.state().frames > 5);
    await page.evaluate(() => { window.moduleTraps = true; });
    assert.deepEqual(await messageOf(page), { caption: 'Error', text: 'The emulator stopped: unreachable', detail: '' });
    assert.equal(await page.getByRole('button', { name: 'Reset' }).isDisabled(), true);
    await keepLook(page, 'fault-running');
    await own.context.close();
  }));

  test('a fault on the way to ready settles ready as failed, with the message', withScreenshots('fault-start', () => [page], async () => {
    const own = await bare('?cart=cartridges/demo.min');
    page = own.page;
    await page.addInitScript(trapping, true);
    await own.go();
    const message = await messageOf(page);
    assert.deepEqual([message.caption, message.text], ['Error', 'Unable to start the emulator: unreachable']);
    await page.waitForFunction(() => window.zantivar !== undefined);
    const outcome = await page.evaluate(() => window.zantivar.ready.then(() => 'started', (error) => error.message));
    assert.equal(outcome, 'the core did not start');
    assert.equal(await page.locator('#loading').isVisible(), false);
    await own.context.close();
  }));
});

describe('the rewind ring', () => {
  test('?rewind= takes what the desktop takes, up to an hour', withScreenshots('long-rewind', () => [page], async () => {
    for (const seconds of [61, 3600]) {
      page = await session.newPage(`?paused=1&rewind=${seconds}&cart=cartridges/timers.min`);
      assert.equal((await page.evaluate(() => window.zantivar.play())).rewindSeconds, seconds);
      // Further back than the ten seconds' ring can go.
      const stepped = await page.evaluate(() => { window.zantivar.runFrames(700); return window.zantivar.rewindFrames(650); });
      assert.equal(stepped, 650, `${seconds} s`);
      assert.equal(await page.locator('#message-box').isVisible(), false);
      assert.deepEqual(page.errors, []);
      await page.context().close();
    }
  }));

  test('with less room than the ring needs, the ring is shorter and the page says so', withScreenshots('short-rewind', () => [page], async () => {
    const own = await bare('?rewind=3600&cart=cartridges/timers.min');
    page = own.page;
    // A browser that gives the module no more memory than it starts with, as one out of
    // room refuses to grow it.
    await page.addInitScript(() => {
      WebAssembly.Memory.prototype.grow = () => { throw new RangeError('WebAssembly.Memory.grow(): Maximum memory size exceeded'); };
    });
    await own.go();
    const message = await messageOf(page);
    assert.equal(message.caption, 'Rewind', message.text);
    const match = /^The rewind ring holds ([0-9]+) seconds: the browser gave no room for 3600\.$/.exec(message.text);
    assert.ok(match, message.text);
    await page.getByRole('button', { name: 'OK' }).click();
    await page.evaluate(() => window.zantivar.ready);
    const play = await page.evaluate(() => window.zantivar.play());
    assert.equal(play.rewindSeconds, Number(match[1]));
    assert.ok(play.rewindSeconds > 0 && play.rewindSeconds < 3600);
    await page.waitForFunction(() => window.zantivar.state().frames > 30);
    assert.deepEqual(page.errors, []);
    await own.context.close();
  }));
});

describe('files', () => {
  // Drops bytes under a name onto the page.
  const drop = async (target, name, bytes) => {
    const transfer = await target.evaluateHandle(({ name, bytes }) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name));
      return data;
    }, { name, bytes });
    await target.dispatchEvent('#stage', 'drop', { dataTransfer: transfer });
  };

  test('what is loaded is named with its size; a file longer than the address space says what runs', withScreenshots('file-names', () => [page], async () => {
    page = await session.newPage('?paused=1');
    const cases = [
      ['notes.txt', Buffer.from('Not a cartridge at all.\n'), 'Loaded notes.txt (24 bytes)'],
      ['empty.min', Buffer.alloc(0), 'Loaded empty.min (0 bytes)'],
      ['big.min', Buffer.alloc(5 * 1024 * 1024, 0xff), 'Loaded big.min (5,242,880 bytes; the first 1,048,576 bytes run)'],
    ];
    for (const [name, bytes, text] of cases) {
      await page.evaluate(() => { document.getElementById('status').textContent = ''; });
      await drop(page, name, Array.from(bytes));
      await page.locator('#status', { hasText: text }).waitFor();
    }
    assert.deepEqual(page.errors, []);
  }));

  test('a file the browser cannot read is refused with the desktop\'s message, naming it', withScreenshots('file-refused', () => [page], async () => {
    page = await session.newPage('?paused=1&cart=cartridges/keys.min');
    const before = await page.evaluate(() => window.zantivar.state());
    // A file gone since it was picked: reading it fails.
    const transfer = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(10)], 'gone.min'));
      const file = data.files[0];
      Object.defineProperty(file, 'slice', { value: () => ({ arrayBuffer: () => Promise.reject(new DOMException('gone', 'NotFoundError')) }) });
      Object.defineProperty(data, 'files', { value: [file] });
      return data;
    });
    await page.dispatchEvent('#stage', 'drop', { dataTransfer: transfer });
    assert.deepEqual(await messageOf(page), { caption: 'Error', text: 'Cant open file!', detail: 'gone.min' });
    await keepLook(page, 'cant-open');
    await page.getByRole('button', { name: 'OK' }).click();
    assert.deepEqual(await page.evaluate(() => window.zantivar.state()), before, 'nothing changed');
  }));

  test('the last cartridge opened from a file comes back on a reload; ?cart= goes first', withScreenshots('last-cartridge', () => [page], async () => {
    page = await session.newPage();
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.getByRole('button', { name: 'Open .MIN' }).click()]);
    await chooser.setFiles({ name: 'timers.min', mimeType: 'application/octet-stream', buffer: cartridge('timers') });
    await page.locator('#status', { hasText: 'Loaded timers.min' }).waitFor();
    const crc = await page.evaluate(() => window.zantivar.cartridgeKey());
    await reloadPage(page);
    assert.equal(await page.evaluate(() => window.zantivar.cartridgeKey()), crc, 'the same image after a reload');
    assert.match(await page.locator('#status').textContent(), /^Loaded timers\.min \(/);
    // Screenshots are named after it again.
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Download State' }).click()]);
    assert.equal(download.suggestedFilename(), 'timers.ss1');
    await page.goto(`${session.origin}/index.html?cart=cartridges/keys.min`);
    await page.evaluate(() => window.zantivar.ready);
    assert.notEqual(await page.evaluate(() => window.zantivar.cartridgeKey()), crc, '?cart= wins');
    assert.deepEqual(page.errors, []);
  }));
});

describe('icons, manifest and offline', () => {
  test('the page asks for nothing that is missing, and is installable', withScreenshots('manifest', () => [page], async () => {
    const own = await bare();
    page = own.page;
    const failed = [];
    page.on('response', (response) => { if (response.status() >= 400) failed.push(`${response.status()} ${response.url()}`); });
    page.on('console', (message) => { if (message.type() === 'error') failed.push(message.text()); });
    await own.go();
    await page.evaluate(() => window.zantivar.ready);
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForTimeout(500);
    assert.deepEqual(failed, []);
    const icon = await page.evaluate(() => [...document.querySelectorAll('link[rel="icon"]')].map((l) => l.getAttribute('href')));
    assert.ok(icon.includes('icons/zantivar-64.png'));
    const cdp = await own.context.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    const parsed = JSON.parse(manifest.data);
    assert.equal(parsed.name, 'Zantivar Emulator');
    // The icons are there at the sizes they claim.
    for (const entry of parsed.icons.filter((i) => i.type === 'image/png')) {
      const png = fs.readFileSync(path.join(siteDir, entry.src));
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, entry.sizes, entry.src);
    }
    await own.context.close();
    // A browser profile on disk, as a person's is: Playwright's own contexts are private
    // windows, which no browser installs from.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-profile-'));
    const persistent = await chromium.launchPersistentContext(profile, {
      executablePath: chromiumPath(), headless: true, args: ['--disable-gpu', '--no-first-run', '--disable-quic',
        '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    try {
      const installPage = persistent.pages()[0] || await persistent.newPage();
      await installPage.goto(`${session.origin}/index.html`);
      await installPage.evaluate(() => window.zantivar.ready);
      await installPage.evaluate(() => navigator.serviceWorker.ready);
      const installCdp = await persistent.newCDPSession(installPage);
      const installable = await installCdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installable.installabilityErrors, []);
    } finally {
      await persistent.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }));

  test('after one visit the page, the module and the cartridges load with the network off', withScreenshots('offline', () => [page], async () => {
    const own = await bare('?cart=cartridges/keys.min');
    page = own.page;
    await own.go();
    await page.evaluate(() => window.zantivar.ready);
    await page.evaluate(() => navigator.serviceWorker.ready);
    // The service worker takes the page it was installed from.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    await own.context.setOffline(true);
    for (const query of ['?paused=1&cart=cartridges/keys.min', '?paused=1&cart=cartridges/timers.min', '']) {
      await page.goto(`${session.origin}/index.html${query}`);
      await page.waitForFunction(() => window.zantivar !== undefined);
      const outcome = await page.evaluate(() => window.zantivar.ready.then(() => 'ready', (error) => error.message));
      assert.equal(outcome, 'ready', `offline, ${query || 'the demo'}`);
      assert.equal(await page.locator('#message-box').isVisible(), false, `${query}: no message`);
    }
    // The keys cartridge offline: A darkens its cell.
    await page.goto(`${session.origin}/index.html?paused=1&cart=cartridges/keys.min`);
    await page.evaluate(() => window.zantivar.ready);
    const dot = await page.evaluate(() => { window.zantivar.press('A'); window.zantivar.runFrames(3); return window.zantivar.lcd()[28 * 96 + 4]; });
    assert.equal(dot, 0);
    await keepLook(page, 'offline');
    // And it really is offline: the server is not reached.
    const reached = await page.evaluate(() => fetch('/site-files.json?x=1').then(() => true, () => false));
    assert.equal(reached, false);
    assert.deepEqual(page.errors, []);
    await own.context.close();
  }));
});

describe('scripts/web.sh serve', () => {
  let server;
  let port;
  before(async () => {
    server = spawn('python3', [path.join(root, 'scripts', 'web_serve.py'), '--port', '0', '--directory', siteDir],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    port = await new Promise((resolve, reject) => {
      let out = '';
      server.stdout.on('data', (chunk) => {
        out += chunk;
        const match = /http:\/\/127\.0\.0\.1:([0-9]+)\//.exec(out);
        if (match) resolve(Number(match[1]));
      });
      server.on('exit', (code) => reject(new Error(`the server ended: ${code}`)));
    });
  });
  after(() => { server.kill(); });

  const get = (file, headers = {}) => new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: file, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });

  test('serves the site\'s files, compressed, and nothing else of the build', async () => {
    const served = [
      ['/', 'text/html; charset=utf-8'], ['/index.html?cart=cartridges/keys.min', 'text/html; charset=utf-8'],
      ['/main.js', 'text/javascript; charset=utf-8'], ['/zantivar-core.wasm', 'application/wasm'],
      ['/manifest.webmanifest', 'application/manifest+json'], ['/cartridges/demo.min', 'application/octet-stream'],
      ['/icons/zantivar-192.png', 'image/png'], ['/service-worker.js', 'text/javascript; charset=utf-8'],
    ];
    for (const [file, type] of served) {
      const plain = await get(file);
      assert.equal(plain.status, 200, file);
      assert.equal(plain.headers['content-type'], type, file);
    }
    const wasm = fs.readFileSync(path.join(siteDir, 'zantivar-core.wasm'));
    const gzipped = await get('/zantivar-core.wasm', { 'Accept-Encoding': 'gzip, br' });
    assert.equal(gzipped.headers['content-encoding'], 'gzip');
    assert.ok(gzipped.body.length < wasm.length * 0.7, `${gzipped.body.length} of ${wasm.length} bytes`);
    assert.ok(zlib.gunzipSync(gzipped.body).equals(wasm), 'the same module');
    assert.equal((await get('/zantivar-core.wasm')).headers['content-encoding'], undefined, 'none for a client that takes none');
    for (const file of ['/CMakeCache.txt', '/compile_commands.json', '/build.ninja', '/native/zantivar-headless',
      '/libzantivar_core.a', '/../README.md', '/cartridges/../CMakeCache.txt', '/%2e%2e/README.md', '/ctest.log']) {
      assert.equal((await get(file)).status, 404, file);
    }
  });
});

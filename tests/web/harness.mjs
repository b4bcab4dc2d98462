// SPDX-License-Identifier: MIT
// What the browser tests share: the site served on a free port of 127.0.0.1, the
// system's Chromium driven headless by Playwright, the native headless runner to
// compare with, and screenshots kept when a test fails.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..');

// The site (the web build) and the host's headless runner; both can be named.
export const siteDir = path.resolve(process.env.ZANTIVAR_SITE || path.join(root, 'build-web'));
export const headless = path.resolve(process.env.ZANTIVAR_HEADLESS || path.join(siteDir, 'native', 'zantivar-headless'));
export const cartridgeDir = path.join(siteDir, 'cartridges');
// Failed tests leave their screenshots here.
export const failureDir = path.resolve(process.env.ZANTIVAR_WEB_FAILURES || path.join(siteDir, 'test-failures'));

const Types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves siteDir (or another site's folder) on 127.0.0.1 at a port the system picks;
// resolves to the server and its address. Only files under that folder are served.
export function serveSite(folder = siteDir) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    let file = path.normalize(path.join(folder, decodeURIComponent(url.pathname)));
    if (file !== folder && !file.startsWith(folder + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    if (fs.existsSync(file) && fs.statSync(file).isDirectory()) file = path.join(file, 'index.html');
    fs.readFile(file, (error, data) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        'Content-Type': Types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(data);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

// The system's Chromium: $CHROMIUM, or chromium on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no chromium on PATH; set CHROMIUM');
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-quic', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// One server and one browser for a test file; each test opens pages of its own.
export async function openSession() {
  const { server, origin } = await serveSite();
  const browser = await launchBrowser();
  return {
    origin,
    browser,
    // A page of its own context (fresh storage; options for the context, such as a phone's
    // viewport and touch), loaded and started; errors the page throws are collected in
    // page.errors.
    async newPage(query = '', contextOptions = {}) {
      const context = await browser.newContext(contextOptions);
      const page = await context.newPage();
      page.errors = [];
      page.on('pageerror', (error) => page.errors.push(error.message));
      await page.goto(`${origin}/index.html${query}`);
      await page.waitForFunction(() => window.zantivar !== undefined);
      await page.evaluate(() => window.zantivar.ready);
      return page;
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Reloads a page and waits for it to start again.
export async function reloadPage(page) {
  await page.reload();
  await page.waitForFunction(() => window.zantivar !== undefined);
  await page.evaluate(() => window.zantivar.ready);
}

// Keeps a screenshot of the page in test-looks/ beside the failures folder, for a person
// to look at.
export async function keepLook(page, name) {
  const dir = path.join(failureDir, '..', 'test-looks');
  fs.mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: path.join(dir, `${name}.png`) });
}

// Runs body(t); when it fails, keeps a screenshot of every page it names in pages().
export function withScreenshots(name, pages, body) {
  return async (t) => {
    try {
      await body(t);
    } catch (error) {
      fs.mkdirSync(failureDir, { recursive: true });
      const safe = name.replace(/[^A-Za-z0-9_-]+/g, '_');
      let i = 0;
      for (const page of pages()) {
        if (!page || page.isClosed()) continue;
        const file = path.join(failureDir, `${safe}-${i++}.png`);
        try {
          await page.screenshot({ path: file });
          console.error(`screenshot kept: ${file}`);
        } catch (shotError) {
          console.error(`no screenshot of ${name}: ${shotError.message}`);
        }
      }
      throw error;
    }
  };
}

export function cartridge(name) {
  return fs.readFileSync(path.join(cartridgeDir, `${name}.min`));
}

// Runs the native headless runner on the image and returns its state dump and its
// --lcd picture (RGB bytes).
export function nativeRun(imagePath, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zantivar-web-'));
  try {
    const state = path.join(dir, 'state.json');
    const lcd = path.join(dir, 'lcd.png');
    execFileSync(headless, [imagePath, ...args, '--state', state, '--lcd', lcd], { stdio: ['ignore', 'ignore', 'inherit'] });
    return { state: JSON.parse(fs.readFileSync(state, 'utf8')), lcd: readPng(fs.readFileSync(lcd)) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The native runner's frames a second over an unpaced run of frames frames.
export function nativeSpeed(imagePath, frames) {
  const out = execFileSync(headless, [imagePath, '--frames', String(frames), '--speed'], { encoding: 'utf8' });
  const match = /frames per second: ([0-9.]+)/.exec(out);
  if (!match) throw new Error(`no speed in: ${out}`);
  return Number(match[1]);
}

// An 8-bit RGB PNG of unfiltered rows, as the headless runner writes them: { width,
// height, rgb }.
export function readPng(bytes) {
  if (bytes.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let width = 0;
  let height = 0;
  const data = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.subarray(at + 4, at + 8).toString('latin1');
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error('not an 8-bit RGB PNG without interlace');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const row = y * (width * 3 + 1);
    if (raw[row] !== 0) throw new Error(`row ${y} has filter ${raw[row]}`);
    raw.copy(rgb, y * width * 3, row + 1, row + 1 + width * 3);
  }
  return { width, height, rgb };
}

// Turns the hex strings of a state dump into byte arrays.
export function hexBytes(hex) {
  return Buffer.from(hex, 'hex');
}

// Where two byte arrays first differ, as a short text; null when they are equal.
export function firstDifference(actual, expected) {
  const a = Buffer.from(actual);
  const e = Buffer.from(expected);
  if (a.equals(e)) return null;
  const n = Math.min(a.length, e.length);
  let i = 0;
  while (i < n && a[i] === e[i]) ++i;
  if (i === n) return `lengths ${a.length} and ${e.length}`;
  return `byte ${i}: ${a[i]} against ${e[i]}`;
}

// Asserts that two state dumps are the same, naming the first member and byte that
// differ rather than printing both dumps whole.
export function assertSameState(actual, expected, what) {
  const keys = new Set([...Object.keys(actual), ...Object.keys(expected)]);
  for (const key of keys) {
    const a = actual[key];
    const e = expected[key];
    if (typeof a === 'string' && typeof e === 'string') {
      const difference = firstDifference(hexBytes(a), hexBytes(e));
      if (difference !== null) assert.fail(`${what}: ${key} differs at ${difference}`);
    } else {
      assert.deepEqual(a, e, `${what}: ${key}`);
    }
  }
}

// Clicks the button named name and saves the file the page offers into dir: { name, path }.
export async function downloadFrom(page, buttonName, dir) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: buttonName }).click()]);
  const where = path.join(dir, `${Date.now()}-${file.suggestedFilename()}`);
  await file.saveAs(where);
  return { name: file.suggestedFilename(), path: where };
}

// Waits for the page's message box, checks its text and dismisses it with OK.
export async function expectMessage(page, text) {
  const box = page.locator('#message-box');
  await box.waitFor({ state: 'visible' });
  assert.equal(await page.locator('#message-text').textContent(), text);
  await page.getByRole('button', { name: 'OK' }).click();
  await box.waitFor({ state: 'hidden' });
}

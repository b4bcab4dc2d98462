// SPDX-License-Identifier: MIT
// Unpaced speed of one or more builds of the page against the native runner on the demo,
// longer than the speed test's and with sites side by side: each round runs the native
// runner once and then each page, and the best round of each is reported. Run by hand,
// after scripts/web.sh build:
//
//     node tests/web/measure_speed.mjs [--frames N] [--rounds N] [--native PROGRAM] [SITE[@QUERY]]...
//
// SITE is a site's folder (build-web/ when none is named), QUERY the page's options
// (rewind=0 when none is given: the native runner keeps no rewind ring); PROGRAM the
// native zantivar-headless (ZANTIVAR_HEADLESS, as for the tests, when not named).
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { headless, launchBrowser, serveSite, siteDir } from './harness.mjs';

const args = process.argv.slice(2);
let frames = 20000;
let rounds = 5;
let native = headless;
const sites = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--frames') frames = Number(args[++i]);
  else if (args[i] === '--rounds') rounds = Number(args[++i]);
  else if (args[i] === '--native') native = path.resolve(args[++i]);
  else sites.push(args[i]);
}
if (sites.length === 0) sites.push(siteDir);

const browser = await launchBrowser();
const pages = [];
for (const site of sites) {
  const [folder, query] = site.split('@');
  const { server, origin } = await serveSite(path.resolve(folder));
  const page = await (await browser.newContext()).newPage();
  await page.goto(`${origin}/index.html?paused=1&cart=cartridges/demo.min&${query || 'rewind=0'}`);
  await page.evaluate(() => window.zantivar.ready);
  pages.push({ site, page, server, best: 0 });
}
const pageSpeed = (page) => page.evaluate((count) => {
  const start = performance.now();
  window.zantivar.runFrames(count);
  return count / ((performance.now() - start) / 1000);
}, frames);
// The browser compiles the module's hot code again once it has run a while.
for (const p of pages) await pageSpeed(p.page);
const demo = path.join(path.resolve(sites[0].split('@')[0]), 'cartridges', 'demo.min');
let nativeBest = 0;
for (let round = 0; round < rounds; ++round) {
  const out = execFileSync(native, [demo, '--frames', String(frames), '--speed'], { encoding: 'utf8' });
  nativeBest = Math.max(nativeBest, Number(/frames per second: ([0-9.]+)/.exec(out)[1]));
  for (const p of pages) p.best = Math.max(p.best, await pageSpeed(p.page));
}
console.log(`native (${native}): ${nativeBest.toFixed(0)} frames a second`);
for (const p of pages) {
  console.log(`${p.site}: ${p.best.toFixed(0)} frames a second, ${(p.best / nativeBest).toFixed(3)} of native`);
}
await browser.close();
for (const p of pages) p.server.close();

// SPDX-License-Identifier: MIT
// Where the page's main thread spends its time: Chromium's sampling profiler (through the
// DevTools protocol) over the demo, each function's own share of the samples. Run by hand
// on a site whose module keeps its function names (linked with --profiling-funcs; see
// docs/performance.md):
//
//     node tests/web/profile_page.mjs SITE [normal | big | lcd | unpaced] [QUERY]
//
// "unpaced" runs 60,000 frames at once through the test hook (QUERY, such as rewind=0,
// is added to the page's options); the sizes profile five seconds at 60 frames a second.
import path from 'node:path';

import { launchBrowser, serveSite } from './harness.mjs';

const [site, mode = 'unpaced', query = ''] = process.argv.slice(2);
if (!site) {
  console.error('usage: node tests/web/profile_page.mjs SITE [normal | big | lcd | unpaced] [QUERY]');
  process.exit(2);
}
const { server, origin } = await serveSite(path.resolve(site));
const browser = await launchBrowser();
const page = await (await browser.newContext({ viewport: { width: 1280, height: 720 } })).newPage();
await page.goto(`${origin}/index.html?cart=cartridges/demo.min${query ? `&${query}` : ''}`);
await page.evaluate(() => window.zantivar.ready);
if (mode !== 'unpaced') await page.selectOption('#size', mode);
await page.waitForTimeout(1000);
const cdp = await page.context().newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
await cdp.send('Profiler.start');
if (mode === 'unpaced') {
  await page.evaluate(() => {
    window.zantivar.pause();
    window.zantivar.runFrames(60000);
  });
} else {
  await page.waitForTimeout(5000);
}
const { profile } = await cdp.send('Profiler.stop');
const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
const own = new Map();
for (const id of profile.samples) {
  const frame = nodes.get(id).callFrame;
  const name = frame.functionName || frame.url || '(anonymous)';
  own.set(name, (own.get(name) || 0) + 1);
}
for (const [name, count] of [...own].sort((a, b) => b[1] - a[1]).slice(0, 15)) {
  console.log(`${(100 * count / profile.samples.length).toFixed(1)}%  ${name}`);
}
await browser.close();
server.close();

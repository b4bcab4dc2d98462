// SPDX-License-Identifier: MIT
// What the page costs the machine: the CPU time of all of Chromium's processes (the
// browser, its renderer, GPU and utility processes: every process below this one) over
// ten seconds, for the demo running at 60 frames a second at each size, for the page
// paused, and for an empty page; and the frames the demo ran meanwhile. Run by hand, after
// scripts/web.sh build:
//
//     node tests/web/measure_cost.mjs [SECONDS] [--rounds N] [--site DIR]...
//
// With --site (the site's folder, build-web/ when none is named; one or more) and
// --rounds, each site in turn gets a browser of its own and is measured, round after
// round, so that whatever else the machine does weighs on every site alike; the medians
// of the rounds close the report.
import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser, serveSite, siteDir } from './harness.mjs';

const args = process.argv.slice(2);
let seconds = 10;
let rounds = 1;
const sites = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--rounds') rounds = Math.max(1, Number(args[++i]) || 1);
  else if (args[i] === '--site') sites.push(path.resolve(args[++i]));
  else seconds = Number(args[i]) || seconds;
}
if (sites.length === 0) sites.push(siteDir);
const ticksPerSecond = 100;  // USER_HZ on Linux

// The processes below pid, by walking /proc.
function descendants(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      // Gone meanwhile.
    }
  }
  const below = [];
  for (const [pid, info] of parents) {
    for (let up = info.parent; up > 1 && parents.has(up); up = parents.get(up).parent) {
      if (up === root) {
        below.push({ pid, ticks: info.ticks });
        break;
      }
    }
  }
  return below;
}

// CPU seconds of Chromium's processes while work runs for the given seconds. A process
// that ends meanwhile is left out of both ends.
async function measure(wait) {
  const start = new Map(descendants(process.pid).map((p) => [p.pid, p.ticks]));
  const startAt = performance.now();
  await wait();
  const wall = (performance.now() - startAt) / 1000;
  let ticks = 0;
  for (const p of descendants(process.pid)) ticks += p.ticks - (start.get(p.pid) || 0);
  return { cpu: ticks / ticksPerSecond, wall };
}

// Every site's share of a core for each thing measured, one figure a round.
const shares = new Map();
const report = (site, name, { cpu, wall }, extra = '') => {
  const key = `${site}\n${name}`;
  if (!shares.has(key)) shares.set(key, []);
  shares.get(key).push(100 * cpu / wall);
  const label = sites.length > 1 ? `${site}: ${name}` : name;
  console.log(`${label}: ${cpu.toFixed(2)} CPU s in ${wall.toFixed(1)} s = ${(100 * cpu / wall).toFixed(1)}% of a core${extra}`);
};

async function measureSite(site) {
  const { server, origin } = await serveSite(site);
  const browser = await launchBrowser();
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
  const page = await context.newPage();

  await page.goto('about:blank');
  await page.waitForTimeout(2000);
  report(site, 'empty page', await measure(() => page.waitForTimeout(seconds * 1000)));

  await page.goto(`${origin}/index.html?cart=cartridges/demo.min`);
  await page.evaluate(() => window.zantivar.ready);
  await page.waitForTimeout(2000);
  for (const size of ['normal', 'big', 'lcd']) {
    await page.selectOption('#size', size);
    await page.waitForTimeout(1000);
    let frames = 0;
    const running = await measure(async () => {
      const before = await page.evaluate(() => window.zantivar.state().frames);
      await page.waitForTimeout(seconds * 1000);
      frames = (await page.evaluate(() => window.zantivar.state().frames)) - before;
    });
    report(site, `the demo running, ${size}`, running, `, ${(frames / running.wall).toFixed(1)} frames a second`);
  }

  await page.evaluate(() => window.zantivar.pause());
  await page.waitForTimeout(1000);
  report(site, 'the demo paused', await measure(() => page.waitForTimeout(seconds * 1000)));

  await browser.close();
  await new Promise((resolve) => server.close(resolve));
}

for (let round = 0; round < rounds; ++round) {
  for (const site of sites) await measureSite(site);
}
if (rounds > 1) {
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  for (const [key, values] of shares) {
    const [site, name] = key.split('\n');
    console.log(`median of ${values.length}, ${site}: ${name}: ${median(values).toFixed(1)}% of a core (${values.map((v) => v.toFixed(1)).join(' ')})`);
  }
}

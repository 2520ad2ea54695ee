// The memory a 1 GiB archive takes to save with one picture replaced, in
// headless Chromium (the single-file build from file://). Not a test: it
// prints the figures, after checking the saved archive against `fcview
// replace` of the same edit.
//   cd web && node ../tools/bench/web_edit_save_bench.mjs
// Memory is the resident size of the browser's processes (read from /proc
// every 50 ms while the page replaces, saves and the download is written):
// the tab (its renderer) and all of them together.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../../tests/web/browser.mjs';
import { fcview, makeFixtures, ROOT } from '../../tests/web/fixtures.mjs';
import { ready } from '../../tests/web/helpers.mjs';

const work = join(ROOT, 'build/web/test-work/bench-edit');
const fx = await makeFixtures(join(work, 'fixtures'));
const members = join(work, 'members');
rmSync(members, { recursive: true, force: true });
mkdirSync(members, { recursive: true });
writeFileSync(join(members, 'BIG.DAT'), '');
truncateSync(join(members, 'BIG.DAT'), 1024 * 1048576); // sparse: no disk is spent on its zeros
copyFileSync(join(fx.pics, 'p8.ipf'), join(members, 'P8.IPF'));
const archive = join(work, 'big.vfs');
rmSync(archive, { force: true });
fcview('pack', members, archive);

// The browser's processes: the one started with this profile and every descendant.
function processesOf(profile) {
  const all = readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const cmd = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0) * 1024;
      return { pid, ppid: stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1], cmd, rss };
    } catch {
      return null;
    }
  }).filter(Boolean);
  const ours = new Set(all.filter((p) => p.cmd.includes(profile) && !p.cmd.includes('--type=')).map((p) => p.pid));
  for (let grew = true; grew; ) {
    grew = false;
    for (const p of all) if (!ours.has(p.pid) && ours.has(p.ppid)) grew = ours.add(p.pid);
  }
  return all.filter((p) => ours.has(p.pid));
}

const browser = await launch({ offline: true });
const profile = browser.profile;
const peak = { tab: 0, all: 0, each: {} };
const sampler = setInterval(() => {
  const list = processesOf(profile);
  peak.tab = Math.max(peak.tab, ...list.filter((p) => p.cmd.includes('--type=renderer')).map((p) => p.rss), 0);
  peak.all = Math.max(peak.all, list.reduce((sum, p) => sum + p.rss, 0));
  for (const p of list) {
    const type = /--type=([\w-]+)/.exec(p.cmd)?.[1] ?? 'browser';
    const utility = /--utility-sub-type=([\w.]+)/.exec(p.cmd)?.[1];
    const key = utility ? `${type}:${utility}` : type;
    peak.each[key] = Math.max(peak.each[key] ?? 0, p.rss);
  }
}, 50);
const page = browser.page;
try {
  await ready(page, pathToFileURL(join(ROOT, 'build/web/fc-viewer.html')).href);
  const started = Date.now();
  await page.setInputFiles('#file-input', archive);
  await page.waitForSelector('#list tbody tr[data-index="1"]');
  await page.click('#list tr[data-index="1"]');
  await page.setInputFiles('#replace-input', join(fx.png, 'd8.png'));
  await page.waitForFunction(() => !document.getElementById('save-archive').disabled);
  const [download] = await Promise.all([page.waitForEvent('download', { timeout: 300000 }), page.click('#save-archive')]);
  const saved = await download.path();
  const seconds = (Date.now() - started) / 1000;
  const encoded = join(work, 'new.ipf');
  const expected = join(work, 'expected.vfs');
  rmSync(expected, { force: true });
  fcview('encode', join(fx.png, 'd8.png'), encoded);
  fcview('replace', archive, expected, `P8.IPF=${encoded}`);
  execFileSync('cmp', [saved, expected]);
  const mib = (n) => (n / 1048576).toFixed(0);
  console.log(`1 GiB archive (${statSync(archive).size} bytes), one picture replaced and saved in ${seconds.toFixed(1)} s, ` +
    `equal to fcview replace; peak resident memory: the tab ${mib(peak.tab)} MiB, the whole browser ${mib(peak.all)} MiB ` +
    `(${Object.entries(peak.each).map(([k, v]) => `${k} ${mib(v)}`).join(', ')})`);
} finally {
  clearInterval(sampler);
  await browser.close();
  if (existsSync(archive)) rmSync(work, { recursive: true, force: true });
}

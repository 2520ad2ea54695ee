// Large archives in headless Chromium (the single-file build from file://,
// network off). Not a test: it prints the figures.
//   node tools/bench/web_large_bench.mjs [GIB] [PICTURES] [MEMBERS]   (after web/build.sh)
// FC_BENCH_PAGE names another single-file build to measure (an older one, say).
// 1. A VFS of GIB GiB (default 1: 64 members of 16 MiB, pictures among
//    them): time from handing the file to the page until its list shows.
// 2. A VFS of MEMBERS pictures (default 2000): the grid scrolled from top to
//    bottom a screen at a time, each screen's thumbnails waited for, and the
//    tab's memory sampled all along: the highest figure.
// 3. A VFS of MEMBERS members (default 65,535, the format's limit; one in
//    ten a picture, the others text and data): time until its list shows,
//    how long keys take to answer, and the grid scrolled through as in 2,
//    the tab's memory sampled all along, from the moment the file is handed over.
// 4. The archive of 1. saved whole as a ZIP of every member: time and the
//    tab's memory at most while it is written.
// The tab's memory is what a task manager shows for it: the resident memory
// (Rss) of the renderer process that serves the page, which runs the page's
// dedicated workers too (it is the renderer with threads named
// DedicatedWorker: the page starts its decoding workers as it loads). Beside
// it, for reference: that process's private memory (Private_Clean and
// Private_Dirty: its Rss without the browser's code and data shared with
// other processes), and every renderer's Rss summed (Chromium keeps a renderer
// for its own WebUI and a spare one beside the page's, which are not the tab).
// The renderers together, two ways. As a task manager shows them: each
// process's private memory (Windows' "private working set", Chrome's own
// task manager's footprint), summed. And what they hold between them in
// memory: each resident page counted once however many of them map it (the
// browser's code is mapped into every renderer, and summing their Rss counts
// it once for each). Pages are told apart by their physical frame
// (/proc/PID/pagemap, which shows frames to root only); without them, the
// renderers' Pss summed (each shared page split among the processes that map
// it) stands in.
// Only the browsers this script started count.
import { closeSync, existsSync, mkdirSync, openSync, readFileSync, readSync, readdirSync, statSync, writeFileSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../../tests/web/browser.mjs';
import { fcview, makeManyArchive, ROOT } from '../../tests/web/fixtures.mjs';
import { encodePng } from '../../web/src/export/png.js';
import { ready } from '../../tests/web/helpers.mjs';

const gib = Number(process.argv[2] || 1);
const members = Number(process.argv[3] || 2000);
const memberCount = Number(process.argv[4] || 65535);
const work = join(ROOT, 'build/web/test-work/bench-large');
const url = pathToFileURL(process.env.FC_BENCH_PAGE || join(ROOT, 'build/web/fc-viewer.html')).href;
mkdirSync(work, { recursive: true });

// Processes descended from this script: the browsers it launched and theirs.
function ownProcesses() {
  const parent = new Map();
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      // The command's name, in brackets, may hold spaces: the parent's id follows its end.
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(pid, stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      // The process ended between the listing and the read.
    }
  }
  const mine = (pid) => {
    for (let at = pid; at && at !== '0'; at = parent.get(at)) if (at === String(process.pid)) return true;
    return false;
  };
  return [...parent.keys()].filter((pid) => pid !== String(process.pid) && mine(pid));
}

// A renderer process's memory in kB: { rss, private, pss }; null once it ended.
function processMemory(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    let own = 0;
    for (const field of rollup.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+)/gm)) own += Number(field[1]);
    const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(rollup)?.[1] ?? 0);
    return { rss: field('Rss'), private: own, pss: field('Pss') };
  } catch {
    return null;
  }
}

// Adds the physical frames of the process's resident pages to `frames`;
// false when they cannot be read (not root: every frame reads as 0).
const PageEntries = 65536;
const entries = Buffer.alloc(PageEntries * 8);
function addResidentFrames(pid, frames) {
  let fd;
  try {
    const smaps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
    let seen = 0;
    let zero = 0;
    let range = null;
    for (const line of smaps.split('\n')) {
      const head = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
      if (head) range = head;
      const rss = /^Rss:\s+(\d+)/.exec(line);
      if (!range || !rss || rss[1] === '0') continue;
      const first = parseInt(range[1], 16) / 4096;
      const pages = parseInt(range[2], 16) / 4096 - first;
      for (let done = 0; done < pages; done += PageEntries) {
        const n = Math.min(pages - done, PageEntries);
        readSync(fd, entries, 0, n * 8, (first + done) * 8);
        for (let i = 0; i < n; i++) {
          const high = entries.readUInt32LE(i * 8 + 4);
          if ((high & 0x80000000) === 0) continue; // not resident
          const frame = (high & 0x7fffff) * 2 ** 32 + entries.readUInt32LE(i * 8);
          seen++;
          if (frame === 0) zero++;
          frames.add(frame);
        }
      }
    }
    return seen === 0 || zero < seen;
  } catch {
    return true; // the process ended: it holds nothing now
  } finally {
    if (fd !== undefined) closeSync(fd);
  }
}

// The renderers' memory together in kB: their resident pages, each counted once.
function togetherMemory(measured) {
  const frames = new Set();
  for (const r of measured) {
    if (!addResidentFrames(r.pid, frames)) return measured.reduce((sum, m) => sum + m.memory.pss, 0);
  }
  return frames.size * 4;
}

// Whether the process runs a dedicated worker: a thread of that name.
function runsWorkers(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).some((tid) => {
      try {
        return readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').startsWith('DedicatedWorker');
      } catch {
        return false;
      }
    });
  } catch {
    return false;
  }
}

// The page's renderers found so far: once found, a renderer stays the
// page's (a worker restarting leaves it without one for a moment); those of
// a closed browser have ended and are no longer measured.
const pageRenderers = new Set();

// The memory in MB: { tab, private } of the page's renderer (the largest
// renderer until the page's workers have started), { all } the Rss of every
// renderer summed, { privateAll } their private memory summed, { together }
// what the renderers hold between them.
function tabMemory() {
  const renderers = ownProcesses().filter((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
    } catch {
      return false;
    }
  });
  for (const pid of renderers) if (!pageRenderers.has(pid) && runsWorkers(pid)) pageRenderers.add(pid);
  const measured = renderers.map((pid) => ({ pid, memory: processMemory(pid) })).filter((r) => r.memory);
  const pages = measured.filter((r) => pageRenderers.has(r.pid));
  const largest = measured.reduce((best, r) => (!best || r.memory.rss > best.memory.rss ? r : best), null);
  const page = pages.length > 0 ? pages.reduce((sum, r) => ({ rss: sum.rss + r.memory.rss, private: sum.private + r.memory.private }), { rss: 0, private: 0 })
    : largest?.memory ?? { rss: 0, private: 0 };
  const all = measured.reduce((sum, r) => sum + r.memory.rss, 0);
  const privateAll = measured.reduce((sum, r) => sum + r.memory.private, 0);
  return { tab: Math.round(page.rss / 1024), private: Math.round(page.private / 1024), all: Math.round(all / 1024),
    privateAll: Math.round(privateAll / 1024), together: Math.round(togetherMemory(measured) / 1024) };
}

const higher = (a, b) => Object.fromEntries(['tab', 'private', 'all', 'privateAll', 'together'].map((k) => [k, Math.max(a[k], b[k])]));
const mb = (m) => `${m.tab} MB${m.at === undefined ? '' : ` (reached ${m.at.toFixed(0)} s in)`} (its private ${m.private} MB; ` +
  `the renderers together: ${m.privateAll} MB private, as a task manager shows them; ${m.together} MB resident, each page once; ` +
  `their Rss summed ${m.all} MB)`;

// The tab's memory every 250 ms until stop(): the highest figures, and when
// (seconds after the start) the tab's was reached.
function sampler() {
  const started = Date.now();
  let peak = { ...tabMemory(), at: 0 };
  const take = () => {
    const now = tabMemory();
    if (process.env.FC_BENCH_TRACE) console.error(`${((Date.now() - started) / 1000).toFixed(1)} s: ${mb(now)}`);
    peak = { ...higher(peak, now), at: now.tab > peak.tab ? (Date.now() - started) / 1000 : peak.at };
  };
  let running = true;
  const sampling = (async () => {
    while (running) {
      take();
      await new Promise((r) => setTimeout(r, 250));
    }
  })();
  return {
    async stop() {
      running = false;
      await sampling;
      take();
      return peak;
    },
  };
}

// FC_BENCH_SCREENS stops scrolling after that many screens (a quick look).
const screenLimit = Number(process.env.FC_BENCH_SCREENS || Infinity);
// With FC_BENCH_TRACE, where a part has got to.
const phase = (name) => {
  if (process.env.FC_BENCH_TRACE) console.error(`-- ${name}`);
};

// GIB GiB of members: 16 MiB blocks of varied bytes, and the bench pictures.
function makeHugeArchive() {
  const archive = join(work, `huge-${gib}.vfs`);
  if (existsSync(archive)) return archive;
  const dir = join(work, `huge-${gib}`);
  mkdirSync(dir, { recursive: true });
  const block = Buffer.alloc(16 << 20);
  for (let i = 0; i < block.length; i++) block[i] = (i * 2654435761) >>> 24;
  const count = Math.round((gib * 1024) / 16);
  for (let i = 0; i < count; i++) {
    const fd = openSync(join(dir, `D${String(i).padStart(4, '0')}.DAT`), 'w');
    block[0] = i & 0xff;
    writeSync(fd, block);
    closeSync(fd);
  }
  fcview('pack', dir, archive);
  return archive;
}

async function listingTime(archive) {
  const browser = await launch({ offline: true });
  try {
    await ready(browser.page, url);
    const started = Date.now();
    await browser.page.setInputFiles('#file-input', archive);
    await browser.page.waitForSelector('#list tbody tr', { timeout: 60000 });
    const ms = Date.now() - started;
    // Only the rows in view are made: the list tells how many it holds.
    const rows = Number(await browser.page.getAttribute('#list', 'aria-rowcount')) - 1;
    return { ms, rows, memory: tabMemory() };
  } finally {
    await browser.close();
  }
}

async function scrolledThumbnails(archive, page = null) {
  const browser = page ? null : await launch({ offline: true });
  page ??= browser.page;
  try {
    const base = tabMemory();
    const watch = sampler();
    const started = Date.now();
    if (browser) {
      await ready(page, url);
      await page.setInputFiles('#file-input', archive);
    }
    await page.waitForSelector('.cell[data-thumb=done]', { timeout: 60000 });
    for (let screens = 0; screens < screenLimit; screens++) {
      // Every cell now in view has its thumbnail, then one screen further.
      // Only the cells still waiting are measured: a rectangle for every
      // cell five times a second would be garbage of the benchmark's own
      // in the page's heap.
      await page.waitForFunction(() => {
        const grid = document.getElementById('grid');
        const box = grid.getBoundingClientRect();
        return [...grid.querySelectorAll('.cell:not([data-thumb])')].every((cell) => {
          const r = cell.getBoundingClientRect();
          return r.bottom < box.top || r.top > window.innerHeight || cell.dataset.thumb !== undefined;
        });
      }, null, { timeout: 60000, polling: 200 });
      const atEnd = await page.evaluate(() => {
        const grid = document.getElementById('grid');
        const pane = [grid, grid.parentElement].find((e) => e.scrollHeight > e.clientHeight + 1) ?? grid;
        const before = pane.scrollTop;
        pane.scrollTop += pane.clientHeight;
        return pane.scrollTop === before;
      });
      if (atEnd) break;
    }
    const done = await page.evaluate(() => globalThis.fcViewer.thumbnails());
    return { ms: Date.now() - started, done, base, peak: await watch.stop() };
  } finally {
    await browser?.close();
  }
}

// MEMBERS members: every tenth a 64x48 IPF picture, the others short texts
// and data, as a game's archive mixes them.
async function makeMembersArchive() {
  const archive = join(work, `members-${memberCount}.vfs`);
  if (existsSync(archive)) return archive;
  const dir = join(work, `members-${memberCount}`);
  mkdirSync(dir, { recursive: true });
  const indices = new Uint8Array(64 * 48).map((_, i) => (i * 7 + (i >> 6) * 3) & 255);
  const palette = new Uint32Array(256).map((_, i) => 0xff000000 | (i * 0x010307));
  writeFileSync(join(work, 'member.png'), await encodePng({ width: 64, height: 48, depth: 8, palette, indices }));
  fcview('encode', join(work, 'member.png'), join(work, 'member.ipf'));
  const picture = readFileSync(join(work, 'member.ipf'));
  for (let i = 0; i < memberCount; i++) {
    const name = `M${String(i).padStart(5, '0')}`;
    if (i % 10 === 0) writeFileSync(join(dir, `${name}.IPF`), picture);
    else if (i % 2) writeFileSync(join(dir, `${name}.TXT`), `member ${i}\r\n`.repeat(1 + (i % 7)));
    else writeFileSync(join(dir, `${name}.DAT`), Buffer.alloc(64 + (i % 200), i & 255));
  }
  fcview('pack', dir, archive);
  return archive;
}

// The time from a key's press until the frame after the page answered it.
function keyLatency(page, key) {
  return page.evaluate((k) => new Promise((resolve) => {
    const t0 = performance.now();
    document.getElementById('list').dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true }));
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0)));
  }), key);
}

async function membersArchive(archive) {
  const browser = await launch({ offline: true });
  const page = browser.page;
  try {
    await ready(page, url);
    const watch = sampler();
    const started = Date.now();
    await page.setInputFiles('#file-input', archive);
    await page.waitForSelector('#list tbody tr', { timeout: 120000 });
    const listMs = Date.now() - started;
    const listMemory = tabMemory();
    phase('listed');
    // Three rounds from the moment the list shows, while the members' heads
    // are still being looked at; the slowest answer of each key. Enter opens
    // the first member (a picture) and Backspace goes back to the list.
    const keys = {};
    for (let round = 0; round < 3; round++) {
      for (const key of ['ArrowDown', 'PageDown', 'End', 'PageUp', 'Home', 'Enter', 'Backspace']) {
        keys[key] = Math.max(keys[key] ?? 0, await keyLatency(page, key));
        if (key === 'Enter') await page.waitForSelector('body[data-mode=picture]', { timeout: 20000 });
        if (key === 'Backspace') await page.waitForSelector('body[data-mode=grid]', { timeout: 20000 });
      }
    }
    phase('keys answered');
    await page.fill('#filter', '*.IPF');
    const filterMs = await page.evaluate(() => new Promise((resolve) => {
      const t0 = performance.now();
      const box = document.getElementById('filter');
      box.value = '*5.IPF';
      box.dispatchEvent(new Event('input'));
      requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0)));
    }));
    await page.fill('#filter', '');
    phase('filtered');
    const scrolled = await scrolledThumbnails(archive, page);
    return { listMs, listMemory, keys, filterMs, scrolled, peak: await watch.stop() };
  } finally {
    await browser.close();
  }
}

async function wholeArchiveZip(archive) {
  const browser = await launch({ offline: true });
  const page = browser.page;
  try {
    await ready(page, url);
    await page.setInputFiles('#file-input', archive);
    await page.waitForSelector('#list tbody tr', { timeout: 60000 });
    const base = tabMemory();
    const watch = sampler();
    const started = Date.now();
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 600000 }), page.click('#save-members')]);
    const bytes = statSync(await download.path()).size;
    return { ms: Date.now() - started, bytes, base, peak: await watch.stop() };
  } finally {
    await browser.close();
  }
}

// FC_BENCH_PARTS (say "members" or "huge,zip") runs only those parts;
// FC_BENCH_TRACE=1 prints every memory sample.
const parts = (process.env.FC_BENCH_PARTS || 'huge,pictures,members,zip').split(',');
const huge = parts.includes('huge') || parts.includes('zip') ? makeHugeArchive() : null;
if (parts.includes('huge')) {
  const listed = await listingTime(huge);
  console.log(`${gib} GiB VFS: ${listed.rows} members listed ${listed.ms} ms after it was handed to the page; the tab then held ${mb(listed.memory)}`);
}
if (parts.includes('pictures')) {
  const many = await makeManyArchive(work, members);
  const scrolled = await scrolledThumbnails(many);
  console.log(`${members}-picture VFS scrolled through: ${scrolled.done} thumbnails in ${(scrolled.ms / 1000).toFixed(1)} s; ` +
    `the tab held ${mb(scrolled.base)} before, at most ${mb(scrolled.peak)} while scrolling`);
}
if (parts.includes('members')) {
  const mixed = await membersArchive(await makeMembersArchive());
  console.log(`${memberCount}-member VFS: listed ${mixed.listMs} ms after it was handed to the page, the tab then held ${mb(mixed.listMemory)}; ` +
    `keys answered in ${Object.entries(mixed.keys).map(([k, ms]) => `${k} ${ms.toFixed(0)} ms`).join(', ')}; the filter in ${mixed.filterMs.toFixed(0)} ms; ` +
    `scrolled through: ${mixed.scrolled.done} thumbnails in ${(mixed.scrolled.ms / 1000).toFixed(1)} s, the tab at most ${mb(mixed.scrolled.peak)} while scrolling, ` +
    `at most ${mb(mixed.peak)} from opening to the end`);
}
if (parts.includes('zip')) {
  const zipped = await wholeArchiveZip(huge);
  console.log(`${gib} GiB VFS saved whole as a ZIP of every member: ${(zipped.bytes / 1048576).toFixed(0)} MiB in ${(zipped.ms / 1000).toFixed(1)} s; ` +
    `the tab held ${mb(zipped.base)} before, at most ${mb(zipped.peak)} while writing`);
}

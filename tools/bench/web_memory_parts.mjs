// Where the tab's memory goes while an archive of 65,535 members is listed
// and its grid paged through: Chromium's own accounts of the page's renderer
// (its memory-infra dumps, every 2 s), by allocator: the page's JavaScript
// heap (v8/main, its young generation apart), the DOM's and layout's
// collected heap (blink_gc/main), malloc, the compositor's tiles (cc) and
// shared memory, and the buffers of partition_alloc. Not a test; a
// diagnosis beside web_large_bench.mjs, which made the archive.
//   node tools/bench/web_memory_parts.mjs [SCREENS]   (after web/build.sh and web_large_bench.mjs)
// FC_BENCH_SERIES=1 prints every dump, else the highest figure of each.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { launch } from '../../tests/web/browser.mjs';

const ROOT = new URL('../..', import.meta.url).pathname;
const url = pathToFileURL(join(ROOT, 'build/web/fc-viewer.html')).href;
const archive = join(ROOT, 'build/web/test-work/bench-large/members-65535.vfs');
const screens = Number(process.argv[2] ?? 100);
const PARTS = ['blink_gc/main', 'v8/main', 'v8/main/heap/new_space', 'v8/workers', 'malloc', 'cc', 'shared_memory', 'partition_alloc'];
if (!existsSync(archive)) {
  console.error(`${archive} is missing: FC_BENCH_PARTS=members node tools/bench/web_large_bench.mjs makes it`);
  process.exit(2);
}

const browser = await launch({ offline: true });
const page = browser.page;
const cdp = await page.context().newCDPSession(page);
await page.goto(url);
await page.waitForTimeout(1500);
const events = [];
cdp.on('Tracing.dataCollected', (e) => events.push(...e.value.filter((v) => v.ph === 'v')));
await cdp.send('Tracing.start', {
  traceConfig: {
    includedCategories: ['disabled-by-default-memory-infra'],
    memoryDumpConfig: { triggers: [{ mode: 'detailed', periodic_interval_ms: 2000 }] },
  },
  transferMode: 'ReportEvents',
});
await page.setInputFiles('#file-input', archive);
await page.waitForSelector('#list tbody tr', { timeout: 120000 });
await page.waitForTimeout(3000);
for (let i = 0; i < screens; i++) {
  await page.evaluate(() => {
    const grid = document.getElementById('grid');
    const pane = [grid, grid.parentElement].find((e) => e.scrollHeight > e.clientHeight + 1) ?? grid;
    pane.scrollTop += pane.clientHeight;
  });
  await page.waitForTimeout(300);
}
const ended = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
await cdp.send('Tracing.end');
await ended;
await browser.close();

// Each dump's figures for each process; the page's renderer is the one whose
// dump has an account for workers.
const dumps = new Map();
for (const e of events) {
  const processes = dumps.get(e.id) ?? new Map();
  dumps.set(e.id, processes);
  const figures = processes.get(e.pid) ?? {};
  processes.set(e.pid, figures);
  const footprint = e.args?.dumps?.process_totals?.private_footprint_bytes;
  if (footprint) figures.footprint = parseInt(footprint, 16);
  for (const [name, a] of Object.entries(e.args?.dumps?.allocators ?? {})) figures[name] = parseInt(a.attrs?.size?.value ?? '0', 16);
}
const mb = (bytes) => ((bytes ?? 0) / 1e6).toFixed(1);
const highest = { footprint: 0 };
for (const [id, processes] of dumps) {
  for (const figures of processes.values()) {
    if (!figures['v8/workers']) continue;
    for (const part of ['footprint', ...PARTS]) highest[part] = Math.max(highest[part] ?? 0, figures[part] ?? 0);
    if (process.env.FC_BENCH_SERIES) console.log(`${id}: footprint ${mb(figures.footprint)} MB; ${PARTS.map((p) => `${p} ${mb(figures[p])}`).join(', ')}`);
  }
}
console.log(`the page's renderer over ${screens} screens: private footprint at most ${mb(highest.footprint)} MB; ` +
  `highest: ${PARTS.map((p) => `${p} ${mb(highest[p])}`).join(', ')} (MB)`);

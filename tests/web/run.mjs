// Runs the browser tests in each engine: node tests/web/run.mjs [NAME-SUBSTRING...]
// FC_WEB_ENGINES=chromium,firefox,webkit (the default) picks the engines;
// every list below runs in each. The single-file build opened from file://
// with the network off is what every page test drives; one more test serves
// the site folder over a local HTTP server. Where the engine's driver records
// requests, only the page's own file, blob: and data: URLs (and the local
// server for the site) may appear.
// A test's options: engines (the only engines it runs in; skipped in the
// others), viewport {width, height}, isMobile and hasTouch (emulated in
// Chromium; Firefox and WebKit give the size only), locale, own (the test
// launches its browser itself, from context.launch).
// A step a driver cannot perform makes the test "skip" in that engine, by name.
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { makeFixtures, makeManyArchive, ROOT } from './fixtures.mjs';
import { LOGS, WORK, check, openFiles, ready, serveFolder, shown, idle } from './helpers.mjs';
import { TESTS } from './page_tests.mjs';
import { SCREEN_TESTS } from './screen_tests.mjs';
import { PREVIEW_TESTS } from './preview_tests.mjs';
import { PWA_TESTS } from './pwa_tests.mjs';
import { EDIT_TESTS } from './edit_tests.mjs';

const BUILD = join(ROOT, 'build/web');
const SINGLE = join(BUILD, 'fc-viewer.html');
const HOSTILE = process.env.FC_HOSTILE_DIR || join(BUILD, 'hostile');
const ENGINES = ['chromium', 'firefox', 'webkit'];

// requests is null where the engine's driver cannot record them (said once per engine).
function onlyLocal(requests, allowed) {
  if (!requests) return;
  const strays = requests.filter((u) => !allowed.some((a) => u.startsWith(a)));
  check(strays.length === 0, `requests left the page: ${strays.slice(0, 5).join(' ')}`);
}

// The site folder from a static server: loads, decodes in its workers, asks for nothing else.
async function siteFolder({ fx, launch }) {
  const { origin, stop } = await serveFolder(join(BUILD, 'site'));
  const browser = await launch();
  try {
    await ready(browser.page, origin);
    await openFiles(browser.page, join(ROOT, 'samples/pictures.vfs'));
    await browser.page.waitForSelector('.cell[data-thumb=done]');
    await idle(browser.page);
    await openFiles(browser.page, join(fx.pics, 'd24.mcg'));
    await shown(browser.page, 'd24.mcg');
    onlyLocal(browser.requests, [origin, 'blob:http://127.0.0.1', 'data:']);
    const problems = await browser.problems();
    check(problems.length === 0, problems.join('; '));
  } finally {
    await browser.close();
    await stop();
  }
}

// Every list of tests; each runs in every engine.
const LISTS = [TESTS, SCREEN_TESTS, PREVIEW_TESTS, [['site folder from a static server', siteFolder, { own: true }]], PWA_TESTS, EDIT_TESTS];

// A test still running after this long has hung (the slowest take under a
// minute on a loaded machine): it fails, its browsers are closed, and the
// run goes on. A hang is tried once more, and said, since a driver that
// stops answering or loses an answer (seen in WebKit's) is not the page's
// fault; a hang both times fails the test.
const HANG_MS = Number(process.env.FC_WEB_HANG_SECONDS || 180) * 1000;

function within(promise, ms, what) {
  let timer;
  const hung = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(Object.assign(new Error(`${what} did not end within ${ms / 1000} s`), { hung: true })), ms);
  });
  return Promise.race([promise, hung]).finally(() => clearTimeout(timer));
}

// One try of one test in one engine: 'ok', 'fail', 'hung' or 'skip', and what to print after the name.
async function tryOne(engine, context, test, options) {
  const browsers = [];
  const launch = async (o) => {
    const browser = await engine.launch(o);
    browsers.push(browser);
    return browser;
  };
  let browser = null;
  const run = async () => {
    if (options.own) {
      await test({ ...context, launch: (o) => launch({ ...options, ...o }) });
      return;
    }
    browser = await launch({ ...options, offline: true });
    await test({ ...context, page: browser.page });
    onlyLocal(browser.requests?.filter((u) => !browser.blocked.has(u)), [context.url, 'blob:', 'data:']);
    // The policy's own refusals are what the policy test provokes.
    const problems = (await browser.problems()).filter((p) => !(options.provokesPolicy && /Content.Security.Policy/i.test(p)));
    check(problems.length === 0, problems.join('; '));
  };
  try {
    await within(run(), HANG_MS, 'the test');
    return ['ok', ''];
  } catch (error) {
    if (error.skipped) return ['skip', error.skipped];
    if (browser && !error.hung) {
      const shot = join(LOGS, `failed-${context.name.replace(/\W+/g, '-')}.png`);
      await within(browser.page.screenshot({ path: shot }), 30000, 'the screenshot').catch(() => {});
    }
    return [error.hung ? 'hung' : 'fail', error.message.split('\n')[0] || error.name];
  } finally {
    for (const b of browsers) await within(b.close(), 30000, 'closing the browser').catch(() => {});
  }
}

async function runOne(engine, context, test, options) {
  const first = await tryOne(engine, context, test, options);
  if (first[0] !== 'hung') return first;
  console.log(`# ${engine.name}: ${context.name}: ${first[1]}; tried again`);
  const second = await tryOne(engine, context, test, options);
  return second[0] === 'hung' ? ['fail', second[1]] : second;
}

async function runEngine(engineName, context, filters) {
  const engine = await import(`./engines/${engineName}.mjs`);
  const counts = { ok: 0, fail: 0, skip: 0 };
  const started = Date.now();
  for (const part of engine.notChecked) console.log(`# ${engineName}: not checked in this engine: ${part}`);
  for (const [name, test, options = {}] of LISTS.flat()) {
    if (filters.length && !filters.some((f) => name.includes(f))) continue;
    const t0 = Date.now();
    const [result, detail] = options.engines && !options.engines.includes(engineName)
      ? ['skip', `runs only in ${options.engines.join(', ')}`]
      : await runOne(engine, { ...context, name }, test, options);
    counts[result]++;
    const time = `${((Date.now() - t0) / 1000).toFixed(1)} s`;
    console.log(result === 'ok' ? `ok   ${engineName}: ${name} (${time})` : `${result.toUpperCase()} ${engineName}: ${name}: ${detail}`);
  }
  await engine.finish().catch(() => {});
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  console.log(`web-${engineName}: ${counts.ok} passed, ${counts.fail} failed, ${counts.skip} skipped (${seconds} s)`);
  return counts;
}

async function main() {
  const filters = process.argv.slice(2);
  const engines = (process.env.FC_WEB_ENGINES || ENGINES.join(',')).split(',').filter(Boolean);
  const unknown = engines.filter((e) => !ENGINES.includes(e));
  check(unknown.length === 0, `unknown engine ${unknown.join(', ')} in FC_WEB_ENGINES (known: ${ENGINES.join(', ')})`);
  mkdirSync(LOGS, { recursive: true });
  mkdirSync(WORK, { recursive: true });
  check(existsSync(SINGLE), `${SINGLE} is missing: run web/build.sh`);
  check(existsSync(join(HOSTILE, 'manifest.tsv')), `${HOSTILE}/manifest.tsv is missing: run tests/web/run.sh`);
  const fx = await makeFixtures(join(WORK, 'fixtures'));
  const many = await makeManyArchive(join(WORK, 'fixtures'), 200);
  const context = { url: pathToFileURL(SINGLE).href, fx, many, hostile: HOSTILE };
  const total = { ok: 0, fail: 0, skip: 0 };
  const started = Date.now();
  for (const engine of engines) {
    const counts = await runEngine(engine, context, filters);
    for (const key of Object.keys(total)) total[key] += counts[key];
  }
  console.log(`browser tests took ${((Date.now() - started) / 1000).toFixed(1)} s in ${engines.join(', ')}`);
  console.log(`web: ${total.ok} passed, ${total.fail} failed, ${total.skip} skipped`);
  process.exit(total.fail === 0 ? 0 : 1);
}

// A promise a test left behind that fails later is said, not fatal to the run.
process.on('unhandledRejection', (error) => console.log(`# left behind by a test: ${error?.message ?? error}`));

main().catch((error) => {
  console.log(`FAIL setting up: ${error.message}`);
  console.log('web: 0 passed, 1 failed, 0 skipped');
  process.exit(1);
});

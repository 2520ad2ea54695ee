// The site folder as an installed app, in Chromium over a local server:
// offline after the first visit, a new build replacing the offline copy,
// and the app installed through the DevTools protocol opening the files a
// file manager hands to it.
import { createHash } from 'node:crypto';
import { appendFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { CHROMIUM, launch } from './browser.mjs';
import { ROOT } from './fixtures.mjs';
import { readPng } from './png_read.mjs';
import { WORK, canvasPixels, check, equalBytes, listNames, oraclePng, ready, serveFolder, shown, openFiles } from './helpers.mjs';
import { addServiceWorker } from '../../web/pwa/site.mjs';

const { chromium } = createRequire(new URL('../../web/package.json', import.meta.url))('playwright-core');
const SUNSET = join(ROOT, 'samples/sunset.ipf');

// Playwright's waitForFunction takes a returned promise as a yes: asynchronous questions are polled here.
async function until(page, question, arg, what, tries = 150) {
  for (let i = 0; i < tries; i++, await new Promise((resolve) => setTimeout(resolve, 100))) {
    if (await page.evaluate(question, arg)) return true;
  }
  if (what) throw new Error(`timed out waiting until ${what}`);
  return false;
}

// The waiting build takes over at a visit that starts when no page of the
// old one is left. Chromium may still count the page just left when the next
// visit starts (the unload is not always through): that visit is then the
// old build's own, and a later one, as a user's next visit, takes over.
async function visitUntilReplaced(page, origin, next) {
  for (let visit = 1; visit <= 4; visit++) {
    await page.goto('about:blank');
    await new Promise((resolve) => setTimeout(resolve, 200 * visit));
    await ready(page, origin);
    if (await until(page, async (v) => (await caches.keys()).every((n) => n.endsWith(v)), next, null, 30)) return;
  }
  throw new Error('the new build did not replace the old one in four visits');
}

// The build a site folder's worker names, as its file on disk says.
const workerVersion = (dir) => /const VERSION = "([0-9a-f]+)"/.exec(readFileSync(join(dir, 'sw.js'), 'utf8'))[1];

// The offline copy holds exactly the folder's files as they are on disk (the
// worker's own file aside; the folder's address is its index.html), byte for byte.
async function holdsTheFolder(page, origin, dir) {
  const files = readdirSync(dir, { recursive: true }).filter((f) => f !== 'sw.js' && statSync(join(dir, f)).isFile());
  const want = Object.fromEntries([['./', 'index.html'], ...files.map((f) => [f, f])].map(([url, file]) =>
    [new URL(url, origin).href, createHash('sha256').update(readFileSync(join(dir, file))).digest('hex')]));
  const held = await page.evaluate(async () => {
    const cache = await caches.open((await caches.keys())[0]);
    const hex = (b) => [...new Uint8Array(b)].map((x) => x.toString(16).padStart(2, '0')).join('');
    return Object.fromEntries(await Promise.all((await cache.keys()).map(async (r) =>
      [r.url, hex(await crypto.subtle.digest('SHA-256', await (await cache.match(r)).arrayBuffer()))])));
  });
  check(JSON.stringify(Object.keys(held).sort()) === JSON.stringify(Object.keys(want).sort()), `cached ${Object.keys(held).sort()}, the folder has ${Object.keys(want).sort()}`);
  const differ = Object.keys(want).filter((u) => held[u] !== want[u]);
  check(differ.length === 0, `cached bytes differ from the folder's: ${differ.join(' ')}`);
}

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).map((n) => n.split(' ').pop()).sort());

async function showsSunset(page) {
  await shown(page, 'sunset.ipf');
  equalBytes(await canvasPixels(page), oraclePng(SUNSET).rgba, 'sunset.ipf on the canvas');
}

// The first visit keeps exactly the site's files under the build's hash; a
// new build waits while a page of the old one is open, then replaces the
// copy; with the server gone the page reloads and decodes. The single file
// stays a plain page.
async function offlineAndUpdated() {
  check(!/rel="manifest"|manifest-src/.test(readFileSync(join(ROOT, 'build/web/fc-viewer.html'), 'utf8')), 'the single file names a manifest');
  const dir = join(WORK, 'site-copy');
  rmSync(dir, { recursive: true, force: true });
  cpSync(join(ROOT, 'build/web/site'), dir, { recursive: true });
  const host = await serveFolder(dir);
  const browser = await launch();
  const { page } = browser;
  try {
    await ready(page, host.origin);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
    const old = workerVersion(dir);
    check(JSON.stringify(await cacheNames(page)) === JSON.stringify([old]), `caches ${await cacheNames(page)}, the worker's build ${old}`);
    await holdsTheFolder(page, host.origin, dir);

    appendFileSync(join(dir, 'style.css'), '\n/* the next build */\n');
    const next = addServiceWorker(dir).version;
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await until(page, async () => (await navigator.serviceWorker.getRegistration()).waiting !== null, null, 'the new build waits');
    check(JSON.stringify(await cacheNames(page)) === JSON.stringify([old, next].sort()), `while the old page is open: ${await cacheNames(page)}`);
    await visitUntilReplaced(page, host.origin, next);
    await holdsTheFolder(page, host.origin, dir);

    await host.stop();
    await browser.context.setOffline(true);
    await page.reload();
    await page.waitForSelector('body[data-ready=true]', { timeout: 15000 });
    await openFiles(page, SUNSET);
    await showsSunset(page);
    const strays = browser.requests.filter((u) => !/^(blob:|data:|about:)/.test(u) && !u.startsWith(host.origin));
    check(strays.length === 0, `requests left the site: ${strays.slice(0, 5)}`);
    check(browser.problems.length === 0, browser.problems.join('; '));
  } finally {
    await browser.close();
    await host.stop();
  }
}

// The PWA commands answer only on Playwright's own pipe; the app window they
// open is in the default context, reached through a second connection on a
// DevTools port. The install writes a desktop entry and file types under
// HOME: a temporary one.
async function launchForInstall() {
  const home = mkdtempSync(join(tmpdir(), 'fc-web-app-'));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') };
  const probe = createServer();
  const port = await new Promise((resolve) => probe.listen(0, '127.0.0.1', () => resolve(probe.address().port)));
  await new Promise((resolve) => probe.close(resolve));
  const args = ['--no-sandbox', '--disable-gpu', `--remote-debugging-port=${port}`];
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, env, args });
  const viewer = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const close = async () => {
    await viewer.close();
    await browser.close();
    rmSync(home, { recursive: true, force: true });
  };
  return { context: viewer.contexts()[0], pwa: await browser.newBrowserCDPSession(), home, close };
}

// The manifest as Chromium reads it, its icons, the handlers registered on
// install, and files launched into the app opened by the page.
async function installedAppOpensFiles({ fx }) {
  const host = await serveFolder(join(ROOT, 'build/web/site'));
  const app = await launchForInstall();
  try {
    const page = await app.context.newPage();
    await ready(page, host.origin);
    const cdp = await app.context.newCDPSession(page);
    const { errors, manifest } = await cdp.send('Page.getAppManifest');
    check(errors.length === 0, `manifest errors: ${JSON.stringify(errors)}`);
    check((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors.length === 0, 'not installable');
    for (const icon of manifest.icons) {
      const { width, height } = readPng(new Uint8Array(await (await fetch(icon.url)).arrayBuffer()));
      check(`${width}x${height}` === icon.sizes, `${icon.url} is ${width}x${height}, the manifest says ${icon.sizes}`);
    }
    const id = manifest.id;
    await app.pwa.send('PWA.install', { manifestId: id, installUrlOrBundleUrl: host.origin });
    const { fileHandlers } = await app.pwa.send('PWA.getOsAppState', { manifestId: id });
    check(fileHandlers.every((h) => h.action === host.origin), `handler actions ${fileHandlers.map((h) => h.action)}`);
    const extensions = fileHandlers.flatMap((h) => h.accepts.flatMap((a) => a.fileExtensions)).sort().join(' ');
    check(extensions === '.clm .ipf .ipq .mcg .vfs', `handled: ${extensions}`);
    const mime = join(app.home, 'data/mime/packages');
    const types = readdirSync(mime).map((f) => readFileSync(join(mime, f), 'utf8')).join('');
    check(['clm', 'ipf', 'ipq', 'mcg', 'vfs'].every((e) => types.includes(`"*.${e}"`)), 'the desktop was not given the file types');

    const twoListed = async (opened) => {
      await opened.waitForFunction(() => document.querySelectorAll('#list tbody tr').length === 2);
      check((await listNames(opened)).join() === 'd24.mcg,sunset.ipf', `listed ${await listNames(opened)}`);
    };
    for (const [files, expect] of [[[SUNSET], showsSunset], [[join(fx.pics, 'd24.mcg'), SUNSET], twoListed]]) {
      const [opened] = await Promise.all([app.context.waitForEvent('page'), app.pwa.send('PWA.launchFilesInApp', { manifestId: id, files })]);
      await opened.waitForSelector('body[data-ready=true]', { timeout: 15000 });
      await expect(opened);
    }
  } finally {
    await app.close();
    await host.stop();
  }
}

export const PWA_TESTS = [
  ['installed site: offline after the first visit, replaced by a new build', offlineAndUpdated, { own: true, engines: ['chromium'] }],
  ['installed site: file handlers and launched files', installedAppOpensFiles, { own: true, engines: ['chromium'] }],
];

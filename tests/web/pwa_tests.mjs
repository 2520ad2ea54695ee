// The site folder as an installed app, in Chromium over a local server:
// offline after the first visit, a new build replacing the offline copy,
// and the app installed (through the DevTools protocol, as a user's
// "Install" would) opening files handed to it as the file manager does.
import { appendFileSync, cpSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join } from 'node:path';
import { createRequire } from 'node:module';
import { CHROMIUM, launch } from './browser.mjs';
import { ROOT } from './fixtures.mjs';
import { readPng } from './png_read.mjs';
import { WORK, canvasPixels, check, equalBytes, listNames, oraclePng, ready, shown, openFiles } from './helpers.mjs';
import { addServiceWorker, cacheList } from '../../web/pwa/site.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const SITE = join(ROOT, 'build/web/site');
const SUNSET = join(ROOT, 'samples/sunset.ipf');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// A static server that can be stopped, connections and all, to be offline for sure.
async function hostSite(dir) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://x').pathname.replace(/\.\./g, '');
    try {
      const body = await readFile(join(dir, path.endsWith('/') ? path + 'index.html' : path));
      response.writeHead(200, { 'content-type': TYPES[extname(path) || '.html'] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const stop = () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
  return { origin: `http://127.0.0.1:${server.address().port}/`, stop };
}

// Playwright's waitForFunction takes a returned promise as a true value: an
// asynchronous question is asked again until it says yes.
async function until(page, question, arg, what) {
  for (let i = 0; i < 150; i++) {
    if (await page.evaluate(question, arg)) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`timed out waiting until ${what}`);
}

async function controlled(page) {
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 15000 });
}

// {cache name: [paths relative to the origin]} of the page's origin.
async function cachesOf(page) {
  return page.evaluate(async () => {
    const out = {};
    for (const name of await caches.keys()) {
      out[name] = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.slice(1) || './').sort();
    }
    return out;
  });
}

async function showsSunset(page) {
  await shown(page, 'sunset.ipf');
  equalBytes(await canvasPixels(page), oraclePng(SUNSET).rgba, 'sunset.ipf on the canvas');
}

// First visit fills one cache of exactly the site's files; with the server
// gone the page reloads and decodes. The single file stays a plain page.
async function offlineAfterFirstVisit() {
  const single = readFileSync(join(ROOT, 'build/web/fc-viewer.html'), 'utf8');
  check(!/rel="manifest"|manifest-src/.test(single), 'the single file names a web app manifest');
  const host = await hostSite(SITE);
  const browser = await launch();
  try {
    const { page } = browser;
    await ready(page, host.origin);
    await controlled(page);
    const { version, files } = cacheList(SITE);
    const held = Object.entries(await cachesOf(page));
    check(held.length === 1 && held[0][0].endsWith(` ${version}`), `caches ${held.map(([n]) => n)}, build ${version}`);
    check(JSON.stringify(held[0][1]) === JSON.stringify([...files].sort()), `cached ${held[0][1]}`);
    await host.stop();
    await browser.context.setOffline(true);
    await page.reload();
    await page.waitForSelector('body[data-ready=true]', { timeout: 15000 });
    await openFiles(page, SUNSET);
    await showsSunset(page);
    const strays = browser.requests.filter((u) => !/^(blob:|data:)/.test(u) && !u.startsWith(host.origin));
    check(strays.length === 0, `requests left the site: ${strays.slice(0, 5)}`);
    check(browser.problems.length === 0, browser.problems.join('; '));
  } finally {
    await browser.close();
    await host.stop();
  }
}

// A new build's worker waits while a page of the old one is open, then
// takes over with its own cache and drops the old one.
async function newBuildReplacesCopy() {
  const dir = join(WORK, 'site-update');
  rmSync(dir, { recursive: true, force: true });
  cpSync(SITE, dir, { recursive: true });
  const host = await hostSite(dir);
  const browser = await launch();
  try {
    const { page } = browser;
    await ready(page, host.origin);
    await controlled(page);
    const old = cacheList(dir).version;
    appendFileSync(join(dir, 'style.css'), '\n/* the next build */\n');
    const next = addServiceWorker(dir).version;
    await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await until(page, async () => (await navigator.serviceWorker.getRegistration()).waiting !== null, null, 'the new worker waits');
    const during = Object.keys(await cachesOf(page)).map((n) => n.split(' ').pop()).sort();
    check(JSON.stringify(during) === JSON.stringify([old, next].sort()), `while the old page is open: ${during}`);
    await page.goto('about:blank');
    await ready(page, host.origin);
    await until(page, async (v) => (await caches.keys()).every((n) => n.endsWith(v)), next, 'only the new cache is left');
    const css = await page.evaluate(async () => (await caches.match('style.css')).text());
    check(css.includes('the next build'), 'the new cache holds the old style.css');
    check(browser.problems.length === 0, browser.problems.join('; '));
  } finally {
    await browser.close();
    await host.stop();
  }
}

// The browser-wide PWA commands answer only on Playwright's own pipe; the
// app window they open is in the browser's default context, which Playwright
// reaches through a second connection on a DevTools port. HOME and the XDG
// folders are a temporary folder: the install writes a desktop entry and the
// file types there.
async function launchForInstall() {
  const home = mkdtempSync(join(tmpdir(), 'fc-web-app-'));
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config') };
  const port = await new Promise((resolve) => {
    const probe = createServer().listen(0, '127.0.0.1', () => {
      const { port: free } = probe.address();
      probe.close(() => resolve(free));
    });
  });
  const browser = await chromium.launch({
    executablePath: CHROMIUM, headless: true, env, args: ['--no-sandbox', '--disable-gpu', `--remote-debugging-port=${port}`],
  });
  const pwa = await browser.newBrowserCDPSession();
  const viewer = await chromium.connectOverCDP(`http://127.0.0.1:${port}`);
  const close = async () => {
    await viewer.close();
    await browser.close();
    rmSync(home, { recursive: true, force: true });
  };
  return { context: viewer.contexts()[0], pwa, home, close };
}

// The manifest as Chromium reads it; installed, its file handlers registered
// with the system; files launched into it are opened by the page.
async function installedAppOpensFiles({ fx }) {
  const host = await hostSite(SITE);
  const app = await launchForInstall();
  try {
    const page = await app.context.newPage();
    await ready(page, host.origin);
    const cdp = await app.context.newCDPSession(page);
    const { errors, manifest } = await cdp.send('Page.getAppManifest');
    check(errors.length === 0, `manifest errors: ${JSON.stringify(errors)}`);
    check((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors.length === 0, 'not installable');
    for (const icon of manifest.icons) {
      const bytes = new Uint8Array(await (await fetch(icon.url)).arrayBuffer());
      const { width, height } = readPng(bytes);
      check(`${width}x${height}` === icon.sizes, `${icon.url} is ${width}x${height}, the manifest says ${icon.sizes}`);
    }
    await app.pwa.send('PWA.install', { manifestId: manifest.id, installUrlOrBundleUrl: host.origin });
    const { fileHandlers } = await app.pwa.send('PWA.getOsAppState', { manifestId: manifest.id });
    check(fileHandlers.every((h) => h.action === host.origin), `handler actions ${fileHandlers.map((h) => h.action)}`);
    const extensions = fileHandlers.flatMap((h) => h.accepts.flatMap((a) => a.fileExtensions)).sort().join(' ');
    check(extensions === '.clm .ipf .ipq .mcg .vfs', `handled: ${extensions}`);
    const types = readdirSync(join(app.home, 'data', 'mime', 'packages')).map((f) => readFileSync(join(app.home, 'data', 'mime', 'packages', f), 'utf8')).join('');
    check(['clm', 'ipf', 'ipq', 'mcg', 'vfs'].every((e) => types.includes(`"*.${e}"`)), 'the system was not given the file types');

    const launches = [
      [[SUNSET], async (opened) => showsSunset(opened)],
      [[join(fx.pics, 'd24.mcg'), SUNSET], async (opened) => {
        await opened.waitForFunction(() => document.querySelectorAll('#list tbody tr').length === 2);
        check((await listNames(opened)).join() === 'd24.mcg,sunset.ipf', `listed ${await listNames(opened)}`);
      }],
    ];
    for (const [files, expect] of launches) {
      const [opened] = await Promise.all([app.context.waitForEvent('page'), app.pwa.send('PWA.launchFilesInApp', { manifestId: manifest.id, files })]);
      await opened.waitForSelector('body[data-ready=true]', { timeout: 15000 });
      await expect(opened);
    }
  } finally {
    await app.close();
    await host.stop();
  }
}

export const PWA_TESTS = [
  ['installed site: offline after the first visit', offlineAfterFirstVisit, { own: true }],
  ['installed site: a new build replaces the offline copy', newBuildReplacesCopy, { own: true }],
  ['installed site: file handlers and launched files', installedAppOpensFiles, { own: true }],
];

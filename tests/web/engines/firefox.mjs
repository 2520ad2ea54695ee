// Debian's Firefox ESR through puppeteer-core over WebDriver BiDi. One
// Firefox per language for the whole run (starting one takes seconds); each
// test gets a fresh browser context of its own with its own download folder.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { evaluatedSteps, folderDownloads, shotPath, unsupported } from './common.mjs';

const require = createRequire(new URL('../../../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

export const FIREFOX = process.env.FC_FIREFOX || '/usr/bin/firefox-esr';
export const name = 'firefox';
export const notChecked = [];

const browsers = new Map();

// Puppeteer relaxes Firefox's file:// origin rule; the test sees what users see.
function start(locale) {
  if (!browsers.has(locale)) {
    browsers.set(locale, puppeteer.launch({
      browser: 'firefox',
      executablePath: FIREFOX,
      headless: true,
      extraPrefsFirefox: { 'security.fileuri.strict_origin_policy': true, 'intl.accept_languages': locale },
    }));
  }
  return browsers.get(locale);
}

export async function launch({ offline = false, locale = 'en-US', viewport = { width: 1280, height: 800 } } = {}) {
  const browser = await start(locale);
  const folder = mkdtempSync(join(tmpdir(), 'fc-web-firefox-'));
  const saved = folderDownloads(join(folder, 'downloads'));
  const context = await browser.createBrowserContext({ downloadBehavior: { policy: 'allow', downloadPath: saved.folder } });
  const p = await context.newPage();
  // BiDi sets the size; touch and mobile are not emulated in Firefox.
  await p.setViewport(viewport);
  if (offline) await p.setOfflineMode(true);
  const requests = [];
  const blocked = new Set();
  const problems = [];
  p.on('request', (r) => requests.push(r.url()));
  p.on('requestfailed', (r) => {
    if (/csp|CONTENT_BLOCKED/i.test(r.failure()?.errorText ?? '')) blocked.add(r.url());
  });
  p.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  p.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  const evaluate = (fn, arg) => p.evaluate(fn, arg);
  const page = {
    goto: (url) => p.goto(url),
    reload: () => p.reload(),
    url: async () => p.url(),
    waitForSelector: (selector, { state = 'visible', ...o } = {}) => p.waitForSelector(selector, { [state]: true, ...o }),
    waitForFunction: (fn, arg, o = {}) => p.waitForFunction(fn, { polling: 20, ...o }, arg),
    evaluate,
    $eval: (selector, fn) => p.$eval(selector, fn),
    $$eval: (selector, fn) => p.$$eval(selector, fn),
    // puppeteer's fill('') leaves the text: emptied and typed as in the other engines.
    ...evaluatedSteps(evaluate, (selector, text) => p.type(selector, text)),
    selectOption: (selector, value) => p.select(selector, value),
    click: (selector) => p.click(selector),
    dblclick: (selector) => p.click(selector, { count: 2 }),
    once: (event, handler) => p.once(event, handler),
    // Dialogs as Playwright gives them; a file chooser through puppeteer's own wait.
    async waitForEvent(event, { timeout = 30000 } = {}) {
      if (event === 'filechooser') {
        const chooser = await p.waitForFileChooser({ timeout });
        return { setFiles: (files) => chooser.accept([files].flat()) };
      }
      if (event !== 'dialog') throw new Error(`no ${event} event in the Firefox driver`);
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no dialog within ${timeout} ms`)), timeout);
        p.once('dialog', (dialog) => {
          clearTimeout(timer);
          resolve(dialog);
        });
      });
    },
    // As Playwright: asking the page first returns at once (the page may stay open).
    async close(o = {}) {
      const closing = p.close(o);
      if (o.runBeforeUnload) closing.catch(() => {});
      else await closing;
    },
    tap: (selector) => p.tap(selector),
    focus: (selector) => p.focus(selector),
    keyboard: { press: (key) => p.keyboard.press(key) },
    // Firefox's BiDi input.setFiles refuses a folder (its windowglobal input
    // module reads each path as one file): that refusal alone is a skip.
    async setInputFiles(selector, paths) {
      await (await p.$(selector)).uploadFile(...[paths].flat()).catch((e) => {
        if (/NS_ERROR_FILE_IS_DIRECTORY/.test(e.message)) throw unsupported('Firefox\'s BiDi input.setFiles refuses a folder (NS_ERROR_FILE_IS_DIRECTORY)');
        throw e;
      });
    },
    drop: async () => {
      throw unsupported('WebDriver BiDi carries no files in a drag (input.performActions moves the pointer only)');
    },
    screenshot: ({ path }) => p.screenshot({ path: shotPath(path, name) }),
    addInitScript: (fn) => p.evaluateOnNewDocument(fn),
    downloads: async () => saved.count(),
    download: (click) => saved.next(click),
  };
  return {
    page,
    requests,
    blocked,
    problems: async () => problems,
    async close() {
      // A page that asked before unloading is closed without asking again first.
      await p.close({ runBeforeUnload: false }).catch(() => {});
      await context.close();
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

export async function finish() {
  for (const browser of browsers.values()) await (await browser).close();
  browsers.clear();
}

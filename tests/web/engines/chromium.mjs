// Chromium through playwright-core (browser.mjs): the page steps the tests
// use, passed through; every request and console error recorded.
import { readFileSync } from 'node:fs';
import { launch as launchChromium } from '../browser.mjs';
import { shotPath } from './common.mjs';

export const name = 'chromium';
export const notChecked = [];

export async function launch(options = {}) {
  const browser = await launchChromium(options);
  const p = browser.page;
  let downloads = 0;
  p.on('download', () => downloads++);
  const page = {
    goto: (url) => p.goto(url),
    reload: () => p.reload(),
    url: async () => p.url(),
    waitForSelector: (selector, o) => p.waitForSelector(selector, o),
    waitForFunction: (fn, arg, o) => p.waitForFunction(fn, arg, o),
    evaluate: (fn, arg) => p.evaluate(fn, arg),
    $eval: (selector, fn) => p.$eval(selector, fn),
    $$eval: (selector, fn) => p.$$eval(selector, fn),
    textContent: (selector) => p.textContent(selector),
    getAttribute: (selector, attribute) => p.getAttribute(selector, attribute),
    fill: (selector, text) => p.fill(selector, text),
    selectOption: (selector, value) => p.selectOption(selector, value),
    click: (selector) => p.click(selector),
    dblclick: (selector) => p.dblclick(selector),
    isDisabled: (selector) => p.isDisabled(selector),
    once: (event, handler) => p.once(event, handler),
    waitForEvent: (event, o) => p.waitForEvent(event, o),
    close: (o) => p.close(o),
    tap: (selector) => p.tap(selector),
    focus: (selector) => p.focus(selector),
    keyboard: { press: (key) => p.keyboard.press(key) },
    setInputFiles: (selector, paths) => p.setInputFiles(selector, paths),
    screenshot: ({ path }) => p.screenshot({ path: shotPath(path, name) }),
    locator: (selector) => p.locator(selector),
    addInitScript: (fn) => p.addInitScript(fn),
    // Chromium's own protocol, for input the other drivers have no call for (touch points).
    context: () => ({ newCDPSession: () => p.context().newCDPSession(p) }),
    // Files or folders from disk dropped on the element's centre, as a file
    // manager's drag arrives (Chromium's DevTools protocol, Input.dispatchDragEvent).
    async drop(selector, paths) {
      const cdp = await p.context().newCDPSession(p);
      const { x, y } = await p.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      const data = { items: [], files: [paths].flat(), dragOperationsMask: 1 };
      for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, x, y, data });
      await cdp.detach();
    },
    downloads: async () => downloads,
    async download(click) {
      const [file] = await Promise.all([p.waitForEvent('download', { timeout: 30000 }), click()]);
      return { name: file.suggestedFilename(), bytes: new Uint8Array(readFileSync(await file.path())) };
    },
  };
  return {
    page,
    requests: browser.requests,
    blocked: browser.blocked,
    problems: async () => browser.problems,
    close: () => browser.close(),
  };
}

export async function finish() {}

// What the three engines' drivers share: the error that marks a step the
// driver cannot perform (the test is then reported as skipped, never as
// passed), screenshots kept apart by engine, and the page steps built on
// evaluate() alone for drivers that have no such call of their own.
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { basename, dirname, join } from 'node:path';

export function unsupported(reason) {
  const error = new Error(reason);
  error.skipped = reason;
  return error;
}

export function isFolder(path) {
  return statSync(path).isDirectory();
}

// build/test-logs/web/NAME.png becomes build/test-logs/web/ENGINE/NAME.png.
export function shotPath(path, engine) {
  const dir = join(dirname(path), engine);
  mkdirSync(dir, { recursive: true });
  return join(dir, basename(path));
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Calls evaluate(fn, arg) until it gives a true value, as Playwright's waitForFunction.
export async function poll(evaluate, fn, arg, { timeout = 30000 } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > until) throw new Error(`waiting for ${String(fn).replace(/\s+/g, ' ').slice(0, 120)} timed out after ${timeout} ms`);
    await sleep(20);
  }
}

// Some element matching the selector has a box and is not hidden (Playwright's "visible").
export function visibleIn(selector) {
  return [...document.querySelectorAll(selector)].some((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
}

// No element matching the selector is visible (Playwright's "hidden").
export function hiddenIn(selector) {
  return ![...document.querySelectorAll(selector)].some((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
}

// The page steps that need nothing but evaluate(), and typing keys for fill.
export function evaluatedSteps(evaluate, type) {
  return {
    textContent: (selector) => evaluate((s) => document.querySelector(s).textContent, selector),
    getAttribute: (selector, attribute) => evaluate(([s, a]) => document.querySelector(s).getAttribute(a), [selector, attribute]),
    isDisabled: (selector) => evaluate((s) => document.querySelector(s).disabled, selector),
    locator: (selector) => locator(evaluate, selector),
    // Emptied as Playwright does (value and an input event), then typed key by key.
    async fill(selector, text) {
      await evaluate((s) => {
        const field = document.querySelector(s);
        field.value = '';
        field.dispatchEvent(new Event('input', { bubbles: true }));
      }, selector);
      if (text) await type(selector, text);
    },
  };
}

// The few locator calls the tests make, on evaluate() alone.
export function locator(evaluate, selector) {
  return {
    innerText: () => evaluate((s) => document.querySelector(s).innerText, selector),
    count: () => evaluate((s) => document.querySelectorAll(s).length, selector),
    focus: () => evaluate((s) => document.querySelector(s).focus(), selector),
  };
}

// Downloads that land as files in a folder (Firefox): the next new file once
// it is complete (no partial file beside it, its size settled), read and
// removed so that the next one with the same name keeps that name.
export function folderDownloads(folder) {
  mkdirSync(folder, { recursive: true });
  let taken = 0;
  const entries = () => readdirSync(folder);
  return {
    folder,
    count: () => taken + entries().filter((n) => !n.endsWith('.part')).length,
    async next(click, timeout = 30000) {
      await click();
      const until = Date.now() + timeout;
      let last = '';
      for (;;) {
        const names = entries();
        const done = names.filter((n) => !n.endsWith('.part'));
        // Firefox may still rename the file it writes: one gone since the listing is looked for again.
        const path = join(folder, done[0] ?? '');
        const stat = done.length && names.length === done.length ? statSync(path, { throwIfNoEntry: false }) : undefined;
        if (stat) {
          const size = `${done[0]}:${stat.size}`;
          if (size === last) {
            const bytes = new Uint8Array(readFileSync(path));
            rmSync(path);
            taken++;
            return { name: done[0], bytes };
          }
          last = size;
        }
        if (Date.now() > until) throw new Error(`no download arrived in ${folder} within ${timeout} ms`);
        await sleep(100);
      }
    },
  };
}

// An HTTP proxy that records every request sent through it and refuses them
// all: for a browser pointed at it, the network is off and every attempt is seen.
export async function refusingProxy() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(502);
    response.end();
  });
  server.on('connect', (request, socket) => {
    requests.push(`https://${request.url.replace(/:443$/, '')}/`);
    socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () => server.close() };
}

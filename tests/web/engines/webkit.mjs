// WebKit: Debian's WebKitWebDriver starting MiniBrowser (--automation) on a
// private Xvfb display, driven by selenium-webdriver. Each test gets its own
// driver and browser (a fresh HOME, the language from the locale).
// WebDriver has no page events: what the tests need of them is read in the
// page by a few lines run after every load (see AFTER_LOAD), and the network
// goes through a proxy that records each request and refuses it (except the
// local test server's, 127.0.0.1).
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { createRequire } from 'node:module';
import { evaluatedSteps, hiddenIn, isFolder, poll, refusingProxy, shotPath, sleep, unsupported, visibleIn } from './common.mjs';

const require = createRequire(new URL('../../../web/package.json', import.meta.url));
const { Builder, By, Key } = require('selenium-webdriver');

export const DRIVER = process.env.FC_WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
export const MINIBROWSER = process.env.FC_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
export const name = 'webkit';
export const notChecked = [
  'requests for file: URLs (WebDriver reports no requests; those to the network are seen by a refusing proxy)',
  'downloads saved by the browser (MiniBrowser under automation saves none): the bytes the page hands to its download link are checked instead',
  'touch input (WebDriver on WebKitGTK has none): a tap is a click, sizes are the window\'s',
  'a drag from the desktop (WebDriver\'s actions carry no files): a drop hands the page the entries WebKit makes of the paths through a file input',
  'errors inside workers (only the page\'s own errors and console.error are seen)',
];

const KEYS = {
  ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN,
  Home: Key.HOME, End: Key.END, PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN, Enter: Key.ENTER,
  Backspace: Key.BACK_SPACE, Escape: Key.ESCAPE, Tab: Key.TAB, Delete: Key.DELETE,
};

// Run in the page after every load: errors and console.error collected, and
// every <a download> the page clicks kept with the Blob it points at.
function AFTER_LOAD() {
  if (globalThis.fcTest) return;
  const test = { problems: [], downloads: [], blobs: new Map() };
  globalThis.fcTest = test;
  addEventListener('error', (e) => test.problems.push(`page error: ${e.message}`));
  addEventListener('unhandledrejection', (e) => test.problems.push(`page error: ${e.reason?.message ?? e.reason}`));
  const consoleError = console.error;
  console.error = (...args) => {
    test.problems.push(`console: ${args.join(' ')}`);
    consoleError.apply(console, args);
  };
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = createObjectURL.call(URL, blob);
    test.blobs.set(url, blob);
    return url;
  };
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function clickAndKeep() {
    if (this.hasAttribute('download') && test.blobs.has(this.href)) test.downloads.push({ name: this.download, blob: test.blobs.get(this.href) });
    return click.call(this);
  };
}

let display = null;

// A display of our own, as tools/run-tests.sh's Qt viewer check makes one.
async function startXvfb() {
  let number = 120;
  while (existsSync(`/tmp/.X11-unix/X${number}`) || existsSync(`/tmp/.X${number}-lock`)) number++;
  const xvfb = spawn('Xvfb', [`:${number}`, '-screen', '0', '1600x1400x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  process.on('exit', () => xvfb.kill());
  for (let i = 0; i < 50 && !existsSync(`/tmp/.X11-unix/X${number}`); i++) await sleep(100);
  if (!existsSync(`/tmp/.X11-unix/X${number}`)) throw new Error(`Xvfb did not start on :${number}`);
  return { name: `:${number}`, xvfb };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    }).on('error', reject);
  });
}

async function startDriver(home, locale) {
  const port = await freePort();
  const env = {
    ...process.env,
    HOME: home,
    XDG_CONFIG_HOME: join(home, '.config'),
    XDG_CACHE_HOME: join(home, '.cache'),
    DISPLAY: display.name,
    MESA_SHADER_CACHE_DISABLE: 'true',
  };
  // WebKit takes navigator.language from the process's locale.
  if (locale !== 'en-US') env.LC_ALL = `${locale.replace('-', '_')}.UTF-8`;
  const process_ = spawn(DRIVER, [`--port=${port}`], { env, stdio: 'ignore' });
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    if (await fetch(`${url}/status`).then((r) => r.ok, () => false)) return { process: process_, url };
    await sleep(50);
  }
  process_.kill();
  throw new Error(`${DRIVER} did not answer on port ${port}`);
}

// The window is sized so that the page gets the asked viewport; MiniBrowser's
// window has a smallest width, below which a size is refused as a skip.
async function sizeWindow(driver, run, { width, height }) {
  let got = [0, 0];
  let asked = [width, height];
  for (let attempt = 0; attempt < 5; attempt++) {
    await driver.manage().window().setRect({ x: 0, y: 0, width: asked[0], height: asked[1] });
    await sleep(100);
    got = await run('return [innerWidth, innerHeight]');
    if (got[0] === width && got[1] === height) return;
    asked = [asked[0] + width - got[0], asked[1] + height - got[1]];
  }
  throw unsupported(`MiniBrowser's page cannot be ${width}×${height} (it is ${got[0]}×${got[1]})`);
}

export async function launch({ locale = 'en-US', viewport = { width: 1280, height: 800 } } = {}) {
  display ??= await startXvfb();
  const home = mkdtempSync(join(tmpdir(), 'fc-web-webkit-'));
  mkdirSync(join(home, '.config'));
  const proxy = await refusingProxy();
  const server = await startDriver(home, locale);
  const stop = () => {
    server.process.kill();
    proxy.close();
  };
  let driver = null;
  try {
    // A browser that never comes up leaves the driver waiting with no end:
    // that is a hang (tried again by the runner), not a wait of the test's.
    const session = new Builder().usingServer(server.url).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation', `--proxy=${proxy.url}`, '--ignore-host=127.0.0.1'] },
    }).build();
    let timer = null;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(Object.assign(new Error('MiniBrowser did not start within 60 s'), { hung: true })), 60000);
    });
    // A session that comes after all is ended.
    late.catch(() => session.then((d) => d.quit(), () => {}).catch(() => {}));
    driver = await Promise.race([session, late]).finally(() => clearTimeout(timer));
  } catch (error) {
    stop();
    throw error;
  }
  // "Could not parse script result" is the driver losing the page's answer
  // (seen once in a full run, never in twenty runs alone): a hang of the
  // driver's, which the runner tries once more, not a result of the page's.
  const run = (script, ...args) => driver.executeScript(script, ...args).catch((error) => {
    if (/^Could not parse script result/.test(error.message)) error.hung = true;
    throw error;
  });
  // A string is run as a script body (what WebDriver runs), a function is called with arg.
  const evaluate = (fn, arg) => (typeof fn === 'string' ? run(fn) : run(`return (${fn}).apply(null, arguments)`, arg ?? null));
  const initScripts = [];
  const dialogHandlers = [];
  const answerDialogs = async () => {
    while (dialogHandlers.length) {
      const alert = await driver.switchTo().alert();
      // WebDriver does not say which kind of dialog is open.
      await dialogHandlers.shift()({
        type: () => 'unknown',
        accept: async (text) => {
          if (text !== undefined) await alert.sendKeys(text);
          await alert.accept();
        },
        dismiss: () => alert.dismiss(),
      });
    }
  };
  const afterLoad = async () => {
    await evaluate(AFTER_LOAD);
    for (const fn of initScripts) await evaluate(fn);
  };
  // A file chooser: the page's next click() on a file input is taken instead
  // of opening the desktop's dialog, and WebDriver puts the files into that input.
  const nextChooser = async (timeout) => {
    await evaluate(() => {
      const click = HTMLInputElement.prototype.click;
      HTMLInputElement.prototype.click = function chooser() {
        if (this.type !== 'file' || !this.id) return click.call(this);
        HTMLInputElement.prototype.click = click;
        globalThis.fcTest.chooser = this.id;
        return undefined;
      };
    });
    const id = await poll(evaluate, () => globalThis.fcTest.chooser, null, { timeout });
    await evaluate(() => delete globalThis.fcTest.chooser);
    return { setFiles: (files) => page.setInputFiles(`#${id}`, files) };
  };
  // A file input of the harness's own, away from the page's handlers: the
  // driver puts the paths into it, then fn(arg) reads it in the page.
  const probe = async (paths, fn, arg) => {
    await evaluate(() => {
      globalThis.fcTest.probe?.remove();
      globalThis.fcTest.probe = Object.assign(document.createElement('input'), { type: 'file', id: 'fc-test-probe', multiple: true, hidden: true });
      document.body.append(globalThis.fcTest.probe);
    });
    await (await driver.findElement(By.css('#fc-test-probe'))).sendKeys(paths.join('\n'));
    return evaluate(fn, arg);
  };
  const page = {
    async goto(url) {
      await driver.get(url);
      await afterLoad();
    },
    async reload() {
      await driver.navigate().refresh();
      await afterLoad();
    },
    url: () => driver.getCurrentUrl(),
    waitForSelector: (selector, { state = 'visible', ...o } = {}) =>
      poll(evaluate, state === 'hidden' ? hiddenIn : visibleIn, selector, o),
    waitForFunction: (fn, arg, o) => poll(evaluate, fn, arg, o),
    evaluate,
    $eval: (selector, fn) => run(`return (${fn})(document.querySelector(arguments[0]))`, selector),
    $$eval: (selector, fn) => run(`return (${fn})([...document.querySelectorAll(arguments[0])])`, selector),
    ...evaluatedSteps(evaluate, async (selector, text) => (await driver.findElement(By.css(selector))).sendKeys(text)),
    selectOption: (selector, value) => evaluate(([s, v]) => {
      const field = document.querySelector(s);
      field.value = v;
      for (const type of ['input', 'change']) field.dispatchEvent(new Event(type, { bubbles: true }));
    }, [selector, value]),
    async click(selector) {
      await (await driver.findElement(By.css(selector))).click();
      await answerDialogs();
    },
    async dblclick(selector) {
      await driver.actions().doubleClick(await driver.findElement(By.css(selector))).perform();
      await answerDialogs();
    },
    // A dialog the page opens is answered through WebDriver's alert commands once the click returns.
    once(event, handler) {
      if (event !== 'dialog') throw new Error(`no ${event} event in the WebKit driver`);
      dialogHandlers.push(handler);
    },
    waitForEvent(event, { timeout = 30000 } = {}) {
      if (event !== 'filechooser') throw unsupported(`WebDriver gives no ${event} event (no dialog when a page closes)`);
      return nextChooser(timeout);
    },
    close() {
      throw unsupported('WebDriver closes a window without asking the page (no beforeunload)');
    },
    // WebDriver on WebKitGTK has no touch input: a tap is the pointer's click.
    tap: async (selector) => (await driver.findElement(By.css(selector))).click(),
    focus: (selector) => evaluate((s) => document.querySelector(s).focus(), selector),
    keyboard: {
      press: (key) => driver.actions().keyDown(KEYS[key] ?? key).keyUp(KEYS[key] ?? key).perform(),
    },
    // WebKitWebDriver puts a folder in as one file named after it, nothing
    // below it: seen in a probe, that alone is a skip.
    async setInputFiles(selector, paths) {
      const files = [paths].flat();
      if (files.some(isFolder)) {
        const got = await probe(files, () => [...globalThis.fcTest.probe.files].map((f) => f.webkitRelativePath || f.name));
        if (got.length === files.length && got.every((n, i) => n === basename(files[i]))) {
          throw unsupported(`WebKitWebDriver puts a folder into a file input as one file named after it (${got.join(', ')})`);
        }
      }
      await (await driver.findElement(By.css(selector))).sendKeys(files.join('\n'));
    },
    // WebDriver's actions carry no files in a drag: the page's drop handler
    // gets the entries WebKit itself makes of the paths (a probe's webkitEntries).
    drop: (selector, paths) => probe([paths].flat(), (target) => {
      const { files, webkitEntries } = globalThis.fcTest.probe;
      const items = webkitEntries.map((entry, i) => ({ kind: 'file', webkitGetAsEntry: () => entry, getAsFile: () => files[i] }));
      const event = new DragEvent('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(event, 'dataTransfer', { value: { items, files, types: ['Files'] } });
      document.querySelector(target).dispatchEvent(event);
    }, selector),
    async screenshot({ path }) {
      writeFileSync(shotPath(path, name), Buffer.from(await driver.takeScreenshot(), 'base64'));
    },
    // Runs right after each load (WebDriver cannot run a script before the page's own).
    addInitScript: (fn) => initScripts.push(fn),
    downloads: () => evaluate(() => globalThis.fcTest.downloads.length),
    async download(click) {
      const before = await page.downloads();
      await click();
      await poll(evaluate, (n) => globalThis.fcTest.downloads.length > n, before).catch(() => {
        throw new Error('the click gave no download within 30 s');
      });
      const saved = await run(`const d = globalThis.fcTest.downloads[arguments[0]];
        return d.blob.arrayBuffer().then((b) => {
          const bytes = new Uint8Array(b);
          let s = '';
          for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return { name: d.name, data: btoa(s) };
        });`, before);
      return { name: saved.name, bytes: new Uint8Array(Buffer.from(saved.data, 'base64')) };
    },
  };
  try {
    await sizeWindow(driver, run, viewport);
  } catch (error) {
    await driver.quit().catch(() => {});
    stop();
    throw error;
  }
  return {
    page,
    requests: proxy.requests,
    blocked: new Set(),
    // A lost answer is the driver's hang here too (tried again), not a problem of the page's.
    problems: () => evaluate(() => globalThis.fcTest?.problems ?? []).catch((e) => {
      if (e.hung) throw e;
      return [`reading the page's errors: ${e.message}`];
    }),
    async close() {
      // A driver that stops answering is stopped all the same.
      await Promise.race([driver.quit().catch(() => {}), sleep(20000)]);
      stop();
      // MiniBrowser's helper processes may outlive the session a moment: the
      // folder goes when it can, and a leftover is no test's failure.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
      } catch {
        // left in the temporary folder
      }
    },
  };
}

export async function finish() {
  display?.xvfb.kill();
  display = null;
}

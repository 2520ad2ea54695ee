// What the browser tests do to the page, and the oracle they compare with.
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { fcview, ROOT } from './fixtures.mjs';
import { readPng } from './png_read.mjs';

export const LOGS = join(ROOT, 'build/test-logs/web');
export const WORK = join(ROOT, 'build/web/test-work');

// A static server of a folder that stops, open connections and all: offline for sure.
const TYPES = { html: 'text/html', js: 'text/javascript', css: 'text/css', png: 'image/png', webmanifest: 'application/manifest+json' };
export async function serveFolder(dir) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://x').pathname.replace(/\.\./g, '');
    const body = await readFile(join(dir, path.endsWith('/') ? `${path}index.html` : path)).catch(() => null);
    response.writeHead(body ? 200 : 404, { 'content-type': TYPES[path.split('.').pop()] ?? 'text/html' });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const stop = () => new Promise((resolve) => { server.close(resolve); server.closeAllConnections(); });
  return { origin: `http://127.0.0.1:${server.address().port}/`, stop };
}

// The hostile corpus's manifest: [file, kind, described or listed result, decoded result] a line.
export function hostileManifest(hostile) {
  return readFileSync(join(hostile, 'manifest.tsv'), 'utf8').trim().split('\n').map((l) => l.split('\t'));
}

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

export function equalBytes(a, b, what) {
  check(a.length === b.length, `${what}: ${a.length} bytes, expected ${b.length}`);
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) throw new Error(`${what}: byte ${i} is ${a[i]}, expected ${b[i]}`);
  }
}

// fcview convert's PNG of a file (frame: NAME-0000N of --all-frames), decoded.
let serial = 0;
export function oraclePng(file, frame = -1) {
  const dir = join(WORK, `oracle-${serial++}`);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  if (frame < 0) {
    fcview('convert', file, join(dir, 'out.png'));
    return readPng(readFileSync(join(dir, 'out.png')));
  }
  fcview('convert', '--all-frames', file, join(dir, 'out.png'));
  return readPng(readFileSync(join(dir, `out-${String(frame + 1).padStart(5, '0')}.png`)));
}

// fcview convert ARCHIVE DIR/: {name: decoded PNG}, whatever the exit status
// (a broken member makes it 1 after writing all the others).
export function oracleArchive(archive) {
  const dir = join(WORK, `oracle-${serial++}`);
  rmSync(dir, { recursive: true, force: true });
  try {
    fcview('convert', archive, dir + '/');
  } catch {
    // reported members are missing from the folder: the comparison sees it
  }
  const out = {};
  for (const name of readdirSync(dir)) out[name] = readPng(readFileSync(join(dir, name)));
  return out;
}

// The PNG a page export must equal fcview's in: colour type, depth, palette, pixels.
export function samePng(got, want, what) {
  check(got.width === want.width && got.height === want.height, `${what}: ${got.width}x${got.height}, expected ${want.width}x${want.height}`);
  check(got.colorType === want.colorType, `${what}: colour type ${got.colorType}, expected ${want.colorType}`);
  check(got.bitDepth === want.bitDepth, `${what}: bit depth ${got.bitDepth}, expected ${want.bitDepth}`);
  check(JSON.stringify(got.palette) === JSON.stringify(want.palette), `${what}: the palette differs`);
  equalBytes(got.rgba, want.rgba, `${what} pixels`);
}

export async function ready(page, url) {
  await page.goto(url);
  await page.waitForSelector('body[data-ready=true]', { timeout: 15000 });
}

export async function idle(page) {
  await page.waitForFunction(() => globalThis.fcViewer && globalThis.fcViewer.pending() === 0, null, { timeout: 20000 });
}

// Files made in the page from the bytes of these paths, dropped on the element.
export async function dropInPage(page, selector, paths) {
  await page.evaluate(([s, files]) => {
    const transfer = new DataTransfer();
    for (const [name, data] of files) transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
    document.querySelector(s).dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, [selector, paths.map((path) => [basename(path), readFileSync(path).toString('base64')])]);
}

export async function openFiles(page, paths) {
  await page.setInputFiles('#file-input', paths);
}

// Waits for the picture view to show `path` (frame -1: the whole picture).
export async function shown(page, path, frame = -1) {
  await page.waitForFunction(
    ([p, f]) => {
      const c = document.getElementById('picture');
      return !document.getElementById('viewer').hidden && c.dataset.item === p && c.dataset.frame === String(f);
    },
    [path, frame],
    { timeout: 15000 },
  );
}

// The picture canvas's pixels as RGBA, or an <img>'s as drawn on a canvas of its own size.
export async function canvasPixels(page, selector = '#picture') {
  const base64 = await page.evaluate((which) => {
    let c = document.querySelector(which);
    if (c instanceof HTMLImageElement) {
      const image = c;
      c = Object.assign(document.createElement('canvas'), { width: image.naturalWidth, height: image.naturalHeight });
      c.getContext('2d').drawImage(image, 0, 0);
    }
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return btoa(s);
  }, selector);
  return new Uint8Array(Buffer.from(base64, 'base64'));
}

// The file the click saves, as {name, bytes}: each engine's driver gets it its own way.
export async function download(page, click) {
  return page.download(click);
}

// The names the list shows, in order. Only the rows near the view exist,
// so the pane is scrolled through (and put back) to read them all.
export async function listNames(page) {
  return page.evaluate(async () => {
    const pane = document.getElementById('list-pane');
    const count = Number(document.getElementById('list').getAttribute('aria-rowcount')) - 1;
    const names = new Map();
    const kept = pane.scrollTop;
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    for (let top = 0; ; top += Math.max(22, pane.clientHeight / 2)) {
      pane.scrollTop = top;
      await frame();
      for (const row of document.querySelectorAll('#list tbody tr')) names.set(Number(row.dataset.index), row.cells[0].textContent);
      if (names.size >= count || pane.scrollTop + pane.clientHeight >= pane.scrollHeight) break;
    }
    pane.scrollTop = kept;
    await frame();
    return [...names].sort((a, b) => a[0] - b[0]).map(([, name]) => name);
  });
}

export async function message(page) {
  return page.locator('#message').innerText();
}

export async function logLines(page) {
  return page.$$eval('#log li', (items) => items.map((i) => i.textContent));
}

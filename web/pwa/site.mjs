// Makes the site folder an installable web app (assemble.mjs calls these for
// the site only; the single file stays a page with no manifest and no worker):
//   addAppFiles(site)      the manifest and the icons it names, drawn here
//   installablePage(html)  index.html naming the manifest, and a policy that
//                          lets the page read it
//   addServiceWorker(site) sw.js with the list of every file of the site
//                          and a hash of them all (last: it lists the rest)
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { iconPng } from './icons.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const MANIFEST = 'manifest.webmanifest';
export const WORKER = 'sw.js';

// Every icon the manifest names is drawn at the size it states.
export function addAppFiles(site) {
  const text = readFileSync(join(here, MANIFEST), 'utf8');
  const manifest = JSON.parse(text);
  const icons = [...manifest.icons, ...manifest.file_handlers.flatMap((h) => h.icons ?? [])];
  for (const icon of icons) {
    const size = /^(\d+)x\1$/.exec(icon.sizes)?.[1];
    if (!size) throw new Error(`${MANIFEST}: the icon ${icon.src} is not square ("${icon.sizes}")`);
    mkdirSync(dirname(join(site, icon.src)), { recursive: true });
    writeFileSync(join(site, icon.src), iconPng(Number(size), { maskable: icon.purpose === 'maskable' }));
  }
  writeFileSync(join(site, MANIFEST), text);
}

// The manifest needs manifest-src (default-src is 'none'); the service
// worker is a script of the page's own origin, which worker-src 'self'
// already allows. The worker's own fetches fall under no page policy.
export function installablePage(html) {
  const out = html
    .replace(/(<meta http-equiv="Content-Security-Policy" content="[^"]*)"/, `$1; manifest-src 'self'"`)
    .replace('<link rel="icon" href="data:,">',
      `<link rel="icon" href="icons/icon-192.png">\n<link rel="manifest" href="${MANIFEST}">\n<meta name="theme-color" content="#e9e9e9">`);
  if (!out.includes("manifest-src 'self'") || !out.includes(`href="${MANIFEST}"`)) {
    throw new Error('the page template changed: web/pwa/site.mjs must follow');
  }
  return out;
}

function walk(dir, prefix = '') {
  return readdirSync(join(dir, prefix), { withFileTypes: true }).flatMap((entry) => {
    const path = prefix ? `${prefix}/${entry.name}` : entry.name;
    return entry.isDirectory() ? walk(dir, path) : [path];
  });
}

// What the worker keeps: the page's address and every file but the worker
// itself; the version is a hash of the names and bytes of them all.
export function cacheList(site) {
  const files = walk(site).filter((f) => f !== WORKER).sort();
  const hash = createHash('sha256');
  for (const file of files) hash.update(`${file}\0`).update(readFileSync(join(site, file))).update('\0');
  return { version: hash.digest('hex').slice(0, 16), files: ['./', ...files] };
}

export function addServiceWorker(site) {
  const { version, files } = cacheList(site);
  const source = readFileSync(join(here, 'service-worker.js'), 'utf8');
  const head = `'use strict';\nconst VERSION = ${JSON.stringify(version)};\nconst FILES = ${JSON.stringify(files, null, 1)};\n`;
  writeFileSync(join(site, WORKER), head + source);
  return { version, count: files.length };
}

// Assembles the viewer from web/ and the built modules:
//   node web/tools/assemble.mjs WASMDIR OUTDIR
// OUTDIR/site/         the page as files, for any static web host, and an
//   installable web app there (web/pwa/: manifest, icons, service worker)
// OUTDIR/fc-viewer.html the same page in one file that works opened from disk:
//   the style inline, the page's modules joined into one and turned into a
//   Blob URL by a small loader, with the worker and the wasm beside it (a
//   page from file:// can fetch nothing, not even its neighbours),
//   the wasm as base64, and a Content-Security-Policy that lets it load
//   nothing from anywhere and send nothing anywhere.
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join, posix } from 'node:path';
import { fileURLToPath } from 'node:url';
import { addAppFiles, addServiceWorker, installablePage } from '../pwa/site.mjs';

const web = join(dirname(fileURLToPath(import.meta.url)), '..');
const [wasmDir, outDir] = process.argv.slice(2);
if (!wasmDir || !outDir) {
  console.error('usage: assemble.mjs WASMDIR OUTDIR');
  process.exit(2);
}

const site = join(outDir, 'site');
rmSync(site, { recursive: true, force: true });

// Every module below src/, folders included, by its path there ('list/rows.js').
function modulePaths(dir, prefix = '') {
  return readdirSync(join(dir, prefix), { withFileTypes: true }).flatMap((entry) => {
    const path = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) return modulePaths(dir, path);
    return path.endsWith('.js') ? [path] : [];
  });
}
const modules = new Map();
for (const path of modulePaths(join(web, 'src')).sort()) modules.set(path, readFileSync(join(web, 'src', path), 'utf8'));
// The built modules go beside assets.js, which imports them and names the worker.
const ASSETS = 'files';
const wasmModule = (file) => `export default ${JSON.stringify(readFileSync(join(wasmDir, file)).toString('base64'))};\n`;
modules.set(`${ASSETS}/wasm_simd.js`, wasmModule('fc_core_simd.wasm'));
modules.set(`${ASSETS}/wasm_portable.js`, wasmModule('fc_core.wasm'));
modules.set(`${ASSETS}/wasm_writers.js`, wasmModule('fc_writers.wasm'));
const WORKER_BUNDLE = `${ASSETS}/worker.bundle.js`;

// A relative specifier ('./core.js', '../export/png.js') as a path below src/.
const resolved = (from, specifier) => posix.normalize(posix.join(posix.dirname(from), specifier));

// Modules joined into one script, each in a function of its own that
// returns what it exports, in the order their imports need them.
// The worker is one classic script: a worker made from a Blob URL in a page
// opened from disk has an origin of its own and may not import the page's
// other Blob URLs. The page is one module in the single file: its modules
// one by one cost the tab a few MB more (a Blob URL, a load and a module
// record each). A dynamic import (the wasm, on first use) stays one, its path
// made relative to src/, where the joined module stands.
function bundle(entry, { dynamicImports }) {
  const order = [];
  const visiting = new Set();
  const visit = (name) => {
    if (order.includes(name)) return;
    if (visiting.has(name)) throw new Error(`${name} imports itself through others: the bundle cannot order them`);
    visiting.add(name);
    const text = modules.get(name);
    if (text === undefined) throw new Error(`${entry} imports ${name}, which is not in src/`);
    for (const [, specifier] of text.matchAll(/^import\s[^;]*?from\s*['"](\.{1,2}\/[^'"]+)['"];?/gm)) visit(resolved(name, specifier));
    order.push(name);
  };
  visit(entry);
  const id = (name) => '__module_' + name.replace(/\W/g, '_');
  const parts = order.map((name) => {
    let text = modules.get(name);
    text = text.replace(/^import\s*\{([^}]*)\}\s*from\s*['"](\.{1,2}\/[^'"]+)['"];?/gm,
      (all, names, specifier) => `const {${names.replace(/\bas\b/g, ':')}} = ${id(resolved(name, specifier))};`);
    const exported = [];
    text = text.replace(/^export\s+((?:async\s+)?function\*?|const|let|class)\s+([\w$]+)/gm, (all, keyword, word) => {
      exported.push(word);
      return `${keyword} ${word}`;
    });
    if (/^\s*(import|export)\b/m.test(text)) throw new Error(`${name}: an import or export the bundle cannot take`);
    if (dynamicImports) {
      text = text.replace(/\bimport\(\s*(['"])(\.{1,2}\/[^'"]+)\1\s*\)/g, (all, quote, specifier) => `import('./${resolved(name, specifier)}')`);
    } else if (/\bimport\s*\(|import\.meta/.test(text)) {
      throw new Error(`${name}: a dynamic import in ${entry}`);
    }
    return `const ${id(name)} = (() => {\n${text}\nreturn { ${exported.join(', ')} };\n})();`;
  });
  return `'use strict';\n${parts.join('\n')}\n`;
}
modules.set(WORKER_BUNDLE, bundle(`${ASSETS}/worker.js`, { dynamicImports: false }));

for (const [name, text] of modules) {
  mkdirSync(dirname(join(site, 'src', name)), { recursive: true });
  writeFileSync(join(site, 'src', name), text);
}
const html = readFileSync(join(web, 'index.html'), 'utf8');
const css = readFileSync(join(web, 'style.css'), 'utf8');
writeFileSync(join(site, 'index.html'), installablePage(html));
writeFileSync(join(site, 'style.css'), css);
addAppFiles(site);
const worker = addServiceWorker(site);

// ---- the single file

const loader = `(() => {
  const sources = JSON.parse(document.getElementById('fc-modules').textContent);
  const urls = {};
  const resolve = (from, specifier) => {
    const parts = from.split('/').slice(0, -1);
    for (const p of specifier.split('/')) {
      if (p === '..') parts.pop();
      else if (p !== '.') parts.push(p);
    }
    return parts.join('/');
  };
  const url = (name) => {
    if (urls[name]) return urls[name];
    if (!(name in sources)) throw new Error('no module ' + name);
    const text = sources[name].replace(/(from\\s*|import\\s*\\(\\s*)(['"])(\\.{1,2}\\/[^'"]+)\\2/g,
      (all, lead, quote, specifier) => lead + quote + url(resolve(name, specifier)) + quote);
    return (urls[name] = URL.createObjectURL(new Blob([text], { type: 'text/javascript' })));
  };
  globalThis.fcAssets = { worker: URL.createObjectURL(new Blob([sources[${JSON.stringify(WORKER_BUNDLE)}]], { type: 'text/javascript' })) };
  import(url('main.js')).catch((e) => { document.getElementById('message').textContent = String(e); });
})();`;

const sha = (text) => `'sha256-${createHash('sha256').update(text, 'utf8').digest('base64')}'`;
const csp = [
  "default-src 'none'",
  `script-src ${sha(loader)} blob: 'wasm-unsafe-eval'`,
  'worker-src blob:',
  `style-src ${sha(css)}`,
  'img-src blob: data:',
  'media-src blob:',
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

// The page joined into main.js; beside it only what it imports on demand (the wasm) and the worker.
const PAGE_BUNDLE = 'main.js';
const inline = new Map([[PAGE_BUNDLE, bundle(PAGE_BUNDLE, { dynamicImports: true })]]);
for (const [, , path] of inline.get(PAGE_BUNDLE).matchAll(/\bimport\((['"])\.\/([^'"]+)\1\)/g)) inline.set(path, modules.get(path));
inline.set(WORKER_BUNDLE, modules.get(WORKER_BUNDLE));
const json = JSON.stringify(Object.fromEntries(inline)).replace(/</g, '\\u003c');
let single = html
  .replace(/<meta http-equiv="Content-Security-Policy" content="[^"]*">/, `<meta http-equiv="Content-Security-Policy" content="${csp}">`)
  .replace('<link rel="stylesheet" href="style.css">', () => `<style>${css}</style>`)
  .replace('<script type="module" src="src/main.js"></script>', '')
  .replace('</body>', () => `<script type="application/json" id="fc-modules">${json}</script>\n<script>${loader}</script>\n</body>`);
if (!single.includes(loader) || !single.includes(`<style>${css}</style>`)) throw new Error('the page template changed: assemble.mjs must follow');
writeFileSync(join(outDir, 'fc-viewer.html'), single);
console.log(`assemble: ${site}/ (offline copy ${worker.version}: ${worker.count} files) and ${join(outDir, 'fc-viewer.html')} (${single.length} bytes)`);

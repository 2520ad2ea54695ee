// The pixel encoders as WebAssembly in Node (built as the page's
// fc_writers.wasm), against Node's zlib -6 and -1 on the same pixels in the
// same run: best milliseconds of repeated calls, as ratios like
// encode_bench's native table; and the default level's first call in a
// module compiled and instantiated anew, as the page's one call on its first
// edit runs (baseline code until the engine's optimised code is ready, memory
// grown as it goes). Not a test.
//   node tools/bench/encode_bench.mjs MODULE.wasm [SIDE...]
import { readFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';

const [modulePath, ...sideArgs] = process.argv.slice(2);
if (!modulePath) {
  console.error('usage: node tools/bench/encode_bench.mjs MODULE.wasm [SIDE...]');
  process.exit(2);
}
const sides = sideArgs.length ? sideArgs.map(Number) : [512, 1024, 2048, 4096];
const KINDS = ['mixed', 'one colour', 'gradient', 'noise', '24-bit'];
const LEAST_RUNS = 3;
const LEAST_MS = 300;

function best(run, once = false) {
  let ms = Infinity;
  let size = 0;
  let spent = 0;
  for (let runs = 0; runs < LEAST_RUNS || spent < LEAST_MS; runs += 1) {
    const start = performance.now();
    size = run();
    const took = performance.now() - start;
    ms = Math.min(ms, took);
    spent += took;
    if (once) break;
  }
  return { ms, size };
}

const moduleBytes = readFileSync(modulePath);
const { instance } = await WebAssembly.instantiate(moduleBytes, {});
const ex = instance.exports;
ex._initialize();

// V8 may share a module's compiled (and optimised) code with one of the same
// bytes: each first call's module has a custom section of its own.
let modulesMade = 0;
async function firstCall(kind, side, mcg) {
  const name = new TextEncoder().encode(`first call ${modulesMade++}`);
  const section = Uint8Array.of(0, name.length + 1, name.length, ...name);
  const bytes = new Uint8Array(moduleBytes.length + section.length);
  bytes.set(moduleBytes);
  bytes.set(section, moduleBytes.length);
  const fresh = (await WebAssembly.instantiate(bytes, {})).instance.exports;
  fresh._initialize();
  fresh.bench_pixels(kind, side);
  const start = performance.now();
  fresh.bench_encode(mcg, 0);
  return performance.now() - start;
}
const pad = (text, width) => String(text).padStart(width);
console.log(['picture   ', ' side', 'enc ', '       ms', ' first ms', ' zlib6 ms', ' zlib1 ms', 'x zlib6', 'x zlib1', '    bytes',
  '/zlib6', '/smallest'].join(' '));
for (let kind = 0; kind < KINDS.length; kind += 1) {
  for (const side of sides) {
    const at = ex.bench_pixels(kind, side);
    const pixels = new Uint8Array(ex.memory.buffer, at, ex.bench_size()).slice();
    const zlib6 = best(() => deflateSync(pixels, { level: 6 }).length);
    const zlib1 = best(() => deflateSync(pixels, { level: 1 }).length);
    for (let mcg = kind === 4 ? 1 : 0; mcg < 2; mcg += 1) {
      const first = await firstCall(kind, side, mcg);
      const fast = best(() => ex.bench_encode(mcg, 0));
      const smallest = best(() => ex.bench_encode(mcg, 1), true);
      [fast, smallest].forEach((t, level) => {
        const name = (mcg ? 'MCG' : 'IPF') + (level ? '+' : ' ');
        console.log([KINDS[kind].padEnd(10), pad(side, 5), name, pad(t.ms.toFixed(1), 9),
          pad(level ? '' : first.toFixed(1), 9), pad(zlib6.ms.toFixed(1), 9),
          pad(zlib1.ms.toFixed(1), 9), pad((zlib6.ms / t.ms).toFixed(2), 7), pad((zlib1.ms / t.ms).toFixed(2), 7),
          pad(t.size, 9), pad((t.size / zlib6.size).toFixed(3), 6), pad((t.size / smallest.size).toFixed(4), 9)].join(' '));
      });
    }
  }
}

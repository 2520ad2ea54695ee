// The decoding worker's jobs on the core: each copies its file into the
// module's memory once and frees it, reads the file's head no more often than
// the job needs, and answers as the core's one-shot calls do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { instantiateCore } from '../../../web/src/files/core.js';
import { makeJobs } from '../../../web/src/files/jobs.js';
import { shrink } from '../../../web/src/files/shrink.js';
import { decodeSummary, inputFile, wasmDir } from './fixtures.mjs';

// The thumbnail job's two browser calls, as plain data here.
globalThis.ImageData ??= class {
  constructor(data, width, height) {
    Object.assign(this, { data, width, height });
  }
};
globalThis.createImageBitmap ??= async (image) => image;

// A core whose module calls are counted: the copies in (malloc of the file's
// size), what was freed, and each call that reads a file's head or decodes it.
const calls = [];
const core = await instantiateCore(readFileSync(path.join(wasmDir, 'fc_core_simd.wasm')), (exports) => {
  const watched = { ...exports };
  for (const name of ['malloc', 'free', 'fc_sniff', 'fc_describe', 'fc_describe_frame', 'fc_decode']) {
    watched[name] = (...args) => {
      const answer = exports[name](...args);
      calls.push({ name, args, answer });
      return answer;
    };
  }
  return watched;
});
const jobs = makeJobs(core);

async function counted(op, file, message) {
  const bytes = inputFile(file);
  calls.length = 0;
  const [result] = await jobs[op]({ ...message, bytes: bytes.slice().buffer });
  const copies = calls.filter((c) => c.name === 'malloc' && c.args[0] === bytes.length).map((c) => c.answer);
  const count = (name) => calls.filter((c) => c.name === name).length;
  const freed = copies.every((at) => calls.some((c) => c.name === 'free' && c.args[0] === at));
  return {
    result,
    bytes,
    seen: { copies: copies.length, freed, sniffs: count('fc_sniff'), describes: count('fc_describe') + count('fc_describe_frame'), decodes: count('fc_decode') },
  };
}

const ipqInfo = core.describe(inputFile('frames-8.ipq'), { frames: false });
const CASES = [
  // [job, file, message, describes, decodes, sniffs]
  ['decode', 'frames-8.ipq', { frame: -1 }, 1, 1, 0],
  ['decode', 'frames-8.ipq', { frame: 1, info: ipqInfo }, 0, 1, 0],
  ['decode', 'depth-4.mcg', { frame: -1 }, 1, 1, 0],
  ['png', 'depth-4.mcg', { frame: -1 }, 0, 1, 0],
  ['convert', 'frames-8.ipq', {}, 1, ipqInfo.frameCount, 0],
  ['thumb', 'grey-like.ipf', { max: 96 }, 0, 1, 1],
  ['thumb', 'grey-like.ipf', { max: 96, kind: 'ipf' }, 0, 1, 0],
];

test('each job copies its file in once, frees it, and reads its head only as it must', async () => {
  assert.ok(ipqInfo.ok && ipqInfo.frameCount > 1, 'a picture of several frames');
  for (const [op, file, message, describes, decodes, sniffs] of CASES) {
    const { result, seen } = await counted(op, file, message);
    const where = `${op} ${file} ${JSON.stringify(message)}`;
    assert.equal(result.ok, true, `${where}: ${result.message}`);
    assert.deepEqual(seen, { copies: 1, freed: true, sniffs, describes, decodes }, where);
  }
});

test('the decode job answers as describe and decode do', async () => {
  for (const [file, frame] of [['frames-8.ipq', -1], ['frames-8.ipq', 1], ['depth-4.mcg', -1], ['frames-8.ipq', 1000]]) {
    const { result, bytes } = await counted('decode', file, { frame });
    const decoded = core.decode(bytes, frame);
    if (!decoded.ok) {
      assert.deepEqual(result, { ok: false, message: decoded.message }, file);
      continue;
    }
    assert.deepEqual(result.info, core.describe(bytes, { frames: false }), file);
    assert.deepEqual(decodeSummary(result), decodeSummary(decoded), `${file} frame ${frame}`);
  }
});

test("a thumbnail made from the module's own pixels is the picture shrunk", async () => {
  for (const [file, max] of [['grey-like.ipf', 96], ['grey-like.ipf', 7], ['frames-8.ipq', 5]]) {
    const { result, bytes } = await counted('thumb', file, { max });
    const picture = core.decode(bytes, -1);
    const expected = shrink(picture.rgba, picture.width, picture.height, max);
    assert.deepEqual([result.width, result.height, result.fullWidth, result.fullHeight], [expected.width, expected.height, picture.width, picture.height], file);
    assert.deepEqual(Buffer.from(result.bitmap.data), Buffer.from(expected.rgba), `${file} at ${max}`);
  }
});

test("heads sniffed in place in one loaded span answer as each head's own sniff", () => {
  const files = ['frames-8.ipq', 'depth-4.mcg', 'grey-like.ipf', 'empty.vfs'].map(inputFile);
  const text = new TextEncoder().encode('plain text, no picture');
  const parts = [...files.map((f) => f.subarray(0, 40)), text, files[0].subarray(0, 10)];
  const span = new Uint8Array(parts.reduce((n, p) => n + p.length + 3, 0));
  const heads = [];
  let at = 0;
  for (const p of parts) {
    span.set(p, at);
    heads.push([at, 64]); // asks for more than lies before the next head, and past the span's end at the last
    at += p.length + 3;
  }
  heads.push([span.length - 2, 64], [span.length + 5, 64]);
  const loaded = core.load(span);
  assert.equal(loaded.ok, true);
  const kinds = heads.map(([offset, length]) => loaded.sniffPart(offset, length));
  loaded.release();
  assert.deepEqual(kinds, heads.map(([offset, length]) => core.sniff(span.subarray(offset, offset + length))));
  assert.deepEqual(kinds.slice(0, 4), ['ipq', 'mcg', 'ipf', 'vfs'], 'the pictures and the archive known by their heads');
  assert.throws(() => loaded.sniffPart(0, 64), /released/);
});

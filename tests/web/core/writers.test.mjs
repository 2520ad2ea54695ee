// fc_writers.wasm against fcview: each picture kind encoded from the same PNG
// gives the same file (or the same refusal), and each archive edit the same
// bytes, the page's way (a layout joined with slices of the original and the
// new inputs) against `fcview pack` / `fcview replace` of the same members.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync, ftruncateSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { instantiateWriters, layoutParts } from '../../../web/src/edit/writers.js';
import { pngFromRows } from '../png_write.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const wasmDir = process.env.FC_WEB_WASM_DIR ?? path.join(root, 'build/web/wasm');
const writers = await instantiateWriters(readFileSync(path.join(wasmDir, 'fc_writers.wasm')));
const work = mkdtempSync(path.join(tmpdir(), 'fc-writers-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
const at = (name) => path.join(work, name);

function fcview(...args) {
  const run = spawnSync(path.join(root, 'build/native/fcview/fcview'), args, { encoding: 'utf8' });
  return { status: run.status, stderr: run.stderr };
}

// ---- PNG files of colour types 0, 2 and 3, as any editor writes them ----

function png({ width, height, colourType, bitDepth, palette, pixels }) {
  const channels = colourType === 2 ? 3 : 1;
  const rowBytes = Math.ceil((width * channels * bitDepth) / 8);
  return pngFromRows({ width, height, colourType, bitDepth, rowBytes, palette, rows: (y, raw, row) => {
    if (channels === 3) raw.set(pixels.subarray(3 * width * y, 3 * width * (y + 1)), row);
    for (let x = 0; channels === 1 && x < width; x += 1) {
      const bit = x * bitDepth;
      raw[row + (bit >> 3)] |= pixels[y * width + x] << (8 - bitDepth - (bit & 7));
    }
  } });
}

const colour = (k) => (Math.imul(k + 1, 2654435761) >>> 8) & 0xffffff;
const pattern = (width, height, count, seed) =>
  Array.from({ length: width * height },
    (_, i) => ((i % width) * 7 + Math.floor(i / width) * 3 + seed * (i % 5)) % count);

// `count` palette entries (the same list for the same count and depth) in
// the order stored, some of them unused by the pixels.
const indexed = (width, height, depth, count, seed = 1) => ({
  width, height, colourType: 3, bitDepth: depth,
  palette: Array.from({ length: count }, (_, k) => colour(k * 31 + depth)),
  pixels: Uint8Array.from(pattern(width, height, Math.max(1, count - 1), seed)),
});
const grey = (width, height, depth) => ({
  width, height, colourType: 0, bitDepth: depth, palette: null,
  pixels: Uint8Array.from(pattern(width, height, 1 << depth, 2)),
});
const rgb = (width, height, colours, first = 0) => ({
  width, height, colourType: 2, bitDepth: 8, palette: null,
  pixels: Uint8Array.from(pattern(width, height, colours, 3).flatMap((k) => {
    const c = colour(first + k);
    return [c >> 16, (c >> 8) & 255, c & 255];
  })),
});

const PICTURES = [
  { out: 'p8.ipf', pictures: [indexed(61, 37, 8, 200)] },
  { out: 'rgb.ipf', pictures: [rgb(50, 40, 180)] },
  { out: 'g4.ipf', pictures: [grey(33, 21, 4)] },
  { out: 'd1.mcg', pictures: [indexed(37, 23, 1, 2)] },
  { out: 'd2.mcg', pictures: [indexed(30, 20, 2, 3)] },
  { out: 'd4.mcg', pictures: [indexed(51, 33, 4, 16)] },
  { out: 'd8.mcg', pictures: [indexed(64, 40, 8, 256)] },
  { out: 'g8.mcg', pictures: [grey(40, 30, 8)] },
  { out: 'rgb.mcg', pictures: [rgb(45, 31, 5000)] },
  { out: 'same.ipq', pictures: [indexed(40, 30, 8, 100, 1), indexed(32, 20, 8, 100, 2), indexed(24, 16, 8, 100, 3)] },
  { out: 'mixed.ipq', pictures: [indexed(24, 16, 4, 16), rgb(20, 10, 50), grey(8, 8, 2)] },
  { out: 'many.ipf', pictures: [rgb(40, 30, 300)], refused: true },
  { out: 'many.ipq', pictures: [rgb(20, 20, 200), rgb(20, 20, 200, 1000)], refused: true },
  { out: 'two.mcg', pictures: [grey(4, 4, 8), grey(4, 4, 8)], refused: true },
];

test('pictures encode to fcview encode\'s bytes, or are refused in its words', () => {
  for (const { out, pictures, refused = false } of PICTURES) {
    const inputs = pictures.map((picture, i) => {
      writeFileSync(at(`${out}.${i}.png`), png(picture));
      return at(`${out}.${i}.png`);
    });
    const theirs = fcview('encode', ...inputs, at(out));
    const ours = writers.encode(out.slice(-3), pictures);
    assert.equal(theirs.status, refused ? 1 : 0, `${out}: ${theirs.stderr}`);
    assert.equal(ours.ok, !refused, `${out}: ${ours.message}`);
    const named = ours.picture === undefined ? at(out) : inputs[ours.picture];
    if (refused) assert.equal(theirs.stderr, `fcview: ${named}: ${ours.message}\n`, out);
    else assert.deepEqual(Buffer.from(ours.bytes), readFileSync(at(out)), out);
  }
});

// One frame of an IPQ made anew: fcview replace '#0000N.IPF=PNG' and the
// module give the same bytes, or the same refusal naming the same file.
test('an IPQ frame replaced gives fcview\'s bytes, or its refusal', () => {
  const frames = [indexed(40, 30, 8, 100, 1), indexed(32, 20, 8, 100, 2), indexed(24, 16, 8, 100, 3)];
  frames.forEach((f, i) => writeFileSync(at(`frame${i}.png`), png(f)));
  assert.equal(fcview('encode', ...frames.map((_, i) => at(`frame${i}.png`)), at('base.ipq')).status, 0);
  const base = readFileSync(at('base.ipq'));
  const inPalette = { ...indexed(50, 10, 8, 100, 4) };
  const foreign = { ...inPalette, palette: inPalette.palette.map((c, k) => (k === 5 ? 0x123456 : c)) };
  const cases = [
    { frame: 1, picture: frames[1], label: "the frame's own picture" },
    { frame: 0, picture: inPalette, label: "a new picture of the palette's colours" },
    { frame: 2, picture: foreign, label: 'a colour the palette lacks', refused: true },
    { frame: 3, picture: frames[0], label: 'a frame that is not there', refused: true },
  ];
  for (const { frame, picture, label, refused = false } of cases) {
    writeFileSync(at('frame.png'), png(picture));
    rmSync(at('out.ipq'), { force: true });
    const name = `#${String(frame + 1).padStart(5, '0')}.IPF`;
    const theirs = fcview('replace', at('base.ipq'), at('out.ipq'), `${name}=${at('frame.png')}`);
    const ours = writers.replaceFrame(base, frame, picture);
    assert.equal(ours.ok, !refused, `${label}: ${ours.message}`);
    if (!refused) {
      assert.equal(theirs.status, 0, `${label}: ${theirs.stderr}`);
      assert.deepEqual(Buffer.from(ours.bytes), readFileSync(at('out.ipq')), label);
    } else if (frame < 3) {
      assert.equal(theirs.stderr, `fcview: ${ours.picture === 0 ? at('frame.png') : at('base.ipq')}: ${ours.message}\n`, label);
    } else {
      assert.equal(theirs.status, 1, label); // fcview has no such member; the module names the frames there are
      assert.match(ours.message, /has no frame 4; it has 3/, label);
    }
  }
});

// ---- Archives ----

const ascii = (text) => [...Buffer.from(text, 'latin1')];
const sized = (text, size) => ({ name: Uint8Array.from(ascii(text)), size });
const escaped = (name) => Buffer.from(name).toString('latin1')
  .replace(/[\x80-\xff]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`);
// File names as fcview takes them (UTF-8, %XX for a byte of no character) and their code page 932 bytes.
const FILES = [
  { file: 'BIG.BIN', name: ascii('BIG.BIN'), data: Buffer.alloc(70000, 0x5a) },
  { file: 'A.TXT', name: ascii('A.TXT'), data: Buffer.from('first member') },
  { file: '\u753b\u50cf.txt', name: [0x89, 0xe6, 0x91, 0x9c, ...ascii('.txt')], data: Buffer.from('picture') },
  { file: 'EMPTY', name: ascii('EMPTY'), data: Buffer.alloc(0) },
  { file: '%89.BIN', name: [0x89, ...ascii('.BIN')], data: Buffer.from('a byte of no character') },
];

// fcview pack of the members (written under their names, in this order) against the module's layout.
function samePack(members, label) {
  const dir = mkdtempSync(path.join(work, 'members-'));
  const files = members.map((m) => {
    writeFileSync(path.join(dir, m.file), m.data);
    return path.join(dir, m.file);
  });
  const out = path.join(dir, 'out.vfs');
  assert.equal(fcview('pack', ...files, out).status, 0, label);
  const layout = writers.planPack(members.map((m) => ({ name: Uint8Array.from(m.name), size: m.data.length })));
  assert.equal(layout.ok, true, `${label}: ${layout.message}`);
  const joined = Buffer.concat(layoutParts(layout, null, (k) => members[k].data));
  assert.deepEqual(joined, readFileSync(out), label);
  assert.equal(layout.size, joined.length);
  return joined;
}

// The members of an archive as its directory gives them.
function membersOf(archive) {
  return Array.from({ length: archive.readUInt16LE(4) }, (_, i) => {
    const entry = archive.subarray(16 + 32 * i, 48 + 32 * i);
    const name = [...entry.subarray(0, entry.indexOf(0))];
    const from = entry.readUInt32LE(19);
    return { name, file: escaped(name), data: archive.subarray(from, from + entry.readUInt32LE(23)) };
  });
}

// fcview replace of an archive file against the module's layout joined with slices of it.
function sameReplace(archive, replacements, label) {
  writeFileSync(at('in.vfs'), archive);
  const pairs = replacements.map((r, k) => {
    writeFileSync(at(`new${k}`), r.data);
    return `${r.file}=${at(`new${k}`)}`;
  });
  rmSync(at('out.vfs'), { force: true });
  const theirs = fcview('replace', at('in.vfs'), at('out.vfs'), ...pairs);
  assert.equal(theirs.status, 0, `${label}: ${theirs.stderr}`);
  const head = archive.subarray(0, 16 + 32 * archive.readUInt16LE(4));
  const asked = replacements.map((r) => ({ entry: r.entry, size: r.data.length }));
  const layout = writers.planReplace(head, archive.length, asked);
  assert.equal(layout.ok, true, `${label}: ${layout.message}`);
  const slice = (from, size) => archive.subarray(from, from + size);
  const joined = Buffer.concat(layoutParts(layout, slice, (k) => replacements[k].data));
  assert.deepEqual(joined, readFileSync(at('out.vfs')), label);
}

// Every field the plug-ins do not read set, a gap before each member, a tail,
// and the data in the reverse of the directory's order.
function oddArchive() {
  const data = [Buffer.from('one'), Buffer.from('second member'), Buffer.alloc(3000, 7)];
  const head = Buffer.alloc(16 + 32 * data.length, 0xa5);
  head.writeUInt16LE(0x4656, 0);
  head.writeUInt16LE(data.length, 4);
  head.writeUInt32LE(32 * data.length, 8);
  const body = [];
  let offset = head.length;
  for (let i = data.length - 1; i >= 0; i -= 1) {
    const entry = 16 + 32 * i;
    head.fill(0, entry, entry + 13);
    head.write(`M${i}.BIN`, entry, 'latin1');
    offset += 5;
    head.writeUInt32LE(offset, entry + 19);
    head.writeUInt32LE(data[i].length, entry + 23);
    body.push(Buffer.from(`gap${i}!`.slice(0, 5)), data[i]);
    offset += data[i].length;
  }
  return Buffer.concat([head, ...body, Buffer.from('tail bytes')]);
}

test('pack, replace, add, remove and rename give fcview\'s bytes', () => {
  const packed = samePack(FILES, 'pack');
  sameReplace(packed, [{ entry: 1, file: 'A.TXT', data: Buffer.alloc(5000, 1) },
    { entry: 0, file: 'BIG.BIN', data: Buffer.from('small') }], 'replace');
  sameReplace(oddArchive(), [{ entry: 2, file: 'M2.BIN', data: Buffer.from('x') },
    { entry: 0, file: 'M0.BIN', data: Buffer.alloc(9000, 3) }], 'replace in an odd archive');
  const members = membersOf(packed);
  const added = { file: 'NEW.DAT', name: ascii('NEW.DAT'), data: Buffer.from('added') };
  samePack([...members, added], 'add');
  samePack(members.filter((_, i) => i !== 2), 'remove');
  samePack(members.map((m, i) => (i === 1 ? { ...m, file: 'B.TXT', name: ascii('B.TXT') } : m)), 'rename');
});

function sparse(name, size) {
  const fd = openSync(at(name), 'w');
  ftruncateSync(fd, size);
  closeSync(fd);
  return at(name);
}

test('refusals are fcview\'s, before any byte is laid out', () => {
  writeFileSync(at('x'), 'x');
  writeFileSync(at('X'), 'X');
  writeFileSync(at('THIRTEEN.BYTE'), 'x');
  const shared = oddArchive();
  shared.writeUInt32LE(shared.readUInt32LE(16 + 19) - 7, 16 + 19); // past its gap, into the bytes before it
  writeFileSync(at('shared.vfs'), shared);
  // fcview's line ends with what the module says, after the words it puts before it.
  const cases = [
    { args: ['pack', at('THIRTEEN.BYTE'), at('out.vfs')], said: 'refused: member "THIRTEEN.BYTE": ',
      ours: writers.planPack([sized('THIRTEEN.BYTE', 1)]) },
    { args: ['pack', at('x'), at('X'), at('out.vfs')], said: 'refused: member "X": ',
      ours: writers.planPack([sized('x', 1), sized('X', 1)]) },
    { args: ['pack', sparse('3G', 3 * 2 ** 30), sparse('1G', 2 ** 30), at('out.vfs')], said: 'refused: ',
      ours: writers.planPack([sized('3G', 3 * 2 ** 30), sized('1G', 2 ** 30)]) },
    { args: ['replace', at('shared.vfs'), at('out.vfs'), `M0.BIN=${at('x')}`], said: '',
      ours: writers.planReplace(shared.subarray(0, 112), shared.length, [{ entry: 0, size: 1 }]) },
  ];
  for (const { args, ours, said } of cases) {
    assert.equal(ours.ok, false, args.join(' '));
    const theirs = fcview(...args);
    assert.equal(theirs.status, 1, args.join(' '));
    assert.ok(theirs.stderr.endsWith(`: ${said}${ours.message}\n`), `${theirs.stderr} / ${ours.message}`);
  }
  assert.equal(cases[0].ours.member, 0);
  assert.deepEqual([cases[1].ours.member, cases[1].ours.message],
    [1, 'given twice (names are compared ignoring case)']);
});

test('the most members a VFS holds are laid out; one more is refused', () => {
  const many = (count) => Array.from({ length: count }, (_, i) => sized(`${i}.B`, i % 3));
  const layout = writers.planPack(many(65535));
  assert.deepEqual([layout.ok, layout.head.length, layout.pieces.length], [true, 16 + 32 * 65535, 65535]);
  assert.equal(layout.size, 16 + 32 * 65535 + 65535);
  const refused = writers.planPack(many(65536));
  assert.deepEqual([refused.ok, refused.message], [false, 'a VFS archive holds at most 65535 members']);
});

// Reading an archive as the page does: spans read through one buffer handed
// from read to read, and each member listed straight into its item.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { readInto } from '../../../web/src/files/bytes.js';
import { listArchive, useCore } from '../../../web/src/files/sources.js';
import { inputFile, manifest, modules } from './fixtures.mjs';

test('spans read through one buffer hold their bytes, and the buffer is handed on', async () => {
  const whole = new Uint8Array(300000).map((_, i) => (i * 7) & 255);
  // In pieces, as a file's bytes come in chunks: a span takes several reads.
  const blob = new Blob(Array.from({ length: 30 }, (_, i) => whole.subarray(i * 10000, (i + 1) * 10000)));
  let buffer = new ArrayBuffer(131072);
  const cases = [
    { start: 0, end: 64, reused: true },
    { start: 1000, end: 132072, reused: true }, // the buffer's size exactly
    { start: 299990, end: 310000, reused: true }, // clipped to the blob
    { start: 5, end: 140000, reused: false }, // larger than the buffer: a buffer of its own
    { start: 400000, end: 400100, reused: true }, // past the end: nothing
  ];
  for (const { start, end, reused } of cases) {
    const handed = buffer;
    const read = await readInto(blob, start, end, buffer);
    assert.deepEqual(read.bytes, whole.subarray(Math.min(start, whole.length), Math.min(end, whole.length)), `${start}-${end}`);
    assert.equal(read.bytes.buffer === read.buffer, reused, `${start}-${end}`);
    if (!reused) assert.equal(read.buffer, handed, 'the buffer given comes back for the next read');
    buffer = read.buffer;
  }
  // A file that ends before its size says (changed on disk since it was
  // chosen): the bytes there are, and a buffer that can still be handed on.
  const short = { size: 100, slice: () => ({ stream: () => new Blob([whole.subarray(0, 3)]).stream() }) };
  const read = await readInto(short, 0, 100, buffer);
  assert.deepEqual(read.bytes, whole.subarray(0, 3));
  assert.equal(read.buffer.byteLength, 131072);
});

test('each member becomes an item as the core lists it', async () => {
  const { core } = modules[0];
  useCore(core);
  for (const entry of manifest.archives) {
    const bytes = inputFile(entry.file);
    const head = core.vfsHead(bytes.subarray(0, 16));
    if (!head.ok) continue;
    const listed = core.vfsList(bytes.subarray(0, 16 + head.directoryBytes), bytes.length);
    const blob = new Blob([bytes]);
    const made = await listArchive(blob, 'game');
    assert.equal(made.ok, listed.ok, entry.file);
    if (!listed.ok) continue;
    assert.equal(made.items.length, listed.members.length, entry.file);
    made.items.forEach((item, i) => {
      const member = listed.members[i];
      const where = `${entry.file} member ${i}`;
      assert.deepEqual(item.nameBytes, member.nameBytes, where);
      assert.equal(item.entry, i, where);
      assert.equal(item.path, `game/${item.member}`, where);
      assert.equal(item.size, member.size, where);
      assert.equal(item.error, member.message, where);
      if (member.code === 0) assert.deepEqual([item.source, item.start, item.offset], [blob, member.offset, member.offset], where);
      else assert.equal(item.kind, null, where);
    });
  }
});

// Every field of an item the page reads or sets.
const FIELDS = ['name', 'member', 'path', 'nameBytes', 'source', 'start', 'size', 'offset', 'entry', 'archive', 'sliced', 'edit',
  'history', 'kind', 'error', 'noThumb', 'row', 'cell', 'thumbJob', 'thumbSize', 'bitmap', 'sniffing'];

test("a member keeps what the page sets on it, apart from its neighbours'", async () => {
  const { core } = modules[0];
  useCore(core);
  const entry = manifest.archives.find((e) => {
    const bytes = inputFile(e.file);
    return core.vfsHead(bytes.subarray(0, 16)).entryCount >= 2 && !core.vfsList(bytes, bytes.length).members.some((m) => m.code);
  });
  const bytes = inputFile(entry.file);
  const blob = new Blob([bytes]);
  const [two, one] = (await listArchive(blob, null)).items;
  const fresh = Object.fromEntries(FIELDS.map((f) => [f, two[f]]));
  const pending = new Promise(() => {});
  const node = { id: 'a node' };
  const other = new Blob([new Uint8Array(5)]);
  const cases = [
    ['name', 'NEW.IPF'], ['member', 'NEW.IPF'], ['path', 'NEW.IPF'], ['nameBytes', new Uint8Array([78])],
    ['source', other], ['start', 0], ['size', 5], ['sliced', other], ['edit', { renamed: true }], ['history', []],
    ['kind', 'ipf'], ['kind', null], ['kind', undefined], ['kind', 'text'], ['error', 'broken'], ['error', null],
    ['noThumb', true], ['noThumb', false], ['row', node], ['row', null], ['cell', node], ['cell', null],
    ['thumbJob', pending], ['thumbJob', null], ['thumbSize', '4×3'], ['bitmap', node], ['sniffing', pending],
  ];
  for (const [field, value] of cases) {
    one[field] = value;
    assert.equal(one[field], value, `${field} set to ${String(value)}`);
    for (const f of FIELDS) (f === 'nameBytes' ? assert.deepEqual : assert.equal)(two[f], fresh[f], `${f} of the next member after ${field} was set`);
  }
  // A kind once known answers with the promise shared by that kind; a look under way is the member's own.
  const [a, b] = (await listArchive(blob, null)).items;
  a.kind = b.kind = 'vfs';
  assert.equal(a.sniffing, b.sniffing);
  assert.equal(await a.sniffing, 'vfs');
  a.sniffing = pending;
  assert.deepEqual([a.sniffing === pending, b.sniffing === pending], [true, false]);
  // The bytes asked for are the member's own.
  const three = (await listArchive(blob, 'game')).items[1];
  assert.deepEqual(new Uint8Array(await three.blob.arrayBuffer()), bytes.subarray(three.offset, three.offset + three.size));
  assert.equal(three.path, `game/${three.name}`);
});

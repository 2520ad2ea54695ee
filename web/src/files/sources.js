// files/ holds reading files and decoding them: the one reader of bytes
// (bytes.js), what was opened (this file), the workers (pool.js, worker.js,
// jobs.js) and the core's calls (core.js).
//
// What the user opened, as lists of items. An item is a Blob (a File, or a
// slice of an archive: slicing reads nothing) with a name, a path for the
// address, its size and its kind by content once known. Archives are read as
// their head, their directory and, on demand, each member.
import { sniffOther } from '../preview/kinds.js';
import { readBytes, readInto, release, spanOf } from './bytes.js';
import { known, membersOf } from './members.js';

let core = null;
export function useCore(c) {
  core = c;
}

// An item's bytes are `source` from `start` (a File, or the archive it lies
// in); its Blob is made only when asked for, since each slice costs the page
// a round trip to the browser. Every field an item may get is made at once,
// so that all items share one compact shape. An archive's members are items
// of another make (members.js) with the same fields, kept in columns.
class Item {
  constructor(name, path, source, start, size) {
    this.name = name;
    this.path = path;
    this.source = source;
    this.start = start;
    this.size = size;
    this.kind = undefined;
    this.error = null;
    this.sniffing = null;
    this.sliced = null;
    this.member = null;
    this.entry = undefined;
    this.archive = null;
    this.offset = undefined;
    this.nameBytes = undefined;
    this.edit = undefined;
    this.history = undefined;
    this.thumbJob = null;
    this.thumbSize = undefined;
    this.noThumb = false;
    this.bitmap = null;
    this.row = null; // the list's row and the grid's cell showing it, while made
    this.cell = null;
  }

  get blob() {
    this.sliced ??= spanOf(this.source, this.start, this.size);
    return this.sliced;
  }
}

export function makeItem(name, path, source, start = 0, size = source.size) {
  return new Item(name, path, source, start, size);
}

// Long loops over many members give the page back its turn this often, so
// that keys and scrolling answer while an archive is looked through.
const SLICE_MS = 5;
// Between slices the page waits for an idle moment (a frame drawn, no input
// waiting), or 100 ms at most; WebKit has no idle callback and takes the next task.
const breathe = () => new Promise((resolve) => (globalThis.requestIdleCallback
  ? requestIdleCallback(resolve, { timeout: 100 }) : setTimeout(resolve, 0)));

// What a worker job takes: the source and the span. The pool reads just
// that span (files/bytes.js) and hands the bytes to the worker. The kind,
// once known, spares the worker a look at the head.
export function bytesOf(item) {
  return { blob: item.source, start: item.start, end: item.start + item.size, kind: item.kind };
}

// The item's kind by its first 64 bytes: 'ipf', 'ipq', 'mcg', 'vfs' or null.
export function sniffItem(item) {
  if (!item.sniffing) {
    item.sniffing = readBytes(item.source, item.start, item.start + Math.min(64, item.size)).then(
      // A member is previewed whatever it holds; a file of its own only when it is an F&C file.
      (bytes) => (item.kind = core.sniff(bytes) ?? (item.archive ? sniffOther(bytes) : null)),
      (error) => {
        item.kind = null;
        item.error = String(error.message || error);
        return null;
      },
    );
  }
  return item.sniffing;
}

const SPAN = 1048576;
const GAP = 16384;

// Sniffs the members of one archive from few reads: members lie one after
// another, so one read takes the heads of neighbours whose bodies are small
// (at most 16 KiB apart, at most 1 MiB a read); a large member's head is read
// alone, so that the archive is never read whole.
async function sniffSpans(members, onEach) {
  const sorted = [...members].sort((a, b) => a.offset - b.offset);
  const headEnd = (m) => m.offset + Math.min(64, m.size);
  let buffer = new ArrayBuffer(SPAN);
  for (let i = 0; i < sorted.length; ) {
    const start = sorted[i].offset;
    let j = i + 1;
    while (j < sorted.length && sorted[j].offset - headEnd(sorted[j - 1]) <= GAP && headEnd(sorted[j]) - start <= SPAN) j++;
    const group = sorted.slice(i, j);
    const end = Math.max(...group.map(headEnd));
    let bytes = null;
    try {
      ({ bytes, buffer } = await readInto(group[0].archive, start, end, buffer));
    } catch {
      bytes = null;
    }
    // The span goes into the module once and each head is sniffed there:
    // a copy and a view per member would leave tens of MB for the collector
    // in an archive of 65,535 members.
    const span = bytes ? core.load(bytes) : null;
    const sniffHead = span?.ok ? (at, n) => span.sniffPart(at, n) : (at, n) => core.sniff(bytes.subarray(at, at + n));
    let since = performance.now();
    for (const item of group) {
      if (performance.now() - since > SLICE_MS) {
        await breathe();
        since = performance.now();
      }
      if (item.kind === undefined) {
        const at = item.offset - start;
        const n = Math.min(64, item.size);
        const kind = bytes ? sniffHead(at, n) ?? sniffOther(bytes.subarray(at, at + n)) : null;
        item.kind = kind;
        item.sniffing = known(kind);
      }
      onEach?.(item);
    }
    if (span?.ok) span.release();
    if (bytes?.buffer !== buffer) release(bytes?.buffer);
    i = j;
  }
  release(buffer);
}

// Sniffs many items, a bounded number at once.
export async function sniffAll(items, onEach, width = 16) {
  const members = items.filter((i) => i.archive && !i.sniffing);
  if (members.length > 0) {
    await sniffSpans(members, onEach);
    const done = new Set(members);
    items = items.filter((i) => !done.has(i));
  }
  let next = 0;
  async function lane() {
    while (next < items.length) {
      const item = items[next++];
      await sniffItem(item);
      onEach?.(item);
    }
  }
  await Promise.all(Array.from({ length: Math.min(width, items.length) }, lane));
}

// The members of a VFS archive: {ok, items} or {ok: false, message}.
export async function listArchive(blob, prefix) {
  const first = core.vfsHead(await readBytes(blob, 0, 16));
  if (!first.ok) return first;
  const directory = await readBytes(blob, 0, 16 + first.directoryBytes);
  const listing = core.vfsColumns(directory, blob.size);
  release(directory.buffer);
  if (!listing.ok) return listing;
  return { ok: true, items: membersOf(listing.columns, blob, prefix) };
}

// Every file below a dropped folder entry. readEntries hands out a batch at a
// time (100 in Chromium) and an empty one at the end.
async function walkEntry(entry, out) {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
    out.push({ file, path: entry.fullPath.replace(/^\//, '') });
    return;
  }
  if (!entry.isDirectory) return;
  const reader = entry.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) await walkEntry(child, out);
  }
}

// Every file below a dropped folder's handle, where the browser gives one
// (Chromium: on a page opened from file:// its entries cannot be read).
async function walkHandle(handle, path, out) {
  if (handle.kind === 'file') {
    out.push({ file: await handle.getFile(), path });
    return;
  }
  for await (const [name, child] of handle.entries()) await walkHandle(child, `${path}/${name}`, out);
}

// Files from a drop: {files: [{file, path}], folder: the dropped folder's name or null}.
export async function droppedFiles(dataTransfer) {
  // Taken before the first wait: the drop's items last only as long as its event.
  // A dropped file is taken as the File it is: WebKit's entry of a file made
  // in memory has no path, and reading it through the entry fails.
  const dropped = [...dataTransfer.items].filter((i) => i.kind === 'file').map((i) => {
    const entry = i.webkitGetAsEntry?.();
    return { entry, file: i.getAsFile(), handle: entry?.isDirectory ? i.getAsFileSystemHandle?.() : null };
  }).filter((d) => d.entry);
  const entries = dropped.map((d) => d.entry);
  const out = [];
  if (entries.length === 0) {
    for (const file of dataTransfer.files) out.push({ file, path: file.name });
    return { files: out, folder: null };
  }
  for (const { entry, file, handle } of dropped) {
    if (entry.isFile && file) out.push({ file, path: file.name });
    else if (handle) await walkHandle(await handle, entry.name, out);
    else await walkEntry(entry, out);
  }
  const folder = entries.length === 1 && entries[0].isDirectory ? entries[0].name : null;
  return { files: out, folder };
}

// Files from an <input type=file> (webkitdirectory gives relative paths).
export function pickedFiles(input) {
  const files = [...input.files].map((file) => ({ file, path: file.webkitRelativePath || file.name }));
  const first = files[0]?.path ?? '';
  const folder = input.webkitdirectory && first.includes('/') ? first.split('/')[0] : null;
  return { files, folder };
}

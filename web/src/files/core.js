// The F&C core (the plug-ins' own decoders compiled to WebAssembly) behind
// plain JavaScript calls. An ES module for a Web Worker or Node: it is given
// the module's bytes and touches neither the page nor the network.
//
// Every call copies its input into the module's memory, copies its answer
// out, and frees what it allocated, also when it fails; load() instead
// copies a file in once for several questions, until its release(). A failure is
// { ok: false, code, message }: the system's result code (2 not ours,
// 3 broken, 4 no memory, 10 data end early, -1 unsupported depth,
// 21 file over the limit, 22 picture over the limit) and one sentence.
import { release } from './bytes.js';

// The smallest module using a 128-bit operation: valid only where the engine has wasm SIMD.
const SIMD_PROBE = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11,
]);

export function wasmSimdSupported() {
  try {
    return WebAssembly.validate(SIMD_PROBE);
  } catch {
    return false;
  }
}

const KINDS = [null, 'ipf', 'ipq', 'mcg', 'vfs'];
const WANT_INDICES = 1;
const WANT_RGBA = 2;
const SNIFF_BYTES = 64;
const VFS_HEAD_BYTES = 16;
const VFS_ENTRY_BYTES = 32;
const MEMBER_RECORD_BYTES = 40;
const SCRATCH_BYTES = 64;
const NO_MEMORY = 4;
const INTERNAL_ERROR = 8;
const INPUT_TOO_LARGE = 21;

// `watch` may wrap the module's exports (the tests count the calls made).
export async function instantiateCore(wasmBytes, watch = (exports) => exports) {
  const made = await WebAssembly.instantiate(wasmBytes, {});
  const instance = made instanceof WebAssembly.Instance ? made : made.instance;
  const ex = watch(instance.exports);
  ex._initialize();
  return makeCore(ex);
}

function makeCore(ex) {
  const text = new TextDecoder('utf-8');
  const heap = () => new Uint8Array(ex.memory.buffer);
  const view = () => new DataView(ex.memory.buffer);
  // Out-parameters of every call: one block for the module's lifetime.
  const scratch = ex.malloc(SCRATCH_BYTES);
  if (scratch === 0) throw new Error('the core has no memory for its first block');

  const cString = (at) => {
    const bytes = heap();
    let end = at;
    while (bytes[end] !== 0) end += 1;
    return text.decode(bytes.subarray(at, end));
  };
  const failure = (code, describeCode) => ({ ok: false, code, message: cString(describeCode(code)) });
  const pictureFailure = (code) => failure(code, ex.fc_picture_message);
  const archiveFailure = (code) => failure(code, ex.fc_archive_message);

  // A trap in the module becomes code 8.
  const trapped = (onFailure, use) => {
    try {
      return use();
    } catch (error) {
      if (!(error instanceof WebAssembly.RuntimeError)) throw error;
      return onFailure(INTERNAL_ERROR);
    }
  };
  // A copy of `bytes` in the module's memory: its address, or 0.
  const copyIn = (bytes) => {
    const address = ex.malloc(Math.max(bytes.length, 1));
    if (address !== 0) heap().set(bytes, address);
    return address;
  };
  // Runs `use(address, length)` on a copy of `bytes`, freed afterwards whatever happens.
  const withInput = (bytes, onFailure, use) => {
    const address = copyIn(bytes);
    if (address === 0) return onFailure(NO_MEMORY);
    try {
      return trapped(onFailure, () => use(address, bytes.length));
    } finally {
      ex.free(address);
    }
  };
  const i32 = (at) => view().getInt32(at, true);
  const u32 = (at) => view().getUint32(at, true);

  const limits = Object.freeze({ maxInputBytes: ex.fc_max_input_bytes(), maxPixels: ex.fc_max_pixels() });

  const sniffAt = (at, length) => KINDS[ex.fc_sniff(at, Math.min(length, SNIFF_BYTES))] ?? null;

  function sniff(bytes) {
    return withInput(bytes.subarray(0, SNIFF_BYTES), () => null, sniffAt);
  }

  function frameShape(at, length, index) {
    const code = ex.fc_describe_frame(at, length, index, scratch);
    if (code !== 0) return { width: 0, height: 0, depth: 0, colours: 0, ...pictureFailure(code) };
    return { width: i32(scratch), height: i32(scratch + 4), depth: i32(scratch + 8), colours: i32(scratch + 12) };
  }

  // The picture as shown (an IPQ's frames stacked, the first on top) and,
  // unless options.frames is false, each frame alone; a frame that cannot
  // be described carries its own code and message.
  function describeAt(at, length, options = {}) {
    const code = ex.fc_describe(at, length, scratch);
    if (code !== 0) return pictureFailure(code);
    const shown = {
      ok: true,
      kind: KINDS[i32(scratch)],
      frameCount: i32(scratch + 4),
      width: i32(scratch + 8),
      height: i32(scratch + 12),
      depth: i32(scratch + 16),
      colours: i32(scratch + 20),
    };
    if (options.frames === false) return shown;
    shown.frames = [];
    for (let index = 0; index < shown.frameCount; index += 1) shown.frames.push(frameShape(at, length, index));
    return shown;
  }

  function describe(bytes, options = {}) {
    if (bytes.length > limits.maxInputBytes) return pictureFailure(INPUT_TOO_LARGE);
    return withInput(bytes, pictureFailure, (at, length) => describeAt(at, length, options));
  }

  // The record's pixels as copies of their own, or (copy false) as views
  // into the module's memory, valid only until the record is released.
  function readDecoded(record, copy = true) {
    const width = i32(record);
    const height = i32(record + 4);
    const depth = i32(record + 8);
    const colours = i32(record + 12);
    const pixels = width * height;
    const indicesAt = u32(record + 16);
    const rgbaAt = u32(record + 20);
    const buffer = ex.memory.buffer;
    const take = (Type, at, count) => (copy ? new Type(buffer.slice(at, at + count * Type.BYTES_PER_ELEMENT)) : new Type(buffer, at, count));
    return {
      ok: true,
      width,
      height,
      depth,
      palette: depth < 24 ? take(Uint32Array, record + 24, colours) : null,
      indices: indicesAt !== 0 ? take(Uint8Array, indicesAt, pixels) : null,
      rgba: rgbaAt !== 0 ? take(Uint8ClampedArray, rgbaAt, 4 * pixels) : null,
    };
  }

  // Frame -1 is the whole picture (an IPQ stacked, the first frame on top);
  // 0 to frameCount - 1 one IPQ frame. options.indices / options.rgba
  // (both true unless false) leave out what the caller does not need.
  // options.within(picture), when given, is handed the pixels as views into
  // the module's memory (no copy, valid only during the call) and its answer
  // is the decode's: a thumbnail leaves no picture-sized garbage behind.
  function decodeAt(at, length, frame = -1, options = {}) {
    const want = (options.indices === false ? 0 : WANT_INDICES) | (options.rgba === false ? 0 : WANT_RGBA);
    const code = ex.fc_decode(at, length, frame | 0, want, scratch);
    if (code !== 0) return pictureFailure(code);
    const record = u32(scratch);
    try {
      return options.within ? options.within(readDecoded(record, false)) : readDecoded(record);
    } finally {
      ex.fc_release(record);
    }
  }

  function decode(bytes, frame = -1, options = {}) {
    if (bytes.length > limits.maxInputBytes) return pictureFailure(INPUT_TOO_LARGE);
    return withInput(bytes, pictureFailure, (at, length) => decodeAt(at, length, frame, options));
  }

  // A file copied into the module's memory once, for as many questions as
  // a job asks of it: sniff(), describe(options), decode(frame, options),
  // each answering as the calls above do; release() frees the copy.
  function load(bytes) {
    if (bytes.length > limits.maxInputBytes) return pictureFailure(INPUT_TOO_LARGE);
    const at = copyIn(bytes);
    if (at === 0) return pictureFailure(NO_MEMORY);
    const { length } = bytes;
    let released = false;
    const ask = (onFailure, use) => {
      if (released) throw new Error('the file was released from the module');
      return trapped(onFailure, use);
    };
    return {
      ok: true,
      sniff: () => ask(() => null, () => sniffAt(at, length)),
      // The kind of the part from `offset`, `partLength` bytes (clipped to
      // the file): an archive's member heads, read as one span, are sniffed
      // in place, with nothing made per member for the collector.
      sniffPart(offset, partLength) {
        if (released) throw new Error('the file was released from the module');
        const from = Math.min(offset, length);
        try {
          return sniffAt(at + from, Math.min(partLength, length - from));
        } catch (error) {
          if (!(error instanceof WebAssembly.RuntimeError)) throw error;
          return null;
        }
      },
      describe: (options) => ask(pictureFailure, () => describeAt(at, length, options)),
      decode: (frame, options) => ask(pictureFailure, () => decodeAt(at, length, frame, options)),
      release() {
        if (!released) ex.free(at);
        released = true;
      },
    };
  }

  // The 16-byte head: how many directory bytes follow it.
  function vfsHead(bytes) {
    return withInput(bytes.subarray(0, VFS_HEAD_BYTES), archiveFailure, (at, length) => {
      const code = ex.fc_vfs_head(at, length, scratch);
      if (code !== 0) return archiveFailure(code);
      const entryCount = u32(scratch);
      return { ok: true, entryCount, directoryBytes: entryCount * VFS_ENTRY_BYTES };
    });
  }

  // A member as vfsList gives it unless asked otherwise.
  const plainMember = (names, nameFrom, nameTo, offset, size, code, message, position) => ({
    nameBytes: names.subarray(nameFrom, nameTo), offset, size, position, code, message,
  });

  // Records listed at a time: the module's memory holds the directory and
  // this many records, not a record for each of 65,535 members (2.6 MB the
  // module would keep for as long as the page lives).
  const LIST_PART = 4096;
  const NAME_ROOM = 16; // a record's name bytes, at most

  // The members of the head and directory as columns, one typed array a
  // field, and every name in one buffer (member i's from nameAt[i] to
  // nameAt[i + 1]): an archive of 65,535 members is a few arrays, not that
  // many objects for the collector. {ok, columns: {count, names, nameAt,
  // offsets, sizes, codes, positions, message(code)}} or a failure.
  // `part`: records listed at a time.
  function vfsColumns(headAndDirectory, archiveSize, part = LIST_PART) {
    const head = vfsHead(headAndDirectory);
    if (!head.ok) return head;
    const count = head.entryCount;
    const room = Math.max(1, Math.min(count, part));
    const records = ex.malloc(room * MEMBER_RECORD_BYTES);
    if (records === 0) return archiveFailure(NO_MEMORY);
    const columns = {
      count, names: new Uint8Array(count * NAME_ROOM), nameAt: new Uint32Array(count + 1), offsets: new Float64Array(count),
      sizes: new Float64Array(count), codes: new Int32Array(count), positions: new Uint32Array(count), message: memberMessage,
    };
    try {
      return withInput(headAndDirectory, archiveFailure, (at, length) => {
        // Once even for no entries: the call also judges the head and directory.
        let first = 0;
        do {
          const code = ex.fc_vfs_list(at, length, Number(archiveSize), first, records, room);
          if (code !== 0) return archiveFailure(code);
          readRecords(records, first, Math.min(room, count - first), columns);
          first += room;
        } while (first < count);
        // The names packed as read: the buffer made for the longest gives its memory back.
        const made = columns.names;
        columns.names = made.slice(0, columns.nameAt[count]);
        release(made.buffer);
        return { ok: true, columns };
      });
    } finally {
      ex.free(records);
    }
  }

  // `n` records from the module's `records` into the columns, from member `first` on.
  function readRecords(records, first, n, columns) {
    const bytes = heap();
    const fields = view();
    const { names, nameAt } = columns;
    for (let i = 0; i < n; i += 1) {
      const at = records + i * MEMBER_RECORD_BYTES;
      const member = first + i;
      columns.offsets[member] = fields.getFloat64(at, true);
      columns.positions[member] = fields.getUint32(at + 8, true);
      columns.sizes[member] = fields.getUint32(at + 12, true);
      columns.codes[member] = fields.getInt32(at + 16, true);
      const nameLength = Math.min(fields.getUint32(at + 20, true), NAME_ROOM);
      nameAt[member + 1] = nameAt[member] + nameLength;
      // Names are short: a loop makes no view of the module's memory per member.
      for (let from = at + 24, to = nameAt[member], end = nameAt[member + 1]; to < end; from += 1, to += 1) names[to] = bytes[from];
    }
  }

  const memberMessage = (code) => cString(ex.fc_member_message(code));

  // The members from the head and directory alone (the archive's first
  // 16 + directoryBytes bytes) and the archive's size. A member whose bytes
  // cannot be had, as extraction would refuse it, has a non-zero code and
  // its message; the others have code 0, and their bytes are
  // file.slice(offset, offset + size).
  function vfsList(headAndDirectory, archiveSize, make = plainMember) {
    const listing = vfsColumns(headAndDirectory, archiveSize);
    if (!listing.ok) return listing;
    const table = listing.columns;
    const members = new Array(table.count);
    for (let i = 0; i < table.count; i += 1) {
      const code = table.codes[i];
      members[i] = make(table.names, table.nameAt[i], table.nameAt[i + 1], table.offsets[i], table.sizes[i],
        code, code === 0 ? null : memberMessage(code), table.positions[i]);
    }
    return { ok: true, members };
  }

  return {
    limits,
    sniff,
    describe,
    decode,
    load,
    vfsHead,
    vfsList,
    vfsColumns,
    // The module's memory in bytes: it grows to the largest picture decoded and stays.
    memoryBytes: () => ex.memory.buffer.byteLength,
  };
}

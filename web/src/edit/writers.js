// fc_writers.wasm behind plain calls, loaded on the page's first edit
// (loadWriters; the module imports nothing: instantiate with {}, call
// _initialize once). Every call copies its input into the module's memory, copies the
// answer out and frees both; a refusal is { ok: false, message } in fcview's
// words, after the name of the file it is about: `picture` (an index) names
// an input PNG, `member` a member's name, neither the output.
import { writersBytes } from '../files/assets.js';

const KIND = { ipf: 1, ipq: 2, mcg: 3 };
const PICTURE_BYTES = 1048; // FcPngPicture
const RECORD_BYTES = 16; // FcPackMember, FcReplacement, FcVfsPiece
export const ARCHIVE_BYTES = 0xffffffff; // FcVfsPiece.Source of the archive's own bytes

let loading = null;

// The module, fetched and started once, when the user first edits or encodes.
export function loadWriters() {
  loading ??= writersBytes().then(instantiateWriters);
  loading.catch(() => (loading = null));
  return loading;
}

export async function instantiateWriters(wasmBytes) {
  const { instance } = await WebAssembly.instantiate(wasmBytes, {});
  const ex = instance.exports;
  ex._initialize();
  const view = () => new DataView(ex.memory.buffer);
  const heap = () => new Uint8Array(ex.memory.buffer);
  const cString = (at) => {
    const bytes = heap();
    let end = at;
    while (bytes[end] !== 0) end += 1;
    return new TextDecoder().decode(bytes.subarray(at, end));
  };
  // Blocks for one call, freed when it ends whatever happens.
  const withBlocks = (use) => {
    const blocks = [];
    const alloc = (size) => {
      const at = ex.malloc(Math.max(size, 1));
      if (at === 0) throw new Error('the writers module has no memory left');
      blocks.push(at);
      return at;
    };
    try {
      return use(alloc);
    } finally {
      blocks.forEach((at) => ex.free(at));
    }
  };
  const copyIn = (alloc, bytes) => {
    const at = alloc(bytes.length);
    heap().set(bytes, at);
    return at;
  };

  // A picture record (FcPngPicture) at `at`: { width, height, colourType (0, 2, 3), bitDepth, palette (0xRRGGBB list), pixels }.
  const putPicture = (alloc, at, p) => {
    const pixels = copyIn(alloc, p.pixels);
    const fields = view();
    [p.width, p.height, p.colourType, p.bitDepth, p.palette?.length ?? 0, pixels].forEach((value, k) =>
      fields.setUint32(at + 4 * k, value, true));
    (p.palette ?? []).forEach((rgb, k) => fields.setUint32(at + 24 + 4 * k, rgb, true));
  };

  // An FcEncoded answer as { ok, bytes } or { ok: false, message, picture? }, released.
  function readEncoded(answer) {
    try {
      const fields = view();
      if (fields.getInt32(answer, true) !== 0) {
        const picture = fields.getInt32(answer + 4, true);
        const message = cString(fields.getUint32(answer + 16, true));
        return { ok: false, message, ...(picture >= 0 ? { picture } : {}) };
      }
      const at = fields.getUint32(answer + 12, true);
      return { ok: true, bytes: heap().slice(at, at + fields.getUint32(answer + 8, true)) };
    } finally {
      ex.fc_encoded_release(answer);
    }
  }

  // `smallest`: fcview encode --smallest's deeper search; by default its default one.
  function encode(kind, pictures, { smallest = false } = {}) {
    return withBlocks((alloc) => {
      const records = alloc(PICTURE_BYTES * pictures.length);
      pictures.forEach((p, i) => putPicture(alloc, records + PICTURE_BYTES * i, p));
      return readEncoded(ex.fc_encode(KIND[kind], records, pictures.length, smallest ? 1 : 0));
    });
  }

  // The IPQ file's bytes with frame `frame` (from 0) made of `picture`, in the file's own palette.
  function replaceFrame(ipq, frame, picture) {
    return withBlocks((alloc) => {
      const record = alloc(PICTURE_BYTES);
      putPicture(alloc, record, picture);
      return readEncoded(ex.fc_ipq_replace_frame(copyIn(alloc, ipq), ipq.length, frame, record));
    });
  }

  function readLayout(answer) {
    try {
      const f = view();
      if (f.getInt32(answer + 8, true) !== 0) {
        const member = f.getInt32(answer + 12, true);
        return { ok: false, message: cString(f.getUint32(answer + 32, true)), ...(member >= 0 ? { member } : {}) };
      }
      const headAt = f.getUint32(answer + 16, true);
      const piecesAt = f.getUint32(answer + 24, true);
      const pieces = [];
      for (let i = 0; i < f.getUint32(answer + 28, true); i += 1) {
        const at = piecesAt + RECORD_BYTES * i;
        pieces.push({
          from: f.getFloat64(at, true), size: f.getUint32(at + 8, true), source: f.getUint32(at + 12, true),
        });
      }
      const head = heap().slice(headAt, headAt + f.getUint32(answer + 20, true));
      return { ok: true, size: f.getFloat64(answer, true), head, pieces };
    } finally {
      ex.fc_vfs_layout_release(answer);
    }
  }

  // members: [{ name (code page 932 bytes), size }], in the archive's order.
  function planPack(members) {
    return withBlocks((alloc) => {
      const names = new Uint8Array(members.reduce((sum, m) => sum + m.name.length, 0));
      const records = alloc(RECORD_BYTES * members.length);
      let nameAt = 0;
      members.forEach((m, i) => {
        const f = view();
        f.setFloat64(records + RECORD_BYTES * i, m.size, true);
        f.setUint32(records + RECORD_BYTES * i + 8, nameAt, true);
        f.setUint32(records + RECORD_BYTES * i + 12, m.name.length, true);
        names.set(m.name, nameAt);
        nameAt += m.name.length;
      });
      return readLayout(ex.fc_vfs_plan_pack(records, members.length, copyIn(alloc, names), names.length));
    });
  }

  // head: the archive's first 16 + 32 * count bytes; replacements: [{ entry, size }].
  function planReplace(head, archiveSize, replacements) {
    return withBlocks((alloc) => {
      const records = alloc(RECORD_BYTES * replacements.length);
      replacements.forEach((r, i) => {
        view().setFloat64(records + RECORD_BYTES * i, r.size, true);
        view().setUint32(records + RECORD_BYTES * i + 8, r.entry, true);
      });
      const headAt = copyIn(alloc, head);
      return readLayout(ex.fc_vfs_plan_replace(headAt, head.length, archiveSize, records, replacements.length));
    });
  }

  return { encode, replaceFrame, planPack, planReplace };
}

// The archive's parts in order, as the page hands them to new Blob([...]):
// `archive(from, size)` gives the original's bytes (file.slice), `input(k)`
// input k's (a member's or replacement's bytes).
export function layoutParts(layout, archive, input) {
  const part = (p) => (p.source === ARCHIVE_BYTES ? archive(p.from, p.size) : input(p.source));
  return [layout.head, ...layout.pieces.map(part)];
}

// PNG files read as fcview's reader reads them, for the writers module: the
// palette kept as stored (its entries, in their order), grey kept as indexes
// into the grey ramp, everything else as RGB; refused in fcview's words for
// what the F&C formats cannot hold (16-bit samples, more than 2^28 pixels,
// any pixel not fully opaque). The image data is inflated by the browser's
// DecompressionStream, never past the size the header promises.
import { crc32 } from '../export/png.js';

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const NOT_OPAQUE = 'has pixels that are not fully opaque; these formats hold no transparency';
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const DEPTHS = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] };
const USER_LIMIT = 1000000; // the largest width or height a PNG reader takes by default


// A refusal is an error marked as one; anything else is the page's own fault.
const refusal = (message) => Object.assign(new Error(message), { refused: true });
const damaged = (why) => refusal(`is a damaged PNG file: ${why}`);

// The chunks up to IEND: the header, PLTE, tRNS and the joined IDAT data.
function readChunks(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const found = { idat: [], palette: null, trns: null, header: null };
  // What follows the image data is never read: the picture is whole without it.
  for (let at = 8; ; ) {
    // The header's refusals come as the image data begins, where fcview's reader stops reading the header.
    if (found.header && found.idat.length === 0 && at + 8 <= bytes.length && view.getUint32(at + 4) === 0x49444154) refuseHeader(found.header);
    const past = at + 12 > bytes.length || view.getUint32(at) > 0x7fffffff || at + 12 + view.getUint32(at) > bytes.length;
    if (past && found.idat.length > 0) return found;
    if (past) throw damaged('the file ends early');
    const length = view.getUint32(at);
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (found.idat.length > 0 && type !== 'IDAT') return found;
    const data = bytes.subarray(at + 8, at + 8 + length);
    const critical = (bytes[at + 4] & 0x20) === 0;
    const sound = crc32(bytes.subarray(at + 4, at + 8 + length)) === view.getUint32(at + 8 + length);
    at += 12 + length;
    // A damaged ancillary chunk is passed over, as libpng does by default.
    if (!sound && critical) throw damaged(`${type}: CRC error`);
    if (!sound) continue;
    if (!found.header && type !== 'IHDR') throw damaged('IHDR must come first');
    if (type === 'IHDR') found.header = header(data);
    else if (type === 'PLTE' && !found.palette && found.idat.length === 0) found.palette = data;
    else if (type === 'tRNS' && !found.trns && found.idat.length === 0) found.trns = data;
    else if (type === 'IDAT') found.idat.push(data);
    else if (type === 'IEND') return found;
    else if (critical) throw damaged(`${type}: unknown critical chunk`);
  }
}

// What the F&C formats cannot hold, known from the header alone.
function refuseHeader(h) {
  if (h.depth === 16) throw refusal('has 16-bit samples; these formats hold 8 bits a sample at most');
  if (h.width * h.height > 2 ** 28) throw refusal('is too large');
}

function header(data) {
  if (data.length !== 13) throw damaged('invalid IHDR length');
  const view = new DataView(data.buffer, data.byteOffset, 13);
  const h = { width: view.getUint32(0), height: view.getUint32(4), depth: data[8], type: data[9], interlace: data[12] };
  if (h.width === 0 || h.height === 0 || h.width > 0x7fffffff || h.height > 0x7fffffff) throw damaged('invalid image size in IHDR');
  if (h.width > USER_LIMIT || h.height > USER_LIMIT) throw damaged('image size exceeds user limits in IHDR');
  if (!DEPTHS[h.type]?.includes(h.depth)) throw damaged('invalid bit depth or colour type in IHDR');
  if (data[10] !== 0 || data[11] !== 0 || h.interlace > 1) throw damaged('unknown compression, filter or interlace method');
  return h;
}

// The passes of the picture's rows: the whole picture, or Adam7's seven.
function passes({ width, height, interlace }) {
  if (!interlace) return [{ x0: 0, y0: 0, dx: 1, dy: 1, w: width, h: height }];
  const steps = [[0, 0, 8, 8], [4, 0, 8, 8], [0, 4, 4, 8], [2, 0, 4, 4], [0, 2, 2, 4], [1, 0, 2, 2], [0, 1, 1, 2]];
  return steps.map(([x0, y0, dx, dy]) => ({
    x0, y0, dx, dy, w: Math.ceil(Math.max(0, width - x0) / dx), h: Math.ceil(Math.max(0, height - y0) / dy),
  }));
}

// The inflated image data, at most `size` bytes of it.
async function inflate(parts, size) {
  const out = new Uint8Array(size);
  let filled = 0;
  const stream = new Blob(parts).stream().pipeThrough(new DecompressionStream('deflate'));
  const reader = stream.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      const take = Math.min(value.length, size - filled);
      out.set(value.subarray(0, take), filled);
      filled += take;
      if (filled === size) break;
    }
  } catch {
    throw damaged('the image data does not inflate');
  } finally {
    reader.cancel().catch(() => {});
  }
  if (filled < size) throw damaged('not enough image data');
  return out;
}

function unfilter(data, at, pass, bpp, rowBytes) {
  const rows = [];
  let previous = new Uint8Array(rowBytes);
  for (let y = 0; y < pass.h; y++) {
    const filter = data[at];
    const row = data.subarray(at + 1, at + 1 + rowBytes);
    at += 1 + rowBytes;
    for (let i = 0; i < rowBytes; i++) {
      const a = i >= bpp ? row[i - bpp] : 0;
      const b = previous[i];
      const c = i >= bpp ? previous[i - bpp] : 0;
      if (filter === 1) row[i] += a;
      else if (filter === 2) row[i] += b;
      else if (filter === 3) row[i] += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        row[i] += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      } else if (filter !== 0) throw damaged('bad adaptive filter value');
    }
    rows.push(row);
    previous = row;
  }
  return { rows, at };
}

// Every pixel's samples (channels of 8 bits, or an index of `depth` bits) in picture order.
async function samples(h, idat) {
  const channels = CHANNELS[h.type];
  const bits = channels * h.depth;
  const bpp = Math.max(1, bits >> 3);
  const list = passes(h).filter((p) => p.w > 0 && p.h > 0);
  const total = list.reduce((sum, p) => sum + p.h * (1 + Math.ceil((p.w * bits) / 8)), 0);
  const data = await inflate(idat, total);
  const out = new Uint8Array(h.width * h.height * channels);
  let at = 0;
  for (const pass of list) {
    const rowBytes = Math.ceil((pass.w * bits) / 8);
    const done = unfilter(data, at, pass, bpp, rowBytes);
    at = done.at;
    done.rows.forEach((row, y) => {
      if (h.depth === 8 && pass.dx === 1) return out.set(row, (pass.y0 + y * pass.dy) * h.width * channels);
      for (let x = 0; x < pass.w; x++) {
        const target = ((pass.y0 + y * pass.dy) * h.width + pass.x0 + x * pass.dx) * channels;
        if (h.depth === 8) out.set(row.subarray(x * channels, (x + 1) * channels), target);
        else out[target] = (row[(x * h.depth) >> 3] >> (8 - h.depth - ((x * h.depth) & 7))) & ((1 << h.depth) - 1);
      }
    });
  }
  return out;
}

// Palette and grey pictures: indexes, refused where one lies past the palette or is not opaque.
function indexed(h, pixels, found) {
  let palette = [];
  const alpha = new Uint8Array(256).fill(255);
  if (h.type === 3) {
    const stored = found.palette;
    if (!stored || stored.length % 3 !== 0 || stored.length === 0) throw damaged('PLTE: invalid or missing');
    for (let i = 0; i < Math.min(stored.length / 3, 1 << h.depth); i++) {
      palette.push((stored[3 * i] << 16) | (stored[3 * i + 1] << 8) | stored[3 * i + 2]);
    }
    if (found.trns && found.trns.length <= palette.length) alpha.set(found.trns);
  } else {
    palette = null;
    const top = (1 << h.depth) - 1;
    if (found.trns?.length === 2) {
      const grey = (found.trns[0] << 8) | found.trns[1];
      if (grey <= top) alpha[grey] = 0;
    }
  }
  const count = palette ? palette.length : 1 << h.depth;
  for (const index of pixels) {
    if (index >= count) throw refusal('has a pixel whose index lies beyond its palette');
    if (alpha[index] !== 255) throw refusal(NOT_OPAQUE);
  }
  return { width: h.width, height: h.height, colourType: h.type, bitDepth: h.depth, palette: palette ?? [], pixels };
}

// True colour, grey with alpha and RGBA: RGB, refused where a pixel is not opaque.
function trueColour(h, pixels, found) {
  const channels = CHANNELS[h.type];
  const count = h.width * h.height;
  const rgb = new Uint8Array(count * 3);
  const key = h.type === 2 && found.trns?.length === 6 ? [0, 2, 4].map((i) => (found.trns[i] << 8) | found.trns[i + 1]) : null;
  for (let i = 0, at = 0; i < count; i++, at += channels) {
    const grey = h.type === 4;
    const r = pixels[at], g = grey ? r : pixels[at + 1], b = grey ? r : pixels[at + 2];
    const opaque = grey ? pixels[at + 1] === 255 : h.type === 6 ? pixels[at + 3] === 255 : !key || key[0] !== r || key[1] !== g || key[2] !== b;
    if (!opaque) throw refusal(NOT_OPAQUE);
    rgb[3 * i] = r;
    rgb[3 * i + 1] = g;
    rgb[3 * i + 2] = b;
  }
  return { width: h.width, height: h.height, colourType: 2, bitDepth: 8, palette: [], pixels: rgb };
}

// { ok: true, picture } for the writers module, or { ok: false, message: 'NAME: cause' }.
export async function readPng(bytes, name) {
  try {
    if (bytes.length < 8 || SIGNATURE.some((b, i) => bytes[i] !== b)) throw refusal('is not a PNG file');
    const found = readChunks(bytes);
    const h = found.header;
    refuseHeader(h);
    if (found.idat.length === 0) throw damaged('no image data');
    const pixels = await samples(h, found.idat);
    const picture = h.type === 0 || h.type === 3 ? indexed(h, pixels, found) : trueColour(h, pixels, found);
    return { ok: true, picture };
  } catch (error) {
    if (error.refused) return { ok: false, message: `${name}: ${error.message}` };
    if (error instanceof RangeError) return { ok: false, message: `${name}: out of memory` };
    throw error;
  }
}

export const isPng = (bytes) => bytes.length >= 8 && SIGNATURE.every((b, i) => bytes[i] === b);

// A ZIP that only stores, made as a Blob of parts: the headers are made
// here, a member's bytes go in as the Blob slice they are (nothing is copied:
// the browser reads them from the file when the ZIP is saved), and their CRC
// is found by reading them once, a piece at a time. Without ZIP64 a ZIP holds
// at most 65,535 files and 4 GiB.
import { crc32 } from './png.js';
import { forEachPiece } from '../files/bytes.js';

const PIECE = 8 * 1048576;
const FLUSH = 32 * 1048576;
export const MAX_FILES = 65535;
export const MAX_BYTES = 0xffffffff;
const UTF8_NAMES = 0x0800;

function dosTime(date) {
  const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
  const day = ((date.getFullYear() - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
  return [time, day];
}

function header(signature, fields, name) {
  const out = new Uint8Array(fields.reduce((n, [, bytes]) => n + bytes, 4) + name.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, signature, true);
  let at = 4;
  for (const [value, bytes] of fields) {
    if (bytes === 2) view.setUint16(at, value, true);
    else view.setUint32(at, value, true);
    at += bytes;
  }
  out.set(name, at);
  return out;
}

export async function blobCrc(blob, signal) {
  let crc = 0;
  await forEachPiece(blob, PIECE, (bytes) => (crc = crc32(bytes, crc)), signal);
  return crc;
}

export function createZip() {
  const [time, day] = dosTime(new Date());
  const central = [];
  let parts = [];
  let gathered = [];
  let held = 0;
  let offset = 0;
  let files = 0;

  // Bytes made in the page go into a Blob now and then, so that the page
  // itself does not hold them all.
  const put = (part) => {
    parts.push(part);
    if (!(part instanceof Blob)) held += part.length;
    if (held >= FLUSH) {
      gathered.push(new Blob(parts));
      parts = [];
      held = 0;
    }
  };

  // Adds a file of `size` bytes, `body` (a Blob or bytes) with its CRC;
  // false when the ZIP would pass what it can hold.
  function add(text, body, size, crc) {
    const name = new TextEncoder().encode(text);
    if (files + 1 > MAX_FILES || offset + 30 + name.length + size > MAX_BYTES) return false;
    const common = [[20, 2], [UTF8_NAMES, 2], [0, 2], [time, 2], [day, 2], [crc, 4], [size, 4], [size, 4], [name.length, 2], [0, 2]];
    put(header(0x04034b50, common, name));
    put(body);
    central.push(header(0x02014b50, [[20, 2], ...common, [0, 2], [0, 2], [0, 2], [0, 4], [offset, 4]], name));
    offset += 30 + name.length + size;
    files++;
    return true;
  }

  return {
    addBytes: (name, bytes) => add(name, bytes, bytes.length, crc32(bytes)),
    async addBlob(name, blob, signal) {
      return add(name, blob, blob.size, await blobCrc(blob, signal));
    },
    files: () => files,
    finish() {
      const size = central.reduce((n, c) => n + c.length, 0);
      const end = header(0x06054b50, [[0, 2], [0, 2], [files, 2], [files, 2], [size, 4], [offset, 4], [0, 2]], new Uint8Array(0));
      return new Blob([...gathered, ...parts, ...central, end], { type: 'application/zip' });
    },
  };
}

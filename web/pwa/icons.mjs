// The installed app's icons, drawn here so that the build needs no image
// file from anywhere: a picture of a sunset over hills with a strip of four
// palette colours below it, on a dark rounded tile.
//   iconPng(size)                    the tile, for "any" use
//   iconPng(size, { maskable: true }) full-bleed background, the picture kept
//                                     inside the centre circle a launcher may cut
import { deflateSync } from 'node:zlib';
// The page's own CRC: node:zlib has one only from Node 20.15 on, and the
// build runs on Debian 12's Node 18.
import { crc32 } from '../src/export/png.js';

const TILE = [0x1f, 0x2a, 0x44];
const FRAME = [0xf4, 0xf1, 0xea];
const SKY_TOP = [0x4b, 0x3b, 0x8c];
const SKY_LOW = [0xf2, 0x8c, 0x4b];
const SUN = [0xff, 0xe0, 0x7a];
const HILLS = [0x2e, 0x5e, 0x4e];
const NEAR_HILLS = [0x1e, 0x40, 0x36];
const SWATCHES = [[0xd9, 0x48, 0x3b], [0xf2, 0xb1, 0x34], [0x3a, 0x9a, 0x6b], [0x3b, 0x6f, 0xd6]];

function mix(a, b, t) {
  return a.map((v, i) => v + (b[i] - v) * t);
}

function inRoundedRect(x, y, [x0, y0, x1, y1], r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  const dx = Math.max(x0 + r - x, 0, x - (x1 - r));
  const dy = Math.max(y0 + r - y, 0, y - (y1 - r));
  return dx * dx + dy * dy <= r * r;
}

// The colour at (x, y) of the drawing in a unit square, or null (transparent).
function paint(x, y, maskable) {
  let colour = maskable || inRoundedRect(x, y, [0, 0, 1, 1], 0.2) ? TILE : null;
  // The picture sits in [0.2, 0.8] for the tile; a maskable icon keeps it
  // within the middle 80% circle, so it is drawn smaller.
  const s = maskable ? 0.78 : 1;
  const u = (x - 0.5) / s + 0.5;
  const v = (y - 0.5) / s + 0.5;
  if (inRoundedRect(u, v, [0.17, 0.19, 0.83, 0.72], 0.04)) colour = FRAME;
  if (inRoundedRect(u, v, [0.21, 0.23, 0.79, 0.68], 0.01)) {
    colour = mix(SKY_TOP, SKY_LOW, (v - 0.23) / 0.45);
    if ((u - 0.58) ** 2 + (v - 0.5) ** 2 <= 0.1 ** 2) colour = SUN;
    if (v > 0.56 + 0.05 * Math.cos((u - 0.3) * 9)) colour = HILLS;
    if (v > 0.62 + 0.03 * Math.sin(u * 14)) colour = NEAR_HILLS;
  }
  for (let i = 0; i < SWATCHES.length; i++) {
    const x0 = 0.17 + i * 0.17;
    if (inRoundedRect(u, v, [x0, 0.76, x0 + 0.15, 0.84], 0.02)) colour = SWATCHES[i];
  }
  return colour;
}

// RGBA pixels, each the mean of 3x3 samples so that the edges are smooth.
function draw(size, maskable) {
  const n = 3;
  const rgba = new Uint8Array(size * size * 4);
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      const sum = [0, 0, 0, 0];
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const c = paint((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size, maskable);
          if (!c) continue;
          for (let k = 0; k < 3; k++) sum[k] += c[k];
          sum[3] += 255;
        }
      }
      const at = (py * size + px) * 4;
      const covered = sum[3] / 255;
      for (let k = 0; k < 3; k++) rgba[at + k] = covered ? Math.round(sum[k] / covered) : 0;
      rgba[at + 3] = Math.round(sum[3] / (n * n));
    }
  }
  return rgba;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// An 8-bit RGBA PNG, every row unfiltered.
function encodePng(size, rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) rows.set(rgba.subarray(y * size * 4, (y + 1) * size * 4), y * (size * 4 + 1) + 1);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export function iconPng(size, { maskable = false } = {}) {
  return encodePng(size, draw(size, maskable));
}

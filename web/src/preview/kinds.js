// What a member that is no F&C file holds, by its first bytes: a picture or
// a sound the browser knows, text, or other data. Text is judged on the head
// alone here (the list shows it at once); the text view decodes the whole
// member and falls back to bytes when it is no text after all.
// (A loop, not an array of the text's characters: it runs for every member's head.)
function ascii(bytes, at, text) {
  for (let i = 0; i < text.length; i++) if (bytes[at + i] !== text.charCodeAt(i)) return false;
  return true;
}

const MAGIC = [
  ['png', (b) => ascii(b, 0, '\x89PNG\r\n\x1a\n')],
  ['jpeg', (b) => b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff],
  ['gif', (b) => ascii(b, 0, 'GIF87a') || ascii(b, 0, 'GIF89a')],
  ['webp', (b) => ascii(b, 0, 'RIFF') && ascii(b, 8, 'WEBP')],
  ['wav', (b) => ascii(b, 0, 'RIFF') && ascii(b, 8, 'WAVE')],
  ['opus', (b) => ascii(b, 0, 'OggS') && ascii(b, 28, 'OpusHead')],
  ['ogg', (b) => ascii(b, 0, 'OggS')],
  // An ID3 tag, or an MPEG audio frame's header: sync, a version, a layer, a bit rate and a sampling rate that exist.
  ['mp3', (b) => ascii(b, 0, 'ID3') || (b[0] === 0xff && (b[1] & 0xe0) === 0xe0 && (b[1] & 0x18) !== 0x08 &&
    (b[1] & 0x06) !== 0 && b[2] >> 4 !== 15 && b[2] >> 4 !== 0 && ((b[2] >> 2) & 3) !== 3)],
  // A BMP's header size is one of the known ones.
  ['bmp', (b) => ascii(b, 0, 'BM') && b.length >= 18 && [12, 40, 52, 56, 64, 108, 124].includes(b[14] | (b[15] << 8)) && b[16] === 0 && b[17] === 0],
];

export const SOUNDS = ['ogg', 'opus', 'wav', 'mp3'];
export const IMAGES = ['png', 'jpeg', 'gif', 'bmp', 'webp'];
export const MIME = {
  png: 'image/png', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp', webp: 'image/webp',
  ogg: 'audio/ogg', opus: 'audio/ogg; codecs=opus', wav: 'audio/wav', mp3: 'audio/mpeg',
};

// Bytes are read by one lenient decoder per encoding, made once: a
// replacement character in its output marks bytes of no character. (A fatal
// decoder throws instead, which costs more than sniffing a member's head, and
// in WebKit keeps failing once it has failed.) Bytes that hold U+FFFD
// themselves are read by a fresh fatal decoder.
const lenient = new Map();

// Whether the bytes themselves hold U+FFFD (code page 932 has no such character).
function holdsReplacement(label, b) {
  for (let i = 0; i + 1 < b.length; i++) {
    if (label === 'utf-8' && b[i] === 0xef && b[i + 1] === 0xbf && b[i + 2] === 0xbd) return true;
    if (label === 'utf-16le' && i % 2 === 0 && b[i] === 0xfd && b[i + 1] === 0xff) return true;
    if (label === 'utf-16be' && i % 2 === 0 && b[i] === 0xff && b[i + 1] === 0xfd) return true;
  }
  return false;
}

// The bytes' text in the encoding, or null when some bytes are no character of it.
function decodeAs(label, bytes) {
  if (!lenient.has(label)) lenient.set(label, new TextDecoder(label));
  const text = lenient.get(label).decode(bytes);
  if (!text.includes('\uFFFD')) return text;
  if (!holdsReplacement(label, bytes)) return null;
  try {
    return new TextDecoder(label, { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

// Whether the bytes from `start` may be UTF-8 with their last three bytes
// cut or not: false once a byte that no UTF-8 holds there comes before the
// last three, which every cut decodeText tries includes. Thousands of
// members' heads in code page 932 are then told without a decoder's call
// (and its garbage) for each cut.
function mayBeUtf8(b, start) {
  const end = b.length - 3;
  for (let i = start; i < end; ) {
    const c = b[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    // The bytes after a lead and the range of the first of them (no overlong
    // forms, no surrogates, nothing past U+10FFFF).
    let more = 0;
    let low = 0x80;
    let high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) more = 1;
    else if (c >= 0xe0 && c <= 0xef) [more, low, high] = [2, c === 0xe0 ? 0xa0 : 0x80, c === 0xed ? 0x9f : 0xbf];
    else if (c >= 0xf0 && c <= 0xf4) [more, low, high] = [3, c === 0xf0 ? 0x90 : 0x80, c === 0xf4 ? 0x8f : 0xbf];
    else return false;
    // A lead before the last three has all its bytes here.
    for (let k = 1; k <= more; k++) {
      const d = b[i + k];
      if (d < (k === 1 ? low : 0x80) || d > (k === 1 ? high : 0xbf)) return i + k >= end;
    }
    i += more + 1;
  }
  return true;
}

// Controls other than tab, line breaks, form feed, EOF (0x1A) and escape mark data.
const CONTROL = /[\u0000-\u0008\u000b\u000e-\u0019\u001c-\u001f\u007f]/;

// The text of bytes and its encoding's name, or null when no encoding reads
// them: a BOM names UTF-8 or UTF-16; else UTF-8 when it reads them, else
// code page 932. `partial`: the bytes may end inside a character.
export function decodeText(bytes, partial = false) {
  const tries = [];
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) tries.push(['utf-8', 'UTF-8 (BOM)', 3]);
  else if (bytes[0] === 0xff && bytes[1] === 0xfe) tries.push(['utf-16le', 'UTF-16LE (BOM)', 2]);
  else if (bytes[0] === 0xfe && bytes[1] === 0xff) tries.push(['utf-16be', 'UTF-16BE (BOM)', 2]);
  else tries.push(['utf-8', 'UTF-8', 0], ['shift_jis', 'Shift_JIS (code page 932)', 0]);
  for (const [label, name, skip] of tries) {
    if (label === 'utf-8' && !mayBeUtf8(bytes, skip)) continue;
    // A head cut inside a character: the last three bytes may be left out.
    for (let cut = 0; cut <= (partial ? 3 : 0); cut++) {
      const text = decodeAs(label, bytes.subarray(skip, bytes.length - cut));
      if (text === null) continue; // not this encoding, or cut: try the next
      if (CONTROL.test(text)) break;
      const plain = label === 'utf-8' && !skip && !/[^\x00-\x7f]/.test(text);
      return { text, encoding: plain ? 'ASCII' : name };
    }
  }
  return null;
}

// Bytes that are ASCII text as they are (printable, tab, line breaks, form
// feed, EOF and escape), and the control bytes that make any head data.
const PLAIN = new Uint8Array(256);
for (let b = 0x20; b < 0x7f; b++) PLAIN[b] = 1;
for (const b of [0x09, 0x0a, 0x0c, 0x0d, 0x1a, 0x1b]) PLAIN[b] = 1;
const isControl = (b) => (b < 0x20 || b === 0x7f) && !PLAIN[b];

// 'text' or 'data' when the bytes alone tell, without decoding; else undefined.
// Every byte plain ASCII reads as ASCII text. A control byte before the last
// three is in the text of every encoding and every cut decodeText tries
// (UTF-8 and code page 932 read an ASCII control byte as itself, even after
// a broken character: it is never a second byte), so no encoding reads the head. A head of thousands of
// members is told this way without a string made for each.
function plainKind(head) {
  let plain = true;
  for (let i = 0; i < head.length; i++) {
    const b = head[i];
    if (PLAIN[b]) continue;
    if (isControl(b) && i < head.length - 3) return 'data';
    plain = false;
  }
  return plain ? 'text' : undefined;
}

// The kind of a member by its head (up to 64 bytes).
export function sniffOther(head) {
  // A UTF-16 BOM (FF FE) would also pass for an MPEG frame's sync.
  const bom = (head[0] === 0xff && head[1] === 0xfe) || (head[0] === 0xfe && head[1] === 0xff) || ascii(head, 0, '\xef\xbb\xbf');
  if (bom && decodeText(head, true)) return 'text';
  for (const [kind, test] of MAGIC) if (test(head)) return kind;
  if (head.length === 0) return 'data';
  return plainKind(head) ?? (decodeText(head, true) ? 'text' : 'data');
}

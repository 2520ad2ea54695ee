// Text told from other bytes by a member's head: the encodings the page
// names, a head cut inside a character, bytes that hold U+FFFD themselves,
// and bytes no encoding reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeText, sniffOther } from '../../../web/src/preview/kinds.js';

const bytes = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p, 'utf8')] : p)));
const GAZOU_932 = [0x89, 0xe6, 0x91, 0x9c]; // 画像 in code page 932

test('heads are told apart as text of an encoding or as data', () => {
  const cases = [
    ['ASCII', bytes('scene 1\r\n\tline\x1a'), 'ASCII'],
    ['code page 932', bytes(GAZOU_932, '.txt\r\n'), 'Shift_JIS (code page 932)'],
    ['UTF-8', bytes('画像です'), 'UTF-8'],
    ['UTF-8 cut inside a character', bytes('画像です').subarray(0, 10), 'UTF-8'],
    ['UTF-8 holding U+FFFD', bytes('a\uFFFDb'), 'UTF-8'],
    ['UTF-8 with BOM', bytes([0xef, 0xbb, 0xbf], 'text'), 'UTF-8 (BOM)'],
    ['UTF-16LE holding U+FFFD, cut', bytes([0xff, 0xfe, 0x41, 0, 0xfd, 0xff, 0x42]), 'UTF-16LE (BOM)'],
    ['UTF-16BE', bytes([0xfe, 0xff, 0, 0x41, 0x30, 0x42]), 'UTF-16BE (BOM)'],
    ['a control', bytes('text\x00more'), null],
    ['ASCII with form feed, escape and EOF', bytes('a\x0cb\x1bc\x1a'), 'ASCII'],
    ['a control in the last three bytes, after a broken character', bytes('ABC', [0x81, 0x00]), 'ASCII'],
    ['a control before a broken character', bytes('A\x01AAA', [0x81]), null],
    ['no character in either', bytes([0x81, 0x20, 0xff, 0xfe, 0x80, 0x7f, 0x85, 0x00, 0x41, 0x42]), null],
    ['UTF-8 of four bytes, one cut at the end', bytes('ok \u{1F600} ', [0xf0, 0x9f, 0x98]), 'UTF-8'],
    ['UTF-8 at the edges of its ranges', bytes([0xe0, 0xa0, 0x80, 0xed, 0x9f, 0xbf, 0xf4, 0x8f, 0xbf, 0xbf], 'AAAA'), 'UTF-8'],
    ['a surrogate in UTF-8 form', bytes([0xed, 0xa0, 0x80], 'AAAA'), null],
    ['an overlong form', bytes([0xe0, 0x80, 0x80], 'AAAA'), null],
    ['code page 932 lead bytes repeated', new Uint8Array(64).fill(0xe0), 'Shift_JIS (code page 932)'],
    ['a broken UTF-8 character in the last three bytes', bytes('abcdef', [0xe3, 0x81]), 'ASCII'],
  ];
  for (const [label, head, encoding] of cases) {
    assert.equal(decodeText(head, true)?.encoding ?? null, encoding, label);
    assert.equal(sniffOther(head), encoding ? 'text' : 'data', label);
  }
  assert.equal(decodeText(bytes('画像です').subarray(0, 10)), null, 'cut, and not said to be a head');
});

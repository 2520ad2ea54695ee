// Member names as the page shows them, as fcview writes them: code page 932
// read where it converts back exactly, every other byte as %XX, and a '%'
// written as %25 only where it would be read as an escape.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { memberText } from '../../../web/src/shared/names.js';

test('member names become the text fcview gives them', () => {
  const cases = [
    ['plain ASCII', [...Buffer.from('EV_001.IPF')], 'EV_001.IPF'],
    ['a percent sign alone', [...Buffer.from('50%OFF.TXT')], '50%OFF.TXT'],
    ['a percent sign before hex digits', [...Buffer.from('A%41.TXT')], 'A%2541.TXT'],
    ['code page 932', [0x89, 0xe6, 0x91, 0x9c, 0x2e, 0x49, 0x50, 0x46], '画像.IPF'],
    ['half-width katakana', [0xb1, 0x2e, 0x54], 'ｱ.T'],
    ['a control byte and a lone lead byte', [0x41, 0x01, 0x81], 'A%01%81'],
  ];
  for (const [label, bytes, text] of cases) assert.equal(memberText(Uint8Array.from(bytes)), text, label);
});

// The list's filter by name: text found anywhere, or fcview's pattern, ASCII
// letters in either case and nothing else folded.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { viewOf } from '../../../web/src/list/listfilter.js';
import { formatSize } from '../../../web/src/list/rows.js';

const NAMES = ['CG01.IPF', 'cg02.ipf', 'BGM.OGG', '画像.IPF', 'Ａ.TXT', 'a%25b.DAT', 'LONG_NAME.MCG'];
const items = NAMES.map((name, i) => ({ name, kind: null, size: i }));

test('names are filtered as fcview selects them', () => {
  const cases = [
    ['', NAMES],
    ['cg', ['CG01.IPF', 'cg02.ipf', 'LONG_NAME.MCG']],
    ['.IPF', ['CG01.IPF', 'cg02.ipf', '画像.IPF']],
    ['*.ipf', ['CG01.IPF', 'cg02.ipf', '画像.IPF']],
    ['cg0?.IPF', ['CG01.IPF', 'cg02.ipf']],
    ['?.IPF', []],
    ['??.IPF', ['画像.IPF']],
    ['画*', ['画像.IPF']],
    ['ａ', []], // a full-width letter is not folded
    ['Ａ', ['Ａ.TXT']],
    ['%25', ['a%25b.DAT']],
    ['*_*.m?g', ['LONG_NAME.MCG']],
    ['*', NAMES],
    ['nope', []],
  ];
  for (const [text, want] of cases) {
    assert.deepEqual(viewOf(items, { text, group: '', sort: null }).map((i) => i.name), want, JSON.stringify(text));
  }
});

test('sizes group their thousands, and names sort as a person counts', () => {
  const sizes = [0, 999, 1000, 65535, 1234567, 4294967295];
  assert.deepEqual(sizes.map(formatSize), ['0', '999', '1,000', '65,535', '1,234,567', '4,294,967,295']);
  const numbered = ['a10.ipf', 'A2.IPF', 'a1.ipf'].map((name, i) => ({ name, kind: null, size: i }));
  for (const [descending, want] of [[false, ['a1.ipf', 'A2.IPF', 'a10.ipf']], [true, ['a10.ipf', 'A2.IPF', 'a1.ipf']]]) {
    assert.deepEqual(viewOf(numbered, { text: '', group: '', sort: 'name', descending }).map((i) => i.name), want);
  }
});

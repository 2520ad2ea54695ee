// Which items a list shows and in what order: a filter by name (text found
// anywhere in it, or a pattern as `fcview extract` takes one: '*' any run of
// characters, '?' one, ASCII letters in either case) and by kind, and a sort
// by name, size or kind.
import { t } from './i18n.js';

const foldAscii = (text) => [...text.replace(/[A-Z]/g, (c) => c.toLowerCase())];

// fcview's glob: on a mismatch, the last '*' takes one more character.
export function nameMatches(pattern, text) {
  const p = foldAscii(pattern);
  const s = foldAscii(text);
  let pi = 0;
  let si = 0;
  let starP = -1;
  let starS = 0;
  while (si < s.length) {
    if (pi < p.length && (p[pi] === '?' || (p[pi] !== '*' && p[pi] === s[si]))) {
      pi++;
      si++;
    } else if (pi < p.length && p[pi] === '*') {
      starP = pi++;
      starS = si;
    } else if (starP >= 0) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.length && p[pi] === '*') pi++;
  return pi === p.length;
}

function nameTest(text) {
  if (!text) return () => true;
  if (/[*?]/.test(text)) return (name) => nameMatches(text, name);
  const folded = foldAscii(text).join('');
  return (name) => foldAscii(name).join('').includes(folded);
}

// The groups the kind filter offers, by the kinds sources.js finds.
const GROUPS = {
  fc: ['ipf', 'ipq', 'mcg'],
  archive: ['vfs'],
  text: ['text'],
  sound: ['ogg', 'opus', 'wav', 'mp3'],
  image: ['png', 'jpeg', 'gif', 'bmp', 'webp'],
};
export const KIND_GROUPS = Object.keys(GROUPS);

function kindTest(group) {
  if (!group) return () => true;
  if (group === 'other') {
    const known = new Set(Object.values(GROUPS).flat());
    return (kind) => !known.has(kind);
  }
  const kinds = new Set(GROUPS[group]);
  return (kind) => kinds.has(kind);
}

const byText = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });
const KEYS = {
  name: (a, b) => byText.compare(a.name, b.name),
  size: (a, b) => a.size - b.size,
  kind: (a, b) => byText.compare(t.kinds[a.kind] ?? a.kind ?? '', t.kinds[b.kind] ?? b.kind ?? ''),
};

// The items shown: `view` is {text, group, sort: null | 'name' | 'size' | 'kind', descending}.
// Unsorted, they keep the order they came in (an archive's own order).
export function viewOf(items, view) {
  const byName = nameTest(view.text?.trim());
  const byKind = kindTest(view.group);
  let shown = view.text?.trim() || view.group ? items.filter((i) => byName(i.name) && byKind(i.kind)) : [...items];
  if (view.sort) {
    const compare = KEYS[view.sort];
    const order = new Map(items.map((item, i) => [item, i]));
    shown = shown.sort((a, b) => (view.descending ? -compare(a, b) : compare(a, b)) || order.get(a) - order.get(b));
  }
  return shown;
}

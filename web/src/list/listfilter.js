// Which items a list shows and in what order: a filter by name (text found
// anywhere in it, or a pattern as `fcview extract` takes one: '*' any run of
// characters, '?' one, ASCII letters in either case) and by kind, and a sort
// by name, size or kind.
import { t } from '../shared/i18n.js';

// Names are text of code page 932 (or %XX escapes): every character is one
// UTF-16 unit, so the match runs on the strings themselves, a name's ASCII
// capitals folded as it is read: a filter over 65,535 members makes no
// folded copy of each name.
const foldAscii = (text) => text.replace(/[A-Z]+/g, (c) => c.toLowerCase());
const foldAt = (s, i) => {
  const c = s.charCodeAt(i);
  return c >= 0x41 && c <= 0x5a ? c + 0x20 : c;
};
const STAR = 0x2a;
const ONE = 0x3f;

// fcview's glob: on a mismatch, the last '*' takes one more character.
// `p` is folded already.
function globMatches(p, s) {
  let pi = 0;
  let si = 0;
  let starP = -1;
  let starS = 0;
  while (si < s.length) {
    const c = pi < p.length ? p.charCodeAt(pi) : -1;
    if (c === ONE || (c >= 0 && c !== STAR && c === foldAt(s, si))) {
      pi++;
      si++;
    } else if (c === STAR) {
      starP = pi++;
      starS = si;
    } else if (starP >= 0) {
      pi = starP + 1;
      si = ++starS;
    } else {
      return false;
    }
  }
  while (pi < p.length && p.charCodeAt(pi) === STAR) pi++;
  return pi === p.length;
}

// Whether `p` (folded already) is found anywhere in `s`.
function holds(s, p) {
  for (let at = 0; at + p.length <= s.length; at++) {
    let i = 0;
    while (i < p.length && foldAt(s, at + i) === p.charCodeAt(i)) i++;
    if (i === p.length) return true;
  }
  return false;
}

export const nameMatches = (pattern, text) => globMatches(foldAscii(pattern), text);

function nameTest(text) {
  if (!text) return () => true;
  const pattern = foldAscii(text);
  if (/[*?]/.test(text)) return (item) => globMatches(pattern, item.name);
  return (item) => holds(item.name, pattern);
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

// The collator is made on the first sort: it loads the engine's collation
// data (megabytes of a tab's memory), which a list never sorted does not need.
let collator = null;
const byText = (a, b) => (collator ??= new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' })).compare(a, b);
const KEYS = {
  name: (a, b) => byText(a.name, b.name),
  size: (a, b) => a.size - b.size,
  kind: (a, b) => byText(t.kinds[a.kind] ?? a.kind ?? '', t.kinds[b.kind] ?? b.kind ?? ''),
};

// The items shown: `view` is {text, group, sort: null | 'name' | 'size' | 'kind', descending}.
// Unsorted, they keep the order they came in (an archive's own order).
export function viewOf(items, view) {
  const byName = nameTest(view.text?.trim());
  const byKind = kindTest(view.group);
  let shown = view.text?.trim() || view.group ? items.filter((i) => byName(i) && byKind(i.kind)) : [...items];
  if (view.sort) {
    const compare = KEYS[view.sort];
    const order = new Map(items.map((item, i) => [item, i]));
    shown = shown.sort((a, b) => (view.descending ? -compare(a, b) : compare(a, b)) || order.get(a) - order.get(b));
  }
  return shown;
}

// An archive's members as the list holds them. What the directory says of
// each (name, offset, size, whether its bytes can be had) stays in the
// listing's columns, one typed array a field, and each member is a small
// record pointing into them, with the fields of an item (sources.js)
// answered from the columns. What the page learns or changes of a member
// (its kind, a failure, an edit, a thumbnail) is kept beside it: the kinds
// and flags in columns too, the rest in a record made for the few members
// that have any. An archive of 65,535 members is then a few arrays and
// 65,535 objects of two fields: the engine's young generation, which grows
// for good with what survives it, is not made to hold the whole directory.
import { memberText } from '../shared/names.js';
import { spanOf } from './bytes.js';

// A kind known at once, as the promise sniffItem gives: one per kind, not
// one per member of a large archive.
const KNOWN = new Map();
export const known = (kind) => {
  if (!KNOWN.has(kind)) KNOWN.set(kind, Promise.resolve(kind));
  return KNOWN.get(kind);
};

// Kinds as small numbers for the kind column: 0 not known yet, 1 none.
const KIND_OF_CODE = [undefined, null];
const CODE_OF_KIND = new Map([[undefined, 0], [null, 1]]);
function kindCode(kind) {
  let code = CODE_OF_KIND.get(kind);
  if (code === undefined) {
    code = KIND_OF_CODE.push(kind) - 1;
    CODE_OF_KIND.set(kind, code);
  }
  return code;
}

const NO_THUMB = 1;
const NO_BYTES = new Blob([]);
const UNSET = Symbol('unset');

// One listing's columns and what the page adds to them.
function makeTable(columns, archive, prefix) {
  return {
    ...columns,
    archive,
    prefix,
    kinds: new Uint8Array(columns.count),
    flags: new Uint8Array(columns.count),
    texts: null, // names decoded, as they are asked for
    errors: null, // index -> message
    more: new Map(), // index -> the fields set on that member
    rows: new Map(), // index -> the list's row showing it, while made
    cells: new Map(), // index -> the grid's cell showing it, while made
  };
}

function text(table, index) {
  table.texts ??= new Array(table.count);
  return (table.texts[index] ??= memberText(table.names.subarray(table.nameAt[index], table.nameAt[index + 1])));
}

// What was set on the member, or undefined; made on the first change.
const moreOf = (m) => (m.table.more.size === 0 ? undefined : m.table.more.get(m.index));
function madeMore(m) {
  let more = moreOf(m);
  if (more === undefined) {
    more = emptyMore();
    m.table.more.set(m.index, more);
  }
  return more;
}

// A node showing the member, kept in `nodes` while there is one.
function setNode(nodes, index, node) {
  if (node) nodes.set(index, node);
  else nodes.delete(index);
}

class Member {
  constructor(table, index) {
    this.table = table;
    this.index = index;
  }

  get row() {
    return this.table.rows.get(this.index) ?? null;
  }

  set row(node) {
    setNode(this.table.rows, this.index, node);
  }

  get cell() {
    return this.table.cells.get(this.index) ?? null;
  }

  set cell(node) {
    setNode(this.table.cells, this.index, node);
  }

  get blob() {
    this.sliced ??= spanOf(this.source, this.start, this.size);
    return this.sliced;
  }

  get kind() {
    return KIND_OF_CODE[this.table.kinds[this.index]];
  }

  set kind(kind) {
    this.table.kinds[this.index] = kindCode(kind);
  }

  get error() {
    return this.table.errors?.get(this.index) ?? null;
  }

  set error(message) {
    if (message === null || message === undefined) this.table.errors?.delete(this.index);
    else (this.table.errors ??= new Map()).set(this.index, message);
  }

  get noThumb() {
    return (this.table.flags[this.index] & NO_THUMB) !== 0;
  }

  set noThumb(on) {
    this.table.flags[this.index] = on ? this.table.flags[this.index] | NO_THUMB : this.table.flags[this.index] & ~NO_THUMB;
  }

  get entry() {
    return this.index;
  }

  // A member's kind once known, as a promise, is the one shared for that
  // kind: only a look still under way is kept on the member.
  get sniffing() {
    const value = moreOf(this)?.sniffing ?? UNSET;
    if (value !== UNSET) return value;
    return this.kind === undefined ? null : known(this.kind);
  }

  set sniffing(value) {
    const derived = this.kind === undefined ? null : known(this.kind);
    if (value !== derived) madeMore(this).sniffing = value;
    else if (moreOf(this) !== undefined) moreOf(this).sniffing = UNSET;
  }
}

// The fields a change may set, and what each is until then. A member that
// failed at listing has no bytes to read (an empty source) but keeps its size.
const DEFAULTS = {
  name: (m) => text(m.table, m.index),
  member: (m) => m.name,
  path: (m) => (m.table.prefix ? m.table.prefix + '/' + m.name : m.name),
  source: (m) => (m.table.codes[m.index] === 0 ? m.table.archive : NO_BYTES),
  start: (m) => (m.table.codes[m.index] === 0 ? m.table.offsets[m.index] : 0),
  size: (m) => m.table.sizes[m.index],
  archive: (m) => m.table.archive,
  offset: (m) => m.table.offsets[m.index],
  nameBytes: (m) => m.table.names.subarray(m.table.nameAt[m.index], m.table.nameAt[m.index + 1]),
  sliced: () => null,
  edit: () => undefined,
  history: () => undefined,
  thumbJob: () => null,
  thumbSize: () => undefined,
  bitmap: () => null,
};
const FIELDS = Object.keys(DEFAULTS);
const emptyMore = () => Object.fromEntries([...FIELDS, 'sniffing'].map((f) => [f, UNSET]));

for (const field of FIELDS) {
  const byDefault = DEFAULTS[field];
  Object.defineProperty(Member.prototype, field, {
    get() {
      const more = moreOf(this);
      const value = more === undefined ? UNSET : more[field];
      return value === UNSET ? byDefault(this) : value;
    },
    set(value) {
      madeMore(this)[field] = value;
    },
  });
}

// The listing's columns (core.vfsColumns) as members, in the directory's
// order; those whose bytes cannot be had carry their failure and no kind.
export function membersOf(columns, archive, prefix) {
  const table = makeTable(columns, archive, prefix);
  const members = new Array(columns.count);
  for (let i = 0; i < columns.count; i++) {
    members[i] = new Member(table, i);
    const code = columns.codes[i];
    if (code !== 0) {
      table.kinds[i] = kindCode(null);
      (table.errors ??= new Map()).set(i, columns.message(code));
    }
  }
  return members;
}

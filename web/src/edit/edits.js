// The pending changes of an opened archive and the archive they make. Each
// change (replace, rename, remove) first keeps what the member was in
// item.history, so that undo takes back one change at a time, the latest
// first; an added member starts with no history and goes when undone.
// The new archive is planned by the writers module exactly as fcview lays
// it out: with replacements only, as `fcview replace`; with members added,
// removed or renamed, as `fcview pack` of the resulting members in order.
import { forgetThumb } from '../list/thumbs.js';
import { listArchive, makeItem, sniffItem } from '../files/sources.js';
import { readBytes, spanOf } from '../files/bytes.js';
import { memberText } from '../shared/names.js';
import { layoutParts } from './writers.js';

export const isEdited = (item) => Boolean(item.edit);
export const pendingItems = (list) => list.items.filter(isEdited);
const kept = (list) => list.items.filter((i) => !i.edit?.removed);

// Whether the list (an archive, or files opened alone) holds changes not yet saved.
export const unsaved = (list) => Boolean(list?.changed && list.items.some(isEdited));

// What the member is now, kept before a change; its edit marks are copied,
// since the change adds to them.
function remember(item) {
  const { source, start, size, name, member, path, nameBytes, edit } = item;
  (item.history ??= []).push({ source, start, size, name, member, path, nameBytes, edit: edit && { ...edit } });
  item.edit = { ...edit };
}

// The item's bytes changed: what the page knew of them goes. (Its Blob is
// set here: the one makeItem would slice is of the bytes it was made with.)
export function rereadItem(item, { source, start, size }) {
  Object.assign(item, { source, start, size, sliced: spanOf(source, start, size), kind: undefined, error: null, sniffing: null });
  forgetThumb(item);
  return sniffItem(item);
}

export function replaceItem(item, blob) {
  remember(item);
  item.edit.replaced = true;
  return rereadItem(item, { source: blob, start: 0, size: blob.size });
}

export function renameItem(item, text, bytes) {
  remember(item);
  item.edit.renamed = true;
  Object.assign(item, { name: text, member: text, path: text, nameBytes: bytes });
}

export function removeItem(item) {
  remember(item);
  item.edit.removed = true;
}

export async function addItem(list, file, text, bytes) {
  const item = makeItem(text, text, file);
  Object.assign(item, { member: text, nameBytes: bytes, archive: list.archive, edit: { added: true } });
  list.items.push(item);
  await sniffItem(item);
  return item;
}

// An added member out of the list: removed, or its adding undone.
export function dropAdded(list, item) {
  list.items.splice(list.items.indexOf(item), 1);
}

// The item's latest change taken back: it is as it was before that change
// (no longer pending after its first); an added member with none left goes.
export async function undoItem(list, item) {
  if (!item.edit) return;
  const before = item.history?.pop();
  if (!before) {
    if (item.edit.added) dropAdded(list, item);
    return;
  }
  const bytesChanged = before.source !== item.source || before.start !== item.start || before.size !== item.size;
  const { name, member, path, nameBytes, edit } = before;
  Object.assign(item, { name, member, path, nameBytes, edit });
  if (bytesChanged) await rereadItem(item, before);
}

// The members the new archive holds, in order, and whether only data changed.
function members(list) {
  const items = kept(list);
  const packed = list.items.some((i) => i.edit && (i.edit.added || i.edit.removed || i.edit.renamed));
  return { items, packed };
}

async function headOf(list) {
  const count = list.items.filter((i) => !i.edit?.added).length;
  list.head ??= await readBytes(list.archive, 0, 16 + 32 * count);
  return list.head;
}

// The plan of the archive as it would be saved now: { ok, layout, inputs, items } or { ok: false, message }.
export async function planArchive(writers, list) {
  const { items, packed } = members(list);
  if (packed) {
    const layout = writers.planPack(items.map((i) => ({ name: i.nameBytes, size: i.size })));
    return withMember(layout, items, items);
  }
  const replaced = items.filter((i) => i.edit?.replaced);
  const layout = writers.planReplace(await headOf(list), list.archive.size, replaced.map((i) => ({ entry: i.entry, size: i.size })));
  return withMember(layout, replaced, items);
}

// A refusal names the member it is about (item), and says why (reason).
function withMember(layout, inputs, items) {
  if (layout.ok) return { ok: true, layout, inputs, items };
  const item = layout.member === undefined ? null : items[layout.member];
  const member = item ? `member "${memberText(item.nameBytes)}": ` : '';
  return { ok: false, message: member + layout.message, item, reason: layout.message };
}

// The new archive as one Blob of slices and new bytes (nothing is copied),
// read back: its directory must list the planned members, by name and size.
export async function buildArchive(plan, archive) {
  const parts = layoutParts(plan.layout, (from, size) => spanOf(archive, from, size), (k) => plan.inputs[k].blob);
  const blob = new Blob(parts, { type: 'application/octet-stream' });
  if (blob.size !== plan.layout.size) return { ok: false, message: 'the archive made is not the size planned' };
  const listing = await listArchive(blob, null);
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  const sound = listing.ok && listing.items.length === plan.items.length &&
    listing.items.every((m, i) => !m.error && m.size === plan.items[i].size && same(m.nameBytes, plan.items[i].nameBytes));
  return sound ? { ok: true, blob } : { ok: false, message: 'the archive made does not read back as planned; nothing was saved' };
}

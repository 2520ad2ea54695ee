// view/ holds what is shown and moving around it: navigating (this file), the
// shared state, the picture viewer, touch, keys, the layout, the address and
// the installed app.
//
// Moving around: into an archive or a picture, up again, the next picture,
// opening what the user picked, and the address that names where the page is.
import { $, state, current, selectedItem, PICTURES } from './state.js';
import { report } from '../shared/report.js';
import { makeItem, listArchive, sniffAll, sniffItem } from '../files/sources.js';
import { markBroken, updateRow } from '../list/rows.js';
import { renderList, select } from '../list/listview.js';
import { writeHash } from './address.js';
import { t } from '../shared/i18n.js';
import { closePreview, openPreview } from '../preview/preview.js';
import { download } from '../export/saving.js';
import { unsaved } from '../edit/edits.js';

// Leaving an archive with changes not saved drops them: the user says so first.
const mayLeave = (lists) => !lists.some(unsaved) || confirm(t.discardEdits);

// The view shown: the body's data-mode lets a narrow screen show one pane.
function setMode(mode) {
  state.mode = mode;
  document.body.dataset.mode = mode;
}

export function showGrid() {
  setMode('grid');
  state.viewer.close();
  closePreview();
  $('viewer').hidden = true;
  $('grid').hidden = false;
  $('zoom-group').hidden = true;
  $('save-png').disabled = true;
  $('up').disabled = state.stack.length < 2;
  saveAddress();
}

function pushList(list) {
  state.stack.push(list);
  state.selected = 0;
  setMode('grid');
  renderList();
  showGrid();
}

export async function enter(item, then = null) {
  const kind = await sniffItem(item);
  updateRow(item);
  if (kind === 'vfs') {
    const listing = await listArchive(item.blob, null);
    if (!listing.ok) {
      markBroken(item, listing.message);
      return false;
    }
    const parent = current();
    pushList({ title: item.name, path: [...(parent?.path ?? []), item.name], items: listing.items, inArchive: true, archive: item.blob });
    return true;
  }
  if (PICTURES.includes(kind)) return openPicture(item, then?.frame ?? -1);
  if (item.archive && kind) return openMember(item);
  report(`${item.path}: ${item.error ?? t.notRecognised}`, true);
  return false;
}

// Shows a picture. One that does not decode leaves no empty view behind and
// nothing to save: the list comes back with the cause in the status line.
export async function openPicture(item, frame) {
  closePreview();
  showItemView('picture');
  return shown(item, await state.viewer.open(item, frame));
}

// The picture view or the preview in place of the grid; nothing to save as PNG yet.
function showItemView(mode) {
  setMode(mode);
  $('grid').hidden = true;
  $('viewer').hidden = mode !== 'picture';
  $('zoom-group').hidden = mode !== 'picture';
  $('up').disabled = false;
  $('save-png').disabled = true;
}

// A member of another kind: text, sound, another picture format, or bytes.
async function openMember(item) {
  state.viewer.close();
  showItemView('preview');
  const result = await openPreview(item, { report, download });
  if (result.cancelled) return false;
  if (result.note) report(`${item.path}: ${result.note}`, true);
  saveAddress();
  return true;
}

// After the viewer decoded a picture or a frame of it: what may be saved, or
// the list again when it failed.
export function shown(item, result) {
  if (result?.cancelled) return false;
  if (!result?.ok) {
    markBroken(item, result?.message ?? t.notRecognised);
    showGrid();
    select(state.selected);
    return false;
  }
  $('save-png').disabled = false;
  saveAddress();
  return true;
}

export function up() {
  if (state.mode !== 'grid') {
    showGrid();
    select(state.selected);
    return;
  }
  if (state.stack.length < 2 || !mayLeave([current()])) return;
  const left = state.stack.pop();
  const parent = current();
  state.selected = Math.max(0, parent.shown.findIndex((i) => i.name === left.title));
  renderList();
  showGrid();
}

export async function activate(index) {
  select(index);
  const item = selectedItem();
  if (item) await enter(item);
}

// The next or previous picture of the list, skipping what is no picture.
export function stepPicture(step) {
  const items = current().shown;
  for (let i = state.selected + step; i >= 0 && i < items.length; i += step) {
    if (PICTURES.includes(items[i].kind)) {
      select(i);
      openPicture(items[i], -1);
      return;
    }
  }
}

export async function open({ files, folder }) {
  if (files.length === 0 || !mayLeave(state.stack)) return;
  state.exporting?.cancel();
  state.viewer.close();
  const items = files.map(({ file, path }) => makeItem(path, path, file));
  if (folder) items.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  report('');
  await sniffAll(items);
  const found = items.filter((i) => i.kind !== null || i.error);
  const skipped = items.length - found.length;
  if (!folder) {
    for (const item of items) if (!found.includes(item)) report(`${item.path}: ${item.error ?? t.notRecognised}`, true);
  }
  state.stack = [{ title: folder ?? t.opened, path: [], items: found, inArchive: false }];
  state.selected = 0;
  setMode('grid');
  renderList();
  showGrid();
  if (folder && skipped > 0) report(`${folder}: ${t.items(found.length)} (${skipped} ${t.other})`);
  if (state.restore) {
    const target = state.restore;
    state.restore = null;
    if (await restore(target)) return;
  }
  if (!folder && found.length === 1) await enter(found[0]);
  if (state.mode === 'grid') $('list').focus({ preventScroll: true });
}

// Walks down the address: the list's item named by each part in turn.
async function restore(target) {
  for (let depth = 0; depth < target.path.length; depth++) {
    const index = current().shown.findIndex((i) => i.name === target.path[depth]);
    if (index < 0) return false;
    select(index);
    const last = depth === target.path.length - 1;
    if (!(await enter(current().shown[index], last ? target : null))) return false;
  }
  return true;
}

export function saveAddress() {
  const list = current();
  if (!list) return;
  const path = [...list.path];
  let frame = -1;
  if (state.mode !== 'grid' && selectedItem()) {
    path.push(selectedItem().name);
    if (state.mode === 'picture') frame = state.viewer.frame();
  }
  writeHash({ path, frame });
}

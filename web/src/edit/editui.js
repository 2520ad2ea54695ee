// edit/ holds editing archives and making F&C pictures: the controls (this
// file), the pending changes (edits.js), PNG reading and the writers' module.
//
// The editing controls: on an opened archive, replace the chosen member (a
// PNG becomes the member's own kind of picture; any other file goes in as
// it is), add files or a folder's files, remove, rename, undo a member's
// latest change and save the new archive; anywhere, PNG files saved as IPF,
// MCG or IPQ; on files opened alone, a frame of an IPQ file replaced and
// the file saved again. The writers module is loaded on the first of these. Each
// refusal is one sentence naming the file and its cause, and leaves
// everything as it was.
import { $, state, current, selectedItem, baseName, PICTURES } from '../view/state.js';
import { report } from '../shared/report.js';
import { t } from '../shared/i18n.js';
import { renderList } from '../list/listview.js';
import { openPicture } from '../view/navigate.js';
import { download } from '../export/saving.js';
import { memberBytes } from '../shared/names.js';
import { loadWriters } from './writers.js';
import { readPng, isPng } from './pngread.js';
import { addItem, buildArchive, dropAdded, pendingItems, planArchive, removeItem, renameItem, replaceItem, undoItem, unsaved } from './edits.js';
import { encodePngFiles } from './encodeui.js';
import { droppedFiles } from '../files/sources.js';
import { readBytes } from '../files/bytes.js';

const EDIT_BUTTONS = ['edit-replace', 'edit-add', 'edit-add-folder', 'edit-remove', 'edit-rename'];

// What may be done on the list shown now: in an archive, every edit; among
// files opened alone, a frame replaced, undone and the file saved.
function refresh() {
  const list = current();
  const inArchive = Boolean(list?.inArchive && list.archive);
  const pending = Boolean(list) && pendingItems(list).length > 0;
  for (const id of EDIT_BUTTONS) $(id).disabled = !inArchive;
  $('frame-replace').hidden = !list;
  $('edit-undo').disabled = !pending;
  $('save-archive').disabled = !pending;
  $('save-archive').textContent = list && !list.inArchive ? t.saveFiles : t.saveArchive;
}

// The chosen member (or, with `loose`, also a file opened alone), when there is one to edit.
function target(loose = false) {
  const list = current();
  const item = selectedItem();
  if (!item || !(list?.inArchive || (loose && list))) return null;
  if (item.edit?.removed) {
    report(`${item.name}: ${t.editRemoved}`, true);
    return null;
  }
  return { list, item };
}

// A file named .png or starting as a PNG is read as one (and refused when it is none).
const looksPng = async (file) => /\.png$/i.test(file.name) || isPng(await readBytes(file, 0, 8));

// The member's new bytes: PNG files encoded to the member's own picture kind, else the one file as it is.
async function newBytes(item, files, writers) {
  const pngs = await Promise.all(files.map(looksPng));
  if (!PICTURES.includes(item.kind) || !pngs.every(Boolean)) {
    return files.length === 1 ? { ok: true, blob: files[0] } : { ok: false, message: `${item.name}: ${t.oneFile}` };
  }
  const pictures = [];
  for (const file of files) {
    const read = await readPng(await readBytes(file), file.name);
    if (!read.ok) return read;
    pictures.push(read.picture);
  }
  const encoded = writers.encode(item.kind, pictures);
  if (!encoded.ok) {
    const subject = encoded.picture === undefined ? item.name : files[encoded.picture].name;
    return { ok: false, message: `${subject}: ${encoded.message}` };
  }
  return { ok: true, blob: new Blob([encoded.bytes]) };
}

// Applies an edit to the items, then plans the archive it makes: a plan
// refused takes the change back from each of them, as undo would. A file
// opened alone has no archive to plan: it is saved as it now is.
async function tryEdit(list, writers, apply, items, subject) {
  await apply();
  const plan = list.inArchive ? await planArchive(writers, list) : { ok: true };
  if (plan.ok) {
    list.changed = true;
    return true;
  }
  for (const item of items) await undoItem(list, item);
  // An added file refused is named itself, as fcview names a file it refuses.
  const file = plan.item?.edit?.added && items.includes(plan.item);
  report(file ? `${plan.item.name}: ${plan.reason}` : `${subject}: ${plan.message}`, true);
  return false;
}

async function whenDone(list, item, frame = -1) {
  renderList();
  if (state.mode === 'picture' && item && !item.edit?.removed && PICTURES.includes(item.kind)) await openPicture(item, frame);
}

// The IPQ member's bytes with one frame made of a PNG in the member's own
// palette: every other frame and every offset stay as they were.
async function frameBytes(item, frame, file, writers) {
  const read = await readPng(await readBytes(file), file.name);
  if (!read.ok) return read;
  const made = writers.replaceFrame(await readBytes(item.blob), frame, read.picture);
  if (!made.ok) return { ok: false, message: `${made.picture === undefined ? item.name : file.name}: ${made.message}` };
  return { ok: true, blob: new Blob([made.bytes]) };
}

// The frame the picture view shows, replaced: in an archive's member, as
// an edit of the archive; in a file opened alone, as a change of that file.
async function replaceFrame([file]) {
  const chosen = target(true);
  const frame = state.viewer.frame();
  if (!chosen || !file || frame < 0 || state.viewer.shown()?.item !== chosen.item) return;
  const { list, item } = chosen;
  const writers = await loadWriters();
  const made = await frameBytes(item, frame, file, writers);
  if (!made.ok) return report(made.message, true);
  if (await tryEdit(list, writers, () => replaceItem(item, made.blob), [item], file.name)) {
    report((list.inArchive ? t.frameReplaced : t.fileFrameReplaced)(frame + 1, item.name));
  }
  await whenDone(list, item, frame);
}

async function replaceWith(files) {
  const chosen = target();
  if (!chosen || files.length === 0) return;
  const { list, item } = chosen;
  const writers = await loadWriters();
  const made = await newBytes(item, files, writers);
  if (!made.ok) return report(made.message, true);
  if (await tryEdit(list, writers, () => replaceItem(item, made.blob), [item], files[0].name)) report(t.editReplaced(item.name));
  await whenDone(list, item);
}

// Files added in the order given; every name is checked before any is added.
async function addFiles(files) {
  const list = current();
  if (!list?.inArchive || files.length === 0) return;
  const names = files.map((file) => memberBytes(file.name));
  const refused = names.findIndex((name) => !name.ok);
  if (refused >= 0) return report(`${files[refused].name}: ${t.editNameRefused(names[refused].reason)}`, true);
  const writers = await loadWriters();
  const added = [];
  for (const [k, file] of files.entries()) added.push(await addItem(list, file, file.name, names[k].bytes));
  if (await tryEdit(list, writers, () => {}, added, files.length === 1 ? files[0].name : list.title)) report(t.editAdded(files.length));
  await whenDone(list, null);
}

// A folder's files (every one below it) or dropped files, in name order as
// `fcview pack DIR` takes a folder's: by the names' code units. Each is
// named by its file name alone, since a VFS holds no folders.
const byName = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
const addInNameOrder = (files) => addFiles([...files].sort(byName));

async function rename() {
  const chosen = target();
  if (!chosen) return;
  const { list, item } = chosen;
  const text = prompt(t.renamePrompt(item.name), item.name);
  if (text === null || text === item.name) return;
  const name = memberBytes(text);
  if (!name.ok) return report(`"${text}": ${t.editNameRefused(name.reason)}`, true);
  const writers = await loadWriters();
  const from = item.name;
  if (await tryEdit(list, writers, () => renameItem(item, text, name.bytes), [item], `"${text}"`)) report(t.editRenamed(from, text));
  await whenDone(list, item);
}

async function remove() {
  const chosen = target();
  if (!chosen) return;
  const { list, item } = chosen;
  const writers = await loadWriters();
  if (item.edit?.added) dropAdded(list, item);
  else if (!(await tryEdit(list, writers, () => removeItem(item), [item], item.name))) return;
  list.changed = true;
  report(t.editRemovedDone(item.name));
  await whenDone(list, null);
}

async function undo() {
  const list = current();
  const item = selectedItem();
  if (!list || !item?.edit) return report(t.nothingToUndo, true);
  const name = item.name;
  await undoItem(list, item);
  list.changed = true;
  report(t.editUndone(name));
  await whenDone(list, item);
}

// Files opened alone and changed, each saved under its own name.
function saveFiles(list) {
  const changed = pendingItems(list);
  for (const item of changed) download(item.blob, baseName(item.name));
  list.changed = false;
  report(t.filesSaved(changed.map((item) => baseName(item.name)).join(', ')));
}

// The new archive, planned, built from slices and read back before it is offered.
async function saveArchive() {
  const list = current();
  if (!list || pendingItems(list).length === 0) return;
  if (!list.inArchive) return saveFiles(list);
  const writers = await loadWriters();
  const plan = await planArchive(writers, list);
  const built = plan.ok ? await buildArchive(plan, list.archive) : plan;
  if (!built.ok) return report(`${list.title}: ${built.message}`, true);
  download(built.blob, baseName(list.title));
  list.changed = false;
  report(t.archiveSaved(baseName(list.title), plan.items.length, built.blob.size));
}

// Runs one action; a failure of the page itself is reported, not thrown away.
const guarded = (action) => (...args) => action(...args).catch((error) => report(String(error.message || error), true)).finally(refresh);

function pick(inputId, use) {
  const input = $(inputId);
  input.onchange = guarded(async () => {
    const files = [...input.files];
    input.value = '';
    await use(files);
  });
  return () => input.click();
}

// Files or folders dropped on the Add button are added, not opened: the
// drop stops here. Its entries are read while the event lasts.
function wireAddDrop(button) {
  button.title = t.editAddDrop;
  const add = guarded(async (transfer) => addInNameOrder((await droppedFiles(transfer)).files.map((f) => f.file)));
  button.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    document.body.classList.remove('dragging');
    add(event.dataTransfer);
  });
}

export function wireEdits() {
  $('edit-replace').onclick = pick('replace-input', replaceWith);
  $('edit-add').onclick = pick('add-input', addFiles);
  $('edit-add-folder').onclick = pick('add-folder-input', addInNameOrder);
  $('frame-replace').onclick = pick('frame-input', replaceFrame);
  wireAddDrop($('edit-add'));
  $('edit-rename').onclick = guarded(rename);
  $('edit-remove').onclick = guarded(remove);
  $('edit-undo').onclick = guarded(undo);
  $('save-archive').onclick = guarded(saveArchive);
  const encodeInput = $('encode-input');
  for (const kind of ['ipf', 'mcg', 'ipq']) {
    $(`encode-${kind}`).onclick = () => {
      encodeInput.dataset.kind = kind;
      encodeInput.multiple = kind === 'ipq';
      encodeInput.click();
    };
  }
  encodeInput.onchange = guarded(async () => {
    const files = [...encodeInput.files];
    encodeInput.value = '';
    await encodePngFiles(encodeInput.dataset.kind, files, await loadWriters());
  });
  state.onList = refresh;
  // Closing or reloading the page with changes not saved asks first.
  addEventListener('beforeunload', (event) => {
    if (!state.stack.some(unsaved)) return;
    event.preventDefault();
    event.returnValue = '';
  });
  refresh();
}

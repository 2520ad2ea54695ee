// preview/ holds the members that are no F&C file: this file picks the view;
// kinds.js tells them apart; text, bytes, and sounds and pictures the browser reads.
//
// A member that is no F&C file, shown by what it holds: text, a sound or a
// picture the browser knows, else its bytes. A sound or picture the browser
// cannot read says so, and its bytes are shown instead.
import { $, baseName } from '../view/state.js';
import { showText, MAX_TEXT } from './textview.js';
import { showHex } from './hexview.js';
import { closeMedia, showImage, showSound } from './mediaview.js';
import { IMAGES, SOUNDS } from './kinds.js';
import { formatSize } from '../list/rows.js';
import { showFacts } from '../shared/facts.js';
import { t } from '../shared/i18n.js';
import { readBytes } from '../files/bytes.js';

let serial = 0;

export function closePreview() {
  serial++;
  closeMedia();
  $('preview-body').replaceChildren();
  $('preview-bar').replaceChildren();
  $('preview').hidden = true;
}


// Resolves {ok, note}: the note says why the member shows as bytes; {cancelled} when another came first.
export async function openPreview(item, { report, download }) {
  closePreview();
  const mine = serial;
  $('preview').hidden = false;
  delete $('preview').dataset.shown;
  $('preview-note').textContent = '';
  const base = [[t.kind, t.kinds[item.kind] ?? t.other], [t.size, formatSize(item.size)]];
  const view = {
    body: $('preview-body'),
    bar: $('preview-bar'),
    facts: (rows) => showFacts($('preview-facts'), [...base, ...rows]),
    save: { blob: (blob, suffix) => download(blob, baseName(item.name) + suffix), status: (text) => report(text) },
  };
  view.facts([]);
  let note = null;
  if (item.kind === 'text' && item.size <= MAX_TEXT) {
    const bytes = await readBytes(item.blob);
    if (mine !== serial) return { ok: false, cancelled: true };
    if (showText(bytes, view)) return shown(item, { ok: true });
    note = t.notText;
  } else if (SOUNDS.includes(item.kind) || IMAGES.includes(item.kind)) {
    const result = await (SOUNDS.includes(item.kind) ? showSound : showImage)(item.blob, item.kind, view);
    if (mine !== serial) return { ok: false, cancelled: true };
    if (result.ok) return shown(item, result);
    note = result.message;
  }
  if (note) {
    $('preview-note').textContent = note;
    view.facts([]);
  }
  await showHex(item.blob, view);
  return shown(item, { ok: true, note });
}

// Marks the preview done (the tests wait for it) and resolves its result.
function shown(item, result) {
  $('preview').dataset.shown = item.path;
  return result;
}

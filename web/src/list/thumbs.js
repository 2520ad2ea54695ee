// The grid's thumbnails: asked for when an item's cell is made (it came
// into view), dropped from the queue when the cell goes before its turn,
// painted together once a frame, and kept as small bitmaps for the items in
// view and the MAX_UNSEEN seen last, so that scrolling back a screen shows
// them at once while memory stays bounded in an archive of thousands of
// pictures.
import { state, PICTURES } from '../view/state.js';
import { bytesOf, sniffItem } from '../files/sources.js';
import { markBroken, setText, updateRow } from './rows.js';

const THUMB = 96;
const MAX_UNSEEN = 120;

const kept = []; // items holding a bitmap, the longest unseen first
const toPaint = [];
let made = 0;

// How many thumbnails were made since the page started (the benchmark reads it).
export const thumbnailsMade = () => made;

// A cell's data-thumb: 'done' with its thumbnail, 'none' for no picture, 'failed'.
function markCell(item) {
  if (!item.cell) return;
  if (item.error) item.cell.dataset.thumb = 'failed';
  else if (item.noThumb) item.cell.dataset.thumb = 'none';
}

// The cell was bound to the item: its thumbnail, or a request for one.
export function showThumb(item, cell) {
  delete cell.dataset.thumb;
  if (item.bitmap) {
    keep(item);
    paint(item, cell);
    return;
  }
  const { canvas } = cell;
  canvas.hidden = true;
  // An emptied canvas gives back its pixels; one already empty is left alone.
  if (canvas.width !== 0) canvas.width = canvas.height = 0;
  markCell(item);
  askLater(item);
}

// Cells made by a key or a scroll ask for their thumbnails once the frame
// that answers it is on screen: the reads and the decoding wait that long,
// the key does not wait for them.
const waiting = new Set();
let asking = 0;

// How many cells wait for their frame to ask for a thumbnail.
export const thumbnailsAsked = () => waiting.size;

function askLater(item) {
  waiting.add(item);
  if (!asking) asking = requestAnimationFrame(() => requestAnimationFrame(askWaiting));
}

function askWaiting() {
  asking = 0;
  for (const item of waiting) if (item.cell && !item.bitmap) requestThumb(item);
  waiting.clear();
}

// The cell went out of view: a thumbnail not yet begun is not wanted now.
export function hideThumb(item) {
  waiting.delete(item);
  if (item?.thumbJob) {
    item.thumbJob.cancel();
    item.thumbJob = null;
  }
}

async function requestThumb(item) {
  if (item.thumbJob || item.noThumb || item.error) return;
  // A large member is looked at (64 bytes) before a worker reads it whole.
  if (item.kind === undefined && item.size > 4 * 1048576) {
    item.thumbJob = { cancel() {} };
    await sniffItem(item);
    item.thumbJob = null;
  }
  if (item.kind !== undefined && !PICTURES.includes(item.kind)) {
    item.noThumb = true;
    markCell(item);
    return;
  }
  // The worker tells what is no picture; the list need not wait for its own look.
  const job = state.pool.run('thumb', { ...bytesOf(item), max: THUMB }, 0);
  item.thumbJob = job;
  const result = await job.promise;
  if (item.thumbJob !== job) return;
  item.thumbJob = null;
  if (result.cancelled) return;
  // The worker knows only the F&C kinds: what else a member holds (text, a
  // sound) is the page's own sniffing's to say, which may not have come to it yet.
  if (result.kind && item.kind === undefined) {
    item.kind = result.kind;
    item.sniffing = Promise.resolve(result.kind);
    updateRow(item);
  }
  if (!result.ok) {
    markBroken(item, result.message);
    markCell(item);
    return;
  }
  if (!result.picture) {
    item.noThumb = true;
    markCell(item);
    return;
  }
  made++;
  item.bitmap = result.bitmap;
  item.thumbSize = `${result.fullWidth}×${result.fullHeight}`;
  keep(item);
  if (item.cell) {
    toPaint.push(item);
    if (toPaint.length === 1) requestAnimationFrame(paintAll);
  }
}

function paintAll() {
  for (const item of toPaint.splice(0)) if (item.cell && item.bitmap) paint(item, item.cell);
}

function paint(item, cell) {
  const { canvas } = cell;
  canvas.width = item.bitmap.width;
  canvas.height = item.bitmap.height;
  canvas.getContext('2d').drawImage(item.bitmap, 0, 0);
  canvas.hidden = false;
  setText(cell.badge, item.thumbSize);
  cell.dataset.thumb = 'done';
}

// Past MAX_UNSEEN bitmaps of items out of view, they go, the longest unseen
// first. (A count of all bitmaps would keep more of them on a small screen
// than on a large one, whose view alone holds hundreds.)
function keep(item) {
  const at = kept.indexOf(item);
  if (at >= 0) kept.splice(at, 1);
  kept.push(item);
  let unseen = 0;
  for (const k of kept) if (!k.cell) unseen++;
  for (let i = 0; i < kept.length && unseen > MAX_UNSEEN; ) {
    const old = kept[i];
    if (old.cell) {
      i++;
      continue;
    }
    kept.splice(i, 1);
    old.bitmap.close();
    old.bitmap = null;
    unseen--;
  }
}

// The item's bytes changed (an edit): its thumbnail is made again.
export function forgetThumb(item) {
  hideThumb(item);
  const at = kept.indexOf(item);
  if (at >= 0) kept.splice(at, 1);
  item.bitmap?.close();
  item.bitmap = null;
  item.thumbSize = undefined;
  item.noThumb = false;
}

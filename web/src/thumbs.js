// The grid's thumbnails: asked for when their cell comes near the view,
// dropped from the queue when it leaves before its turn, painted together
// once a frame, and forgotten again past MAX_PAINTED.
import { state, current, PICTURES } from './state.js';
import { bytesOf, sniffItem } from './sources.js';
import { markBroken, updateRow } from './rows.js';

const THUMB = 96;
// Thumbnails kept painted at most: more than any screen shows, so that
// memory stays bounded in an archive of thousands of pictures.
const MAX_PAINTED = 600;

let observer = null;
const toPaint = [];
const painted = [];

// Starts watching the cells of a list anew: each thumbnail is asked for
// again when its cell comes into view (going up to a list shown before, say).
export function watchCells(grid, items) {
  for (const item of painted.splice(0)) dropThumb(item);
  for (const item of items) {
    item.thumbJob?.cancel();
    item.thumbJob = null;
    item.thumbDone = false;
    item.inView = false;
  }
  observer?.disconnect();
  observer = new IntersectionObserver(onCellsSeen, { root: grid, rootMargin: '160px' });
  return (cell) => observer.observe(cell);
}

function onCellsSeen(entries) {
  const list = current();
  for (const entry of entries) {
    const item = list.items[Number(entry.target.dataset.index)];
    if (!item) continue;
    item.inView = entry.isIntersecting;
    if (entry.isIntersecting) requestThumb(item);
    else if (item.thumbJob && !item.thumbDone) {
      item.thumbJob.cancel();
      item.thumbJob = null;
    }
  }
}

async function requestThumb(item) {
  if (item.thumbJob || item.thumbDone || item.error) return;
  // A large member is looked at (64 bytes) before a worker reads it whole.
  if (item.kind === undefined && item.size > 4 * 1048576) {
    item.thumbJob = { cancel() {} };
    await sniffItem(item);
    item.thumbJob = null;
  }
  if (item.kind !== undefined && !PICTURES.includes(item.kind)) {
    item.thumbDone = true;
    return;
  }
  // The worker tells what is no picture; the list need not wait for its own look.
  const job = state.pool.run('thumb', { ...bytesOf(item), max: THUMB }, 0);
  item.thumbJob = job;
  const result = await job.promise;
  if (item.thumbJob !== job) return;
  item.thumbJob = null;
  if (result.cancelled) return;
  item.thumbDone = true;
  if (result.kind !== undefined && item.kind === undefined) {
    item.kind = result.kind;
    item.sniffing = Promise.resolve(result.kind);
    updateRow(item);
  }
  if (!result.ok) {
    markBroken(item, result.message);
    return;
  }
  if (!result.picture) return;
  toPaint.push([item, result]);
  if (toPaint.length === 1) requestAnimationFrame(paintThumbs);
}

function paintThumbs() {
  for (const [item, result] of toPaint.splice(0)) {
    if (!item.cell.isConnected) {
      result.bitmap.close();
      continue;
    }
    const canvas = document.createElement('canvas');
    canvas.width = result.width;
    canvas.height = result.height;
    canvas.setAttribute('aria-hidden', 'true');
    canvas.getContext('bitmaprenderer').transferFromImageBitmap(result.bitmap);
    item.cell.querySelector('.thumb').replaceChildren(canvas);
    item.cell.querySelector('.badge').textContent = `${result.fullWidth}×${result.fullHeight}`;
    item.cell.dataset.thumb = 'done';
    painted.push(item);
  }
  forgetThumbs();
}

// The thumbnails painted longest ago and out of view go first.
function forgetThumbs() {
  for (let i = 0; i < painted.length && painted.length > MAX_PAINTED; ) {
    const item = painted[i];
    if (item.inView) {
      i++;
      continue;
    }
    painted.splice(i, 1);
    dropThumb(item);
  }
}

function dropThumb(item) {
  // The bitmap goes now, not when the canvas is collected.
  item.cell.querySelector('.thumb canvas')?.getContext('bitmaprenderer').transferFromImageBitmap(null);
  item.cell.querySelector('.thumb').replaceChildren();
  delete item.cell.dataset.thumb;
  item.thumbDone = false;
}

// list/ holds the list and its grid: the windows (virtual.js), rows and
// cells (rows.js), thumbnails (thumbs.js), filter and sort (listfilter.js).
//
// The list of the current level and its grid of thumbnails, both seen
// through windows (only what is on screen is made), the filter and the sort
// that choose what they show, and the selection they share.
import { $, state, current } from '../view/state.js';
import { sniffAll } from '../files/sources.js';
import { bindCell, bindRow, makeCellNode, makeRowNode, markSelected, releaseNode, updateRow } from './rows.js';
import { hideThumb, showThumb } from './thumbs.js';
import { createWindow } from './virtual.js';
import { viewOf } from './listfilter.js';
import { t } from '../shared/i18n.js';

const ROW = 22;
const CELL = { width: 112, height: 132, gap: 6, pad: 8 };

let rows = null;
let cells = null;

// The grid's width as last laid out: reading clientWidth on every scroll
// would make the browser lay the page out again there and then.
let gridWidth = 0;
export const gridColumns = () => Math.max(1, Math.floor((gridWidth - 2 * CELL.pad + CELL.gap) / (CELL.width + CELL.gap)));

// The list's head row's height, by which a row revealed stays clear of it; kept as laid out, like the grid's width.
let headHeight = 0;

function makeWindows() {
  const shown = () => current().shown;
  gridWidth = $('grid').clientWidth;
  new ResizeObserver(([entry]) => (gridWidth = entry.target.clientWidth)).observe($('grid'));
  headHeight = $('list').tHead.offsetHeight;
  new ResizeObserver(([entry]) => (headHeight = entry.target.offsetHeight)).observe($('list').tHead);
  rows = createWindow({
    scroller: $('list-pane'),
    holder: $('list').tBodies[0],
    rowHeight: ROW,
    make: makeRowNode,
    bind: (node, position) => bindRow(node, shown()[position], position, `translateY(${position * ROW}px)`),
    release: (node) => releaseNode(node, 'row'),
  });
  cells = createWindow({
    scroller: $('grid'),
    holder: $('grid-cells'),
    rowHeight: CELL.height + CELL.gap,
    perRow: gridColumns,
    make: makeCellNode,
    bind: (node, position, per) => {
      const item = shown()[position];
      const x = (position % per) * (CELL.width + CELL.gap);
      const y = Math.floor(position / per) * (CELL.height + CELL.gap);
      bindCell(node, item, position, `translate(${x}px, ${y}px)`);
      showThumb(item, node);
    },
    release: (node) => {
      hideThumb(node.item);
      releaseNode(node, 'cell');
    },
  });
}

// What the list shows after its filter and sort, laid out anew.
export function renderList(shown = null) {
  if (!rows) makeWindows();
  const list = current();
  list.view ??= { text: '', group: '', sort: null, descending: false };
  list.shown = shown ?? viewOf(list.items, list.view);
  showView(list.view);
  $('list').setAttribute('aria-rowcount', String(list.shown.length + 1));
  $('where').textContent = state.stack.map((l) => l.title).join(' › ');
  $('count').textContent = list.shown.length === list.items.length ? t.items(list.items.length) : t.itemsOf(list.shown.length, list.items.length);
  $('up').disabled = state.stack.length < 2 && state.mode === 'grid';
  $('save-zip').disabled = list.shown.length === 0;
  $('save-members').disabled = list.shown.length === 0;
  $('save-raw').disabled = list.shown.length === 0;
  $('hint').hidden = true;
  $('filter-bar').hidden = false;
  state.selected = Math.min(state.selected, Math.max(0, list.shown.length - 1));
  rows.reset(list.shown.length);
  cells.reset(list.shown.length);
  select(state.selected, true);
  state.onList?.(list);
  if (!list.sniffed) {
    list.sniffed = true;
    sniffAll(list.items.filter((i) => i.kind === undefined), updateRow);
  }
}

// The filter's and the sort's controls as the list's view has them.
function showView(view) {
  $('filter').value = view.text;
  $('kind-filter').value = view.group;
  for (const th of $('list').tHead.rows[0].cells) {
    const key = th.dataset.sort;
    th.setAttribute('aria-sort', view.sort === key ? (view.descending ? 'descending' : 'ascending') : 'none');
  }
}

// A new filter or sort: the item chosen stays chosen when it is still shown.
export function changeView(change) {
  const list = current();
  if (!list) return;
  const chosen = list.shown[state.selected];
  Object.assign(list.view, change);
  const shown = viewOf(list.items, list.view);
  state.selected = Math.max(0, shown.indexOf(chosen));
  renderList(shown);
}

// A click on a column's head sorts by it; again, the other way.
export function sortBy(key) {
  const view = current()?.view;
  if (!view) return;
  changeView(view.sort === key ? { descending: !view.descending } : { sort: key, descending: false });
}

export function select(index, scroll = true) {
  const list = current();
  if (!list || list.shown.length === 0) return;
  index = Math.max(0, Math.min(list.shown.length - 1, index));
  markSelected(list.shown[state.selected], false);
  state.selected = index;
  if (scroll) {
    rows.reveal(index, headHeight);
    if (state.mode === 'grid') cells.reveal(index);
  }
  markSelected(list.shown[index], true);
  $('save-raw').disabled = false;
}

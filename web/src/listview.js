// The list of the current level and its grid of thumbnails, and the
// selection they share.
import { $, state, current } from './state.js';
import { sniffAll } from './sources.js';
import { makeCell, makeRow, markBroken, markSelected, updateRow } from './rows.js';
import { watchCells } from './thumbs.js';
import { t } from './i18n.js';

export function renderList() {
  const list = current();
  const body = $('list').tBodies[0];
  body.replaceChildren();
  const grid = $('grid');
  grid.replaceChildren();
  const watch = watchCells(grid, list.items);
  list.items.forEach((item, index) => {
    makeRow(body, item, index);
    watch(makeCell(grid, item, index));
    if (item.error) markBroken(item, item.error, false);
  });
  $('where').textContent = state.stack.map((l) => l.title).join(' › ');
  $('count').textContent = t.items(list.items.length);
  $('up').disabled = state.stack.length < 2 && state.mode === 'grid';
  $('save-zip').disabled = list.items.length === 0;
  $('hint').hidden = true;
  select(Math.min(state.selected, Math.max(0, list.items.length - 1)), false);
  sniffAll(list.items.filter((i) => i.kind === undefined), updateRow);
}

export function select(index, scroll = true) {
  const list = current();
  if (!list || list.items.length === 0) return;
  index = Math.max(0, Math.min(list.items.length - 1, index));
  markSelected(list.items[state.selected], false);
  state.selected = index;
  const item = list.items[index];
  markSelected(item, true);
  if (scroll) {
    item.row.scrollIntoView({ block: 'nearest' });
    if (state.mode === 'grid') item.cell.scrollIntoView({ block: 'nearest' });
  }
  $('save-raw').disabled = false;
}

// What a list row and a grid cell say of their item: its size, its kind,
// and why it is broken once that is known.
import { $, PICTURES } from './state.js';
import { report } from './report.js';
import { t, lang } from './i18n.js';

const sizeFormat = new Intl.NumberFormat(lang === 'ja' ? 'ja-JP' : 'en-US');

export const formatSize = (n) => sizeFormat.format(n);

export function kindText(item) {
  if (item.error) return item.error;
  if (item.kind === undefined) return '…';
  return t.kinds[item.kind] ?? t.other;
}

export function updateRow(item) {
  if (item.row) item.row.cells[2].textContent = kindText(item);
  if (item.cell && !PICTURES.includes(item.kind)) {
    item.cell.querySelector('.badge').textContent = item.error ?? t.kinds[item.kind] ?? t.other;
  }
}

export function markBroken(item, message, announce = true) {
  item.error = message;
  item.row?.classList.add('broken');
  item.cell?.classList.add('broken');
  updateRow(item);
  if (announce) report(`${item.path}: ${message}`, true);
}

// The row and the cell of one item, with the names a screen reader reads.
export function makeRow(body, item, index) {
  const row = body.insertRow();
  row.dataset.index = index;
  row.id = `row-${index}`;
  row.setAttribute('role', 'row');
  row.setAttribute('aria-selected', 'false');
  const cells = [item.name, formatSize(item.size), kindText(item)];
  cells.forEach((text, i) => {
    const cell = row.insertCell();
    cell.setAttribute('role', 'gridcell');
    if (i === 1) cell.className = 'num';
    cell.textContent = text;
  });
  item.row = row;
}

export function makeCell(grid, item, index) {
  const cell = document.createElement('div');
  cell.className = 'cell';
  cell.dataset.index = index;
  cell.id = `cell-${index}`;
  cell.setAttribute('role', 'option');
  cell.setAttribute('aria-selected', 'false');
  cell.innerHTML = '<div class="thumb"></div><div class="badge"></div><div class="label"></div>';
  cell.querySelector('.label').textContent = item.name;
  cell.title = item.name;
  item.cell = cell;
  grid.append(cell);
  return cell;
}

// The list's and the grid's chosen item, for assistive technology.
export function markSelected(item, on) {
  for (const node of [item?.row, item?.cell]) {
    if (!node) continue;
    node.classList.toggle('selected', on);
    node.setAttribute('aria-selected', String(on));
  }
  if (on && item.row) $('list').setAttribute('aria-activedescendant', item.row.id);
  if (on && item.cell) $('grid').setAttribute('aria-activedescendant', item.cell.id);
}

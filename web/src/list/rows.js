// The elements a list row and a grid cell are made of, bound in turn to
// whichever item scrolls into their place, and what they say of it: its
// name, size and kind, why it is broken, whether it is chosen.
import { $, state } from '../view/state.js';
import { report } from '../shared/report.js';
import { t } from '../shared/i18n.js';

// A size with its thousands grouped by commas, as English and Japanese both
// write them. Written out rather than asked of Intl.NumberFormat: a number
// format loads the engine's locale data (about 3 MB of a tab's memory) for
// what a regular expression does.
export const formatSize = (n) => String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');

// Sets an element's text in the text node it already has: a row bound again
// as the list scrolls keeps its boxes, where a new node would be laid out anew.
export function setText(element, text) {
  const node = element.firstChild;
  if (node && node === element.lastChild && node.nodeType === Node.TEXT_NODE) {
    if (node.data !== text) node.data = text;
  } else {
    element.textContent = text;
  }
}

// A member with pending changes says them first.
export function kindText(item) {
  const text = plainKind(item);
  if (!item.edit) return text;
  return ['added', 'removed', 'renamed', 'replaced'].filter((k) => item.edit[k]).map((k) => t.pendingNotes[k]).join(', ') + ': ' + text;
}

function plainKind(item) {
  if (item.error) return item.error;
  if (item.kind === undefined) return '…';
  return t.kinds[item.kind] ?? t.other;
}

// Shows the item's kind or failure where its row and cell are made.
export function updateRow(item) {
  if (item.row) {
    setText(item.row.cells[2], kindText(item));
    item.row.classList.toggle('broken', Boolean(item.error));
  }
  if (item.cell) {
    item.cell.classList.toggle('broken', Boolean(item.error));
    if (!item.thumbSize) setText(item.cell.badge, item.kind === undefined && !item.error ? '' : kindText(item));
  }
}

export function markBroken(item, message, announce = true) {
  item.error = message;
  updateRow(item);
  if (announce) report(`${item.path}: ${message}`, true);
}

export function makeRowNode() {
  const row = document.createElement('tr');
  row.setAttribute('role', 'row');
  for (let i = 0; i < 3; i++) {
    const cell = row.insertCell();
    cell.setAttribute('role', 'gridcell');
    if (i === 1) cell.className = 'num';
  }
  return row;
}

export function makeCellNode() {
  const cell = document.createElement('div');
  cell.className = 'cell';
  cell.setAttribute('role', 'option');
  // One canvas a cell for as long as the cell lives: painting a thumbnail
  // makes no new canvas, whose pixels would wait for the collector.
  cell.innerHTML = '<div class="thumb"><canvas aria-hidden="true" hidden></canvas></div><div class="badge"></div><div class="label"></div>';
  // Its parts, found once: cells are bound again on every scroll.
  cell.canvas = cell.querySelector('canvas');
  cell.badge = cell.querySelector('.badge');
  cell.label = cell.querySelector('.label');
  return cell;
}

function bindNode(node, item, position, prefix) {
  if (node.item && node.item[prefix] === node) node.item[prefix] = null;
  node.item = item;
  item[prefix] = node;
  node.dataset.index = position;
  node.id = `${prefix}-${position}`;
  const chosen = position === state.selected;
  node.classList.toggle('selected', chosen);
  node.classList.toggle('broken', Boolean(item.error));
  node.classList.toggle('pending', Boolean(item.edit));
  node.classList.toggle('removed', Boolean(item.edit?.removed));
  node.setAttribute('aria-selected', String(chosen));
}

export function bindRow(row, item, position, place) {
  bindNode(row, item, position, 'row');
  row.style.transform = place;
  row.setAttribute('aria-rowindex', String(position + 2));
  setText(row.cells[0], item.name);
  setText(row.cells[1], formatSize(item.size));
  setText(row.cells[2], kindText(item));
}

export function bindCell(cell, item, position, place) {
  bindNode(cell, item, position, 'cell');
  cell.style.transform = place;
  cell.title = item.name;
  setText(cell.label, item.name);
  setText(cell.badge, item.thumbSize ?? (item.kind === undefined && !item.error ? '' : kindText(item)));
}

// A row or cell scrolled out of view lets go of its item.
export function releaseNode(node, prefix) {
  if (node.item && node.item[prefix] === node) node.item[prefix] = null;
  node.item = null;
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

// The viewer page: a list of what was opened beside thumbnails or one picture.
// This file starts the page and connects its controls; the parts live in
// folders by job: view/ (what is shown, moving around), list/ (the list and
// its grid of thumbnails), preview/ (members of other kinds), files/ (reading
// files, decoding in workers), edit/, export/ (what is saved), shared/.
import { instantiateCore } from './files/core.js';
import { wasmBytes, workerUrl } from './files/assets.js';
import { createPool } from './files/pool.js';
import { useCore, droppedFiles, pickedFiles } from './files/sources.js';
import { t, lang } from './shared/i18n.js';
import { createViewer } from './view/viewer.js';
import { readHash } from './view/address.js';
import { $, state } from './view/state.js';
import { report } from './shared/report.js';
import { changeView, select, sortBy } from './list/listview.js';
import { KIND_GROUPS } from './list/listfilter.js';
import { activate, open, shown, up } from './view/navigate.js';
import { savePng, saveRaw, saveZip } from './export/saving.js';
import { handleKey, onKey } from './view/keys.js';
import { tapped, wireLayout } from './view/layout.js';
import { startInstalledApp } from './view/launch.js';
import { thumbnailsAsked, thumbnailsMade } from './list/thumbs.js';
import { wireEdits } from './edit/editui.js';

function translate() {
  document.documentElement.lang = lang;
  document.title = t.title;
  for (const node of document.querySelectorAll('[data-t]')) {
    const text = t[node.dataset.t];
    if (typeof text !== 'string') continue;
    // A button showing a sign is named by its title and its accessible name.
    if (node.tagName === 'BUTTON' && node.textContent.trim() !== '') {
      node.title = text;
      node.setAttribute('aria-label', text);
    } else {
      node.textContent = text;
    }
  }
  for (const node of document.querySelectorAll('[data-t-label]')) node.setAttribute('aria-label', t[node.dataset.tLabel]);
  for (const node of document.querySelectorAll('[data-t-placeholder]')) node.placeholder = t[node.dataset.tPlaceholder];
  $('kind-filter').replaceChildren(...['', ...KIND_GROUPS].map((group) => new Option(t.groups[group], group)));
}

function wireList() {
  $('list').onclick = (event) => {
    const row = event.target.closest('tr[data-index]');
    if (!row) return;
    const index = Number(row.dataset.index);
    // A tap opens; beside a picture or a preview a click shows what was clicked; else it only selects.
    if (tapped() || state.mode !== 'grid') activate(index);
    else select(index, false);
  };
  $('list').ondblclick = (event) => {
    const row = event.target.closest('tr[data-index]');
    if (row) activate(Number(row.dataset.index));
  };
  $('grid').onclick = (event) => {
    const cell = event.target.closest('.cell');
    if (cell) activate(Number(cell.dataset.index));
  };
  // The filter narrows as the user types; a column's head sorts by it.
  $('filter').oninput = () => changeView({ text: $('filter').value });
  $('kind-filter').onchange = () => changeView({ group: $('kind-filter').value });
  for (const th of $('list').tHead.rows[0].cells) th.querySelector('button').onclick = () => sortBy(th.dataset.sort);
}

function wireDrop() {
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    try {
      open(await droppedFiles(event.dataTransfer));
    } catch (error) {
      report(String(error.message || error), true);
    }
  });
}

function wire() {
  $('open-files').onclick = () => $('file-input').click();
  $('open-folder').onclick = () => $('folder-input').click();
  for (const id of ['file-input', 'folder-input']) {
    $(id).onchange = (event) => {
      open(pickedFiles(event.target));
      event.target.value = '';
    };
  }
  $('up').onclick = up;
  $('save-png').onclick = savePng;
  $('save-raw').onclick = saveRaw;
  $('save-zip').onclick = () => saveZip(false);
  $('save-members').onclick = () => saveZip(true);
  $('cancel').onclick = () => state.exporting?.cancel();
  wireList();
  wireDrop();
  wireLayout();
  wireEdits();
  document.addEventListener('keydown', onKey);
}

async function start() {
  translate();
  wire();
  document.body.dataset.mode = 'grid';
  const wasm = await wasmBytes();
  const core = await instantiateCore(wasm);
  useCore(core);
  const size = Math.min(2, Math.max(1, navigator.hardwareConcurrency || 2));
  state.pool = createPool({ size, workerUrl: workerUrl(), wasm, maxInputBytes: core.limits.maxInputBytes });
  // A swipe steps as the arrow keys do: through an IPQ's frames, else to the next picture.
  const onSwipe = (step) => handleKey(step > 0 ? 'ArrowRight' : 'ArrowLeft') || handleKey(step > 0 ? 'ArrowDown' : 'ArrowUp');
  state.viewer = createViewer({ pool: state.pool, onFrame: shown, onSwipe });
  const address = readHash();
  if (address.path.length > 0) {
    state.restore = address;
    report(t.reopen(address.path[0]));
  }
  // For the tests and the benchmark: how many decoding jobs wait or run,
  // thumbnails asked for by cells just made but not yet handed out included.
  globalThis.fcViewer = { pending: () => state.pool.pending() + thumbnailsAsked(), thumbnails: thumbnailsMade, ready: true };
  document.body.dataset.ready = 'true';
  // Installed from a web host: offline use, and files opened from the system's file manager.
  startInstalledApp(open, report).catch((error) => report(error.message, true));
}

start().catch((error) => report(String(error.message || error), true));

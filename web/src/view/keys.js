// The keyboard: the list's arrows, pages, Home and End, Enter and Backspace;
// in the picture view the viewer's keys first, then the next picture.
import { state, current } from './state.js';
import { gridColumns, select } from '../list/listview.js';
import { activate, saveAddress, stepPicture, up } from './navigate.js';

export function onKey(event) {
  if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement || event.altKey || event.ctrlKey || event.metaKey) return;
  if (handleKey(event.key)) event.preventDefault();
}

// Does what the key asks; false for keys the page leaves to the browser.
export function handleKey(key) {
  if (key === 'Escape') {
    if (state.exporting) state.exporting.cancel();
    else if (state.mode !== 'grid') up();
    else return false;
  } else if (key === 'Backspace') {
    up();
  } else if (state.mode === 'preview') {
    return false; // the preview scrolls as a page does
  } else if (state.mode === 'picture') {
    if (!state.viewer.onKey(key)) {
      if (key === 'ArrowDown' || key === 'PageDown') stepPicture(1);
      else if (key === 'ArrowUp' || key === 'PageUp') stepPicture(-1);
      else return false;
    }
    saveAddress();
  } else if (current()) {
    const columns = state.mode === 'grid' ? gridColumns() : 1;
    const moves = { ArrowDown: 1, ArrowUp: -1, ArrowRight: 1, ArrowLeft: -1, PageDown: columns * 4, PageUp: -columns * 4 };
    if (key in moves) select(state.selected + moves[key]);
    else if (key === 'Home') select(0);
    else if (key === 'End') select(current().shown.length - 1);
    else if (key === 'Enter') activate(state.selected);
    else return false;
  } else {
    return false;
  }
  return true;
}

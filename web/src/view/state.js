// What the page shows now, shared by its parts: the stack of lists (the
// opened files or folder, then an archive in it), the selection, the view,
// and the decoding pool and picture viewer once they are made.
export const $ = (id) => document.getElementById(id);
export const PICTURES = ['ipf', 'ipq', 'mcg'];

export const state = {
  stack: [], // lists: {title, path: [names], items, inArchive}
  selected: 0,
  mode: 'grid', // or 'picture'
  restore: null, // the address to return to once its file is opened again
  exporting: null,
  pool: null,
  viewer: null,
  onList: null, // told when the list is laid out anew (the editing controls follow it)
};

export const current = () => state.stack[state.stack.length - 1];
export const selectedItem = () => current()?.shown[state.selected];
export const baseName = (name) => name.slice(name.lastIndexOf('/') + 1);

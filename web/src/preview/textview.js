// A text member: its encoding found (code page 932, UTF-8 with or without
// BOM, UTF-16 with BOM), its lines numbered and wrapped, a search that goes
// from match to match, and "Save as UTF-8". Bytes no encoding reads are
// shown as bytes instead.
import { decodeText } from './kinds.js';
import { t } from '../shared/i18n.js';

// A text larger than this is shown as bytes, a page at a time.
export const MAX_TEXT = 16 * 1048576;

function button(label, onclick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.onclick = onclick;
  return b;
}

// Shows the text in `body` with its controls in `bar`; false when the bytes
// are no text (the caller shows them as bytes).
export function showText(bytes, { body, bar, facts, save }) {
  const decoded = decodeText(bytes);
  if (!decoded) return false;
  const lines = decoded.text.split(/\r\n|\n|\r/);
  const list = document.createElement('ol');
  list.className = 'text-lines';
  list.style.setProperty('--digits', String(String(lines.length).length + 1));
  for (const line of lines) {
    const li = document.createElement('li');
    li.textContent = line;
    list.append(li);
  }
  body.replaceChildren(list);
  facts([[t.encoding, decoded.encoding], [t.lines, lines.length]]);

  const search = document.createElement('input');
  search.type = 'search';
  search.id = 'text-search';
  search.placeholder = t.search;
  search.setAttribute('aria-label', t.search);
  let at = -1; // the line searched from
  let marked = -1; // the line whose match is marked
  const find = (step) => {
    const query = search.value.toLowerCase();
    if (marked >= 0) {
      list.children[marked].textContent = lines[marked];
      list.children[marked].classList.remove('hit');
      marked = -1;
    }
    if (!query) return;
    for (let n = 1; n <= lines.length; n++) {
      const i = (at + step * n + lines.length * 2) % lines.length;
      const from = lines[i].toLowerCase().indexOf(query);
      if (from < 0) continue;
      at = marked = i;
      const line = list.children[i];
      const mark = document.createElement('mark');
      mark.textContent = lines[i].slice(from, from + query.length);
      line.replaceChildren(lines[i].slice(0, from), mark, lines[i].slice(from + query.length));
      line.classList.add('hit');
      line.scrollIntoView({ block: 'center' });
      return;
    }
    save.status(t.notFound(search.value));
  };
  search.onkeydown = (event) => {
    if (event.key === 'Enter') find(event.shiftKey ? -1 : 1);
  };
  search.oninput = () => {
    at = -1;
    find(1);
  };
  const utf8 = button(t.saveUtf8, () => save.blob(new Blob([decoded.text], { type: 'text/plain;charset=utf-8' }), '.utf8.txt'));
  utf8.id = 'save-utf8';
  bar.replaceChildren(search, button(t.previousMatch, () => find(-1)), button(t.nextMatch, () => find(1)), utf8);
  return true;
}

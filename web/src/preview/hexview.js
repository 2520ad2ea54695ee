// Any member as bytes: offset, sixteen bytes in hex, and the characters they
// read as in code page 932, a page of 4 KiB at a time, read only when shown,
// so that a member of hundreds of MB opens at once.
import { t } from '../shared/i18n.js';
import { readBytes } from '../files/bytes.js';

const PAGE = 4096;
const hex = (n, width) => n.toString(16).toUpperCase().padStart(width, '0');
const isLead = (b) => (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
let sjis = null;

// One line's characters: printable ASCII and half-width kana as they are, a
// double-byte character whole when both its bytes are on the line, else '.'.
function characters(bytes) {
  sjis ??= new TextDecoder('shift_jis');
  let out = '';
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    if (b >= 0x20 && b < 0x7f) out += String.fromCharCode(b);
    else if (b >= 0xa1 && b <= 0xdf) out += sjis.decode(bytes.subarray(i, i + 1));
    else if (isLead(b) && i + 1 < bytes.length && bytes[i + 1] >= 0x40 && bytes[i + 1] !== 0x7f) {
      const c = sjis.decode(bytes.subarray(i, i + 2));
      out += c === '\ufffd' || c.length !== 1 ? '..' : c;
      i++;
    } else out += '.';
  }
  return out;
}

export function hexLines(bytes, offset) {
  const lines = [];
  for (let at = 0; at < bytes.length; at += 16) {
    const row = bytes.subarray(at, at + 16);
    const codes = [...row].map((b) => hex(b, 2)).join(' ').padEnd(47, ' ');
    lines.push(`${hex(offset + at, 8)}  ${codes}  ${characters(row)}`);
  }
  return lines.join('\n');
}

function control(tag, props) {
  const node = document.createElement(tag);
  Object.assign(node, props);
  return node;
}

// Shows the blob's bytes in `body`, with page controls in `bar`.
export function showHex(blob, { body, bar, facts }) {
  const pages = Math.max(1, Math.ceil(blob.size / PAGE));
  const pre = control('pre', { className: 'hex' });
  body.replaceChildren(pre);
  const previous = control('button', { type: 'button', id: 'hex-previous', textContent: '‹', title: t.previousPage });
  const next = control('button', { type: 'button', id: 'hex-next', textContent: '›', title: t.nextPage });
  previous.setAttribute('aria-label', t.previousPage);
  next.setAttribute('aria-label', t.nextPage);
  const where = control('input', { type: 'text', id: 'hex-offset', size: 10, spellcheck: false });
  where.setAttribute('aria-label', t.goToOffset);
  const label = control('span', { className: 'hex-page' });
  bar.replaceChildren(previous, where, next, label);
  facts([[t.pages, pages]]);
  let page = -1;
  let reading = 0;
  async function show(n) {
    n = Math.max(0, Math.min(pages - 1, n));
    const mine = ++reading;
    const start = n * PAGE;
    const bytes = await readBytes(blob, start, start + PAGE);
    if (mine !== reading) return;
    page = n;
    pre.textContent = hexLines(bytes, start);
    where.value = '0x' + hex(start, 8);
    label.textContent = t.page(n + 1, pages);
    previous.disabled = n === 0;
    next.disabled = n === pages - 1;
    body.scrollTop = 0;
  }
  previous.onclick = () => show(page - 1);
  next.onclick = () => show(page + 1);
  where.onkeydown = (event) => {
    if (event.key !== 'Enter') return;
    // Offsets are hexadecimal, as shown, with or without 0x.
    const text = where.value.trim().replace(/^0x/i, '');
    if (/^[0-9a-f]+$/i.test(text)) show(Math.floor(parseInt(text, 16) / PAGE));
  };
  return show(0);
}

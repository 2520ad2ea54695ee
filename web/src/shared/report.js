// The status line and the log behind it: every message the page gives.
import { $ } from '../view/state.js';

const KEEP = 500;

export function report(text, error = false) {
  const line = $('message');
  line.textContent = text;
  line.classList.toggle('error', error);
  const entry = document.createElement('li');
  entry.textContent = text;
  entry.className = error ? 'error' : '';
  const log = $('log');
  log.append(entry);
  while (log.children.length > KEEP) log.firstChild.remove();
}

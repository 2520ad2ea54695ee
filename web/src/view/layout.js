// The toolbar's menu and the narrow screen's one pane at a time. What does
// not fit a narrow toolbar sits in a menu behind one button; on a phone the
// list and the thumbnails take turns, and a picture takes the whole width.
import { $ } from './state.js';
import { t } from '../shared/i18n.js';

function setMenu(open) {
  document.body.classList.toggle('menu-open', open);
  $('menu-button').setAttribute('aria-expanded', String(open));
}

function setListShown(on) {
  document.body.classList.toggle('show-list', on);
  const toggle = $('show-list');
  toggle.setAttribute('aria-pressed', String(on));
  toggle.textContent = on ? t.thumbnails : t.list;
}

export function wireLayout() {
  $('menu-button').onclick = (event) => {
    event.stopPropagation();
    setMenu(!document.body.classList.contains('menu-open'));
  };
  // A choice in the menu, a click elsewhere or Escape closes it.
  $('menu').addEventListener('click', (event) => {
    if (event.target.closest('button')) setMenu(false);
  });
  document.addEventListener('click', (event) => {
    if (!event.target.closest('#menu')) setMenu(false);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && document.body.classList.contains('menu-open')) {
      setMenu(false);
      $('menu-button').focus();
      event.stopImmediatePropagation();
    }
  }, true);
  $('show-list').onclick = () => setListShown(!document.body.classList.contains('show-list'));
  setListShown(false);
}

// Whether the last press came from a finger: a tap opens what a click selects.
let lastPointer = 'mouse';
addEventListener('pointerdown', (event) => (lastPointer = event.pointerType), true);
export const tapped = () => lastPointer === 'touch' || lastPointer === 'pen';

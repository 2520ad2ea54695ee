// A description list of [term, value] pairs: the facts beside a picture or a preview.
export function showFacts(list, rows) {
  list.replaceChildren();
  for (const [term, value] of rows) {
    const dt = document.createElement('dt');
    dt.textContent = term;
    const dd = document.createElement('dd');
    dd.textContent = String(value);
    list.append(dt, dd);
  }
}

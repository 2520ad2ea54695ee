// A long list seen through a window: only the rows in view, and a few on
// either side, exist as elements; they are made once and reused as the list
// scrolls, so that an archive of 65,535 members costs what a screenful costs.
// A row may hold several items side by side (the thumbnail grid).
const OVERSCAN = 4;

export function createWindow({ scroller, holder, rowHeight, perRow = () => 1, make, bind, release }) {
  let count = 0;
  const nodes = new Map(); // position -> element
  const spare = [];
  let pending = 0;
  let laidOut = 0; // items a row the made rows were placed for
  let stale = false; // the made rows show a list that was replaced

  // Where the holder starts inside the scrolled content (a table's head,
  // say): measured once and again after a resize, since measuring lays the
  // page out there and then, which a key press or a scroll should not wait for.
  let holderAt = null;
  const holderTop = () => {
    holderAt ??= holder.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    return holderAt;
  };

  function drop(position, node) {
    release(node, position);
    nodes.delete(position);
    node.remove();
    spare.push(node);
  }

  // A jump, a new list or new columns: the rows made stay where they are in
  // the page and show the new positions in order. A row taken out and put
  // back is built anew by the browser: a jump would leave over a megabyte of
  // its boxes in the tab's collected heap.
  function rebindInPlace(first, last, per) {
    const made = [...nodes].sort((a, b) => a[0] - b[0]);
    nodes.clear();
    let position = first;
    for (const [old, node] of made) {
      release(node, old);
      if (position < last) {
        bind(node, position, per);
        nodes.set(position++, node);
      } else {
        node.remove();
        spare.push(node);
      }
    }
    for (; position < last; position++) {
      const node = spare.pop() ?? make();
      bind(node, position, per);
      holder.append(node);
      nodes.set(position, node);
    }
  }

  function update() {
    pending = 0;
    if (scroller.clientHeight === 0 && nodes.size > 0) return; // not shown: keep what is there
    const per = Math.max(1, perRow());
    holder.style.height = `${Math.ceil(count / per) * rowHeight}px`;
    const rebindAll = per !== laidOut || stale;
    laidOut = per;
    stale = false;
    const top = scroller.scrollTop - holderTop();
    const first = Math.max(0, (Math.floor(top / rowHeight) - OVERSCAN) * per);
    const last = Math.min(count, (Math.ceil((top + Math.max(scroller.clientHeight, rowHeight * 8)) / rowHeight) + OVERSCAN) * per);
    let overlap = false;
    for (const position of nodes.keys()) overlap ||= position >= first && position < last;
    if (!overlap || rebindAll) {
      rebindInPlace(first, last, per);
      return;
    }
    for (const [position, node] of nodes) if (position < first || position >= last) drop(position, node);
    // The elements stay in the list's order (a screen reader reads them so):
    // rows come in above the made ones, or below them.
    let lowest = Infinity;
    for (const position of nodes.keys()) lowest = Math.min(lowest, position);
    const add = (position, put) => {
      const node = spare.pop() ?? make();
      bind(node, position, per);
      put(node);
      nodes.set(position, node);
    };
    for (let position = Math.min(lowest, last) - 1; position >= first; position--) add(position, (n) => holder.prepend(n));
    for (let position = first; position < last; position++) if (!nodes.has(position)) add(position, (n) => holder.append(n));
  }

  const schedule = () => {
    if (!pending) pending = requestAnimationFrame(update);
  };
  scroller.addEventListener('scroll', schedule, { passive: true });
  new ResizeObserver(() => {
    holderAt = null;
    schedule();
  }).observe(scroller);

  return {
    // A new list (or a new order): every row is bound again.
    reset(n) {
      count = n;
      // Not shown, the rows are let go: they are made again once it is.
      if (scroller.clientHeight === 0) for (const [position, node] of [...nodes]) drop(position, node);
      else stale = true;
      update();
    },
    // One item changed: its row, if it is made, shows it again.
    refresh(position) {
      const node = nodes.get(position);
      if (node) bind(node, position, Math.max(1, perRow()));
    },
    // Scrolls just enough for the item to be in view, and makes its row now.
    reveal(position, margin = 0) {
      const per = Math.max(1, perRow());
      const at = holderTop() + Math.floor(position / per) * rowHeight;
      if (at - margin < scroller.scrollTop) scroller.scrollTop = at - margin;
      else if (at + rowHeight > scroller.scrollTop + scroller.clientHeight) scroller.scrollTop = at + rowHeight - scroller.clientHeight;
      update();
    },
    node: (position) => nodes.get(position),
    perRow: () => Math.max(1, perRow()),
    update,
  };
}

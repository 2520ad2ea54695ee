// Touch and mouse on the picture: one pointer drags the picture, two pinch to
// zoom about the point between them and move it; a quick sideways swipe of
// one finger, while the picture fits across, steps to the next or previous
// frame or picture.
const SWIPE_DISTANCE = 60;
const SWIPE_SLANT = 40;
const SWIPE_TIME = 600;

export function attachGestures(stage, { scale, zoomTo, swipe }) {
  const pointers = new Map();
  let drag = null;
  let pinch = null;

  const midpoint = () => {
    const [a, b] = [...pointers.values()];
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, d: Math.hypot(a.x - b.x, a.y - b.y) || 1 };
  };
  const local = (p) => {
    const box = stage.getBoundingClientRect();
    return { x: p.x - box.left, y: p.y - box.top };
  };

  function begin() {
    if (pointers.size === 2) {
      const m = midpoint();
      drag = null;
      pinch = { d: m.d, scale: scale(), ...local(m), left: stage.scrollLeft, top: stage.scrollTop };
    } else if (pointers.size === 1) {
      const [p] = pointers.values();
      drag = { x: p.x, y: p.y, left: stage.scrollLeft, top: stage.scrollTop, time: performance.now(), touch: p.touch };
      pinch = null;
    }
  }

  stage.addEventListener('pointerdown', (event) => {
    pointers.set(event.pointerId, { x: event.clientX, y: event.clientY, touch: event.pointerType === 'touch' });
    stage.setPointerCapture(event.pointerId);
    stage.classList.add('panning');
    begin();
  });
  stage.addEventListener('pointermove', (event) => {
    const p = pointers.get(event.pointerId);
    if (!p) return;
    p.x = event.clientX;
    p.y = event.clientY;
    if (pinch && pointers.size === 2) {
      const m = midpoint();
      const at = local(m);
      const next = zoomTo(pinch.scale * (m.d / pinch.d));
      // The picture's point first under the fingers stays under them.
      const ratio = next / pinch.scale;
      stage.scrollLeft = (pinch.left + pinch.x) * ratio - at.x;
      stage.scrollTop = (pinch.top + pinch.y) * ratio - at.y;
    } else if (drag) {
      stage.scrollLeft = drag.left - (p.x - drag.x);
      stage.scrollTop = drag.top - (p.y - drag.y);
    }
  });
  const end = (event) => {
    const p = pointers.get(event.pointerId);
    if (!p) return;
    pointers.delete(event.pointerId);
    if (drag && pointers.size === 0 && event.type === 'pointerup') {
      const dx = p.x - drag.x;
      const dy = p.y - drag.y;
      const fits = stage.scrollWidth <= stage.clientWidth + 1;
      if (drag.touch && fits && Math.abs(dx) >= SWIPE_DISTANCE && Math.abs(dy) <= SWIPE_SLANT &&
          performance.now() - drag.time <= SWIPE_TIME) {
        swipe(dx < 0 ? 1 : -1);
      }
    }
    if (pointers.size === 0) stage.classList.remove('panning');
    begin();
  };
  stage.addEventListener('pointerup', end);
  stage.addEventListener('pointercancel', end);
}

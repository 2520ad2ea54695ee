// The page on a phone and a tablet (one pane at a time, every action reachable,
// nothing wider than the screen, pictures at 1:1 with exact pixels) and its
// accessibility as axe-core judges it, on the archive view, the picture view
// and the export's progress.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { ROOT } from './fixtures.mjs';
import { LOGS, canvasPixels, check, equalBytes, openFiles, oraclePng, ready, shown } from './helpers.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const AXE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const SCREENS = {
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
  tablet: { viewport: { width: 820, height: 1180 }, isMobile: true, hasTouch: true },
  // MiniBrowser's narrowest window, still a phone's layout (below 700 px).
  narrowWebKit: { viewport: { width: 450, height: 844 } },
};

// Nothing scrolls sideways, and every control of the toolbar, the menu and the
// picture view can be reached: on screen, not covered, once the menu is open.
async function checkReachable(page, what) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  check(overflow <= 0, `${what}: the page is ${overflow} px wider than the screen`);
  const collapsed = await page.evaluate(() => getComputedStyle(document.getElementById('menu-button')).display !== 'none');
  if (collapsed) await page.click('#menu-button');
  const unreachable = await page.evaluate(() => {
    const ids = ['open-files', 'open-folder', 'up', 'fit', 'actual', 'zoom-in', 'zoom-out', 'save-png', 'save-raw', 'save-zip', 'save-members'];
    return ids.filter((id) => {
      const button = document.getElementById(id);
      if (button.closest('[hidden]')) return false; // not offered in this view
      const box = button.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      const inside = box.width > 0 && box.left >= 0 && box.right <= window.innerWidth && box.top >= 0 && box.bottom <= window.innerHeight;
      return !inside || !button.contains(document.elementFromPoint(x, y));
    });
  });
  check(unreachable.length === 0, `${what}: out of reach: ${unreachable.join(', ')}`);
  if (collapsed) await page.click('#menu-button');
}

async function pictureAtOneToOne(page, file, name, what) {
  await shown(page, name);
  const size = await page.evaluate(() => {
    const c = document.getElementById('picture');
    return [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height];
  });
  check(size[0] === size[2] && size[1] === size[3], `${what}: ${size[0]}×${size[1]} shown at ${size[2]}×${size[3]}`);
  equalBytes(await canvasPixels(page), oraclePng(file).rgba, `${what} on the canvas`);
}

function onScreen(screen) {
  return async ({ page, url, fx }) => {
    const shot = (view) => page.screenshot({ path: join(LOGS, `${screen}-${view}.png`) });
    await ready(page, url);
    await checkReachable(page, `${screen}, empty`);
    // An archive: thumbnails; a tap opens a member at 1:1.
    await openFiles(page, fx.names);
    await page.waitForSelector('.cell[data-thumb=done]');
    await checkReachable(page, `${screen}, archive`);
    await shot('archive');
    const index = await page.$$eval('#list tbody tr', (rows) => rows.findIndex((r) => r.cells[0].textContent === '画像.ipf'));
    await page.tap(`.cell[data-index="${index}"]`);
    await pictureAtOneToOne(page, join(fx.pics, 'p8.ipf'), '画像.ipf', `${screen}, a member`);
    await checkReachable(page, `${screen}, member`);
    // A picture of its own, then an IPQ stepped by its frame buttons.
    const sunset = join(ROOT, 'samples/sunset.ipf');
    await openFiles(page, sunset);
    await pictureAtOneToOne(page, sunset, 'sunset.ipf', `${screen}, sunset.ipf`);
    await checkReachable(page, `${screen}, picture`);
    await shot('picture');
    await openFiles(page, join(fx.pics, 'anim.ipq'));
    await shown(page, 'anim.ipq');
    await page.tap('#frame-next');
    await shown(page, 'anim.ipq', 0);
    equalBytes(await canvasPixels(page), oraclePng(join(fx.pics, 'anim.ipq'), 0).rgba, `${screen}, frame 1`);
    await shot('frame');
  };
}

// axe-core's rules, all of them, on one view.
async function axeViolations(page, what) {
  await page.evaluate(AXE);
  const found = await page.evaluate(async () => {
    const result = await globalThis.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')}`);
  });
  check(found.length === 0, `${what}: ${found.join('; ')}`);
}

async function accessible({ page, url, fx, many }) {
  await ready(page, url);
  await openFiles(page, fx.names);
  await page.waitForSelector('.cell[data-thumb=done]');
  await page.focus('#list');
  await page.keyboard.press('ArrowDown');
  await axeViolations(page, 'the archive view');
  // The list tells a screen reader which row is chosen.
  const chosen = await page.evaluate(() => {
    const list = document.getElementById('list');
    const row = document.getElementById(list.getAttribute('aria-activedescendant'));
    return row?.getAttribute('aria-selected') === 'true' && row.classList.contains('selected');
  });
  check(chosen, 'the list names no chosen row');
  await openFiles(page, join(fx.pics, 'anim.ipq'));
  await shown(page, 'anim.ipq');
  await axeViolations(page, 'the picture view');
  await openFiles(page, many);
  await page.waitForSelector('#list tbody tr');
  await page.click('#save-zip');
  await page.waitForSelector('#progress-group:not([hidden])');
  await axeViolations(page, 'the export in progress');
  await page.click('#cancel');
}

export const SCREEN_TESTS = [
  ['phone: one pane, every action reachable, pictures at 1:1', onScreen('phone'), { ...SCREENS.phone, engines: ['chromium', 'webkit'] }],
  ['tablet: every action reachable, pictures at 1:1', onScreen('tablet'), { ...SCREENS.tablet, engines: ['chromium', 'webkit'] }],
  ['phone layout at 450 px: every action reachable, pictures at 1:1', onScreen('narrow'), { ...SCREENS.narrowWebKit, engines: ['webkit'] }],
  ['accessibility: no axe-core violations in three views', accessible, { engines: ['chromium'] }],
];

// A list whose only picture does not decode: no ZIP is offered for download,
// the status line says why.
async function nothingToSave({ page, url, hostile }) {
  const manifest = readFileSync(join(hostile, 'manifest.tsv'), 'utf8').trim().split('\n').map((l) => l.split('\t'));
  // A whole header with a picture that cannot be: recognised, then refused.
  const [name] = manifest.find(([file, kind, , decoded]) => kind !== 'vfs' && decoded !== '0' && /mcg-height-7fffffff/.test(file));
  await ready(page, url);
  const before = await page.downloads();
  await openFiles(page, join(hostile, name));
  await page.waitForFunction(() => !document.getElementById('save-zip').disabled);
  await page.click('#save-zip');
  await page.waitForFunction(() => /^Saved 0 pictures/.test(document.getElementById('message').textContent));
  check(await page.evaluate(() => document.getElementById('message').classList.contains('error')), 'an empty export is not shown as a failure');
  check((await page.downloads()) === before, 'a ZIP without pictures was offered');
}

SCREEN_TESTS.push(['a ZIP with no picture in it is not saved', nothingToSave]);

// Fingers on the picture (Chromium's touch input, through its DevTools
// protocol): a swipe steps an IPQ's frames, a pinch zooms in.
async function touchGestures({ page, url, fx }) {
  await ready(page, url);
  await openFiles(page, join(fx.pics, 'anim.ipq'));
  await shown(page, 'anim.ipq');
  const cdp = await page.context().newCDPSession(page);
  const box = await page.evaluate(() => {
    const r = document.getElementById('stage').getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y], id) => ({ x, y, id })) });
  const gesture = async (from, to) => {
    await touch('touchStart', from);
    for (let step = 1; step <= 5; step++) {
      await touch('touchMove', from.map(([x, y], i) => [x + ((to[i][0] - x) * step) / 5, y + ((to[i][1] - y) * step) / 5]));
    }
    await touch('touchEnd', []);
  };
  await gesture([[box.x + 80, box.y]], [[box.x - 80, box.y]]);
  await shown(page, 'anim.ipq', 0);
  await gesture([[box.x - 10, box.y], [box.x + 10, box.y]], [[box.x - 60, box.y], [box.x + 60, box.y]]);
  const zoom = await page.evaluate(() => parseInt(document.getElementById('zoom-level').textContent, 10));
  check(zoom > 200, `a pinch six times wider zoomed to ${zoom}%`);
}

SCREEN_TESTS.push(['touch: swipe steps frames, pinch zooms', touchGestures, { ...SCREENS.phone, engines: ['chromium'] }]);

// The page on a phone and a tablet (one pane at a time, every action reachable,
// nothing wider than the screen, pictures at 1:1 with exact pixels) and its
// accessibility as axe-core judges it, on the archive view, the picture view,
// a preview and the export's progress.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { ROOT } from './fixtures.mjs';
import { LOGS, canvasPixels, check, equalBytes, hostileManifest, idle, listNames, logLines, openFiles, oraclePng, ready, shown } from './helpers.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const AXE = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const SCREENS = {
  phone: { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true },
  tablet: { viewport: { width: 820, height: 1180 }, isMobile: true, hasTouch: true },
  // MiniBrowser's narrowest window, still a phone's layout (below 700 px).
  narrowWebKit: { viewport: { width: 450, height: 844 } },
};

// Nothing scrolls sideways, and every control the view offers is reached:
// shown (a hidden one is out of reach), on screen once scrolled to as a finger
// would, not covered, and enabled or not as said. [selector, enabled]: every
// element the selector matches, at least one. Controls of the menu are looked
// for with the menu open where it is collapsed, the others with it closed.
async function checkReachable(page, what, controls) {
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  check(overflow <= 0, `${what}: the page is ${overflow} px wider than the screen`);
  const collapsed = await page.evaluate(() => getComputedStyle(document.getElementById('menu-button')).display !== 'none');
  const faults = [];
  for (const inMenu of collapsed ? [false, true] : [false]) {
    if (inMenu) await page.click('#menu-button');
    faults.push(...await page.evaluate(([list, menu]) => list.flatMap(([selector, enabled]) => {
      const all = [...document.querySelectorAll(selector)].filter((e) => menu === null || menu === !!e.closest('#menu'));
      return all.flatMap((e) => {
        e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        const box = e.getBoundingClientRect();
        const inside = box.width > 0 && box.height > 0 && box.left >= 0 && box.right <= innerWidth && box.top >= 0 && box.bottom <= innerHeight;
        const seen = inside && getComputedStyle(e).visibility !== 'hidden' && e.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
        if (!seen) return [`${selector}: out of reach`];
        return e.disabled === !enabled ? [] : [`${selector}: ${enabled ? 'disabled' : 'enabled'}`];
      });
    }), [controls, collapsed ? inMenu : null]));
    if (inMenu) await page.click('#menu-button');
  }
  // A selector found neither in the menu nor outside it is missing.
  const missing = await page.evaluate((list) => list.filter(([s]) => !document.querySelector(s)).map(([s]) => `${s}: none`), controls);
  faults.push(...missing);
  check(faults.length === 0, `${what}: ${[...new Set(faults)].join(', ')}`);
}

// Clicks a control, from the menu where it is collapsed.
async function press(page, selector) {
  const inMenu = await page.evaluate((s) => !!document.querySelector(s).closest('#menu')
    && getComputedStyle(document.getElementById('menu-button')).display !== 'none', selector);
  if (inMenu) await page.click('#menu-button');
  await page.click(selector);
}

const on = (...selectors) => selectors.map((s) => [s, true]);
const ENCODE = on('#encode-ipf', '#encode-mcg', '#encode-ipq');
const VIEWS = {
  empty: [...on('#open-files', '#open-folder'), ['#up', false], ...ENCODE],
  archive: [...on('#open-files', '#open-folder', '#save-zip', '#save-members', '#edit-add', '#edit-add-folder'), ...ENCODE],
  list: on('#list th button', '#filter', '#kind-filter'),
  chosen: on('#edit-replace', '#edit-rename', '#edit-remove'),
  edited: on('#edit-undo', '#save-archive'),
  picture: on('#up', '#fit', '#actual', '#zoom-in', '#zoom-out', '#save-png', '#save-raw'),
  frames: on('#frame-prev', '#frame-next', '#frame-replace'),
  'SCENE.TXT': on('#up', '#preview-bar button', '#text-search'),
  'BLOB.DAT': [...on('#up', '#hex-offset', '#hex-next'), ['#hex-previous', false]],
  saving: on('#cancel'),
};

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
  return async ({ page, url, fx, many }) => {
    const shot = (view) => page.screenshot({ path: join(LOGS, `${screen}-${view}.png`) });
    const reach = (view, ...lists) => checkReachable(page, `${screen}, ${view}`, lists.flat());
    await ready(page, url);
    await reach('empty', VIEWS.empty);
    // An archive: thumbnails; a tap opens a member at 1:1; back, the member is chosen.
    await openFiles(page, fx.names);
    await page.waitForSelector('.cell[data-thumb=done]');
    await reach('archive', VIEWS.archive);
    await shot('archive');
    // The list, where one pane shows at a time, through the button that shows it.
    const hidden = await page.evaluate(() => document.getElementById('list-pane').getClientRects().length === 0);
    if (hidden) await press(page, '#show-list');
    await reach('list', VIEWS.list);
    if (hidden) await press(page, '#show-list');
    const index = (await listNames(page)).indexOf('画像.ipf');
    await page.tap(`.cell[data-index="${index}"]`);
    await pictureAtOneToOne(page, join(fx.pics, 'p8.ipf'), '画像.ipf', `${screen}, a member`);
    await reach('member', VIEWS.picture);
    await page.click('#up');
    await page.waitForSelector('#grid:not([hidden])');
    await reach('member chosen', VIEWS.archive, VIEWS.chosen);
    await press(page, '#edit-remove');
    await page.waitForFunction(() => !document.getElementById('save-archive').disabled);
    await reach('edited', VIEWS.edited);
    await press(page, '#edit-undo');
    await page.waitForFunction(() => document.getElementById('save-archive').disabled);
    // A picture of its own, then an IPQ stepped by its frame buttons.
    const sunset = join(ROOT, 'samples/sunset.ipf');
    await openFiles(page, sunset);
    await pictureAtOneToOne(page, sunset, 'sunset.ipf', `${screen}, sunset.ipf`);
    await reach('picture', VIEWS.picture);
    await shot('picture');
    await openFiles(page, join(fx.pics, 'anim.ipq'));
    await shown(page, 'anim.ipq');
    await page.tap('#frame-next');
    await shown(page, 'anim.ipq', 0);
    equalBytes(await canvasPixels(page), oraclePng(join(fx.pics, 'anim.ipq'), 0).rgba, `${screen}, frame 1`);
    await reach('frames', VIEWS.picture, VIEWS.frames);
    await shot('frame');
    // Previews of text and of bytes, each with its own bar.
    await openFiles(page, fx.kinds);
    await idle(page);
    for (const name of ['SCENE.TXT', 'BLOB.DAT']) {
      await page.tap(`.cell[data-index="${(await listNames(page)).indexOf(name)}"]`);
      await page.waitForSelector(`#preview[data-shown="${name}"]`);
      await reach(`preview of ${name}`, VIEWS[name]);
      await page.click('#up');
      await page.waitForSelector('#grid:not([hidden])');
    }
    // A ZIP on its way: the cancel button.
    await openFiles(page, many);
    await page.waitForSelector('.cell');
    // Each member's read held a moment, so that the save is still on its way
    // while its controls are looked at, however fast the machine.
    await page.evaluate(() => {
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function heldRead() {
        return new Promise((resolve) => setTimeout(resolve, 100)).then(() => read.call(this));
      };
    });
    await press(page, '#save-zip');
    await page.waitForSelector('#progress-group:not([hidden])');
    await reach('saving', VIEWS.saving);
    await page.click('#cancel');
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
  await openFiles(page, fx.kinds);
  await idle(page);
  await page.dblclick(`#list tbody tr[data-index="${(await listNames(page)).indexOf('SCENE.TXT')}"]`);
  await page.waitForSelector('#preview[data-shown="SCENE.TXT"]');
  await axeViolations(page, 'a preview');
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
  ['accessibility: no axe-core violations in four views', accessible],
];

// A list whose only picture does not decode: no ZIP is offered for download,
// the status line says why.
async function nothingToSave({ page, url, hostile }) {
  const manifest = hostileManifest(hostile);
  // A whole header with a picture that cannot be: recognised, then refused.
  const [name] = manifest.find(([file, kind, , decoded]) => kind !== 'vfs' && decoded !== '0' && /mcg-height-7fffffff/.test(file));
  await ready(page, url);
  const before = await page.downloads();
  await openFiles(page, join(hostile, name));
  await page.waitForFunction(() => !document.getElementById('save-zip').disabled);
  await page.click('#save-zip');
  await page.waitForFunction(() => /^Saved 0 pictures/.test(document.getElementById('message').textContent));
  check(await page.evaluate(() => document.getElementById('message').classList.contains('error')), 'an empty export is not shown as a failure');
  // Settled (no work left, a moment for a download to start), nothing was offered; the log says why.
  await idle(page);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  check((await page.downloads()) === before, 'a ZIP without pictures was offered');
  const why = (await logLines(page)).find((line) => line.includes(name));
  check(why?.includes('Broken F&C picture'), `the log gives no reason for ${name}: ${why}`);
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

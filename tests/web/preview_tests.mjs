// Members that are no F&C files, previewed by what they hold, and the list's
// filter and sort, on an archive of every kind.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { KIND_MEMBERS } from './fixtures.mjs';
import { readPng } from './png_read.mjs';
import { canvasPixels, check, download, equalBytes, idle, listNames, openFiles, oraclePng, ready, samePng } from './helpers.mjs';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { unzipSync } = require('fflate');

const KINDS = {
  'SCENE.TXT': 'Text', 'UTF8.TXT': 'Text', 'UTF16.TXT': 'Text', 'BAD.TXT': 'Text', 'VOICE.WAV': 'WAV sound',
  'BROKEN.WAV': 'WAV sound', 'BLOB.DAT': 'Data', 'PIC.PNG': 'PNG picture', 'P8.IPF': 'IPF picture',
};

// The archive of every kind, listed: its members' rows (the opened file's own
// row may come first) with their kinds read.
async function openKinds(page, fx) {
  await openFiles(page, fx.kinds);
  await page.waitForFunction((n) => {
    const rows = [...document.querySelectorAll('#list tbody tr')];
    return rows.length === n && rows.every((r) => r.cells[2].textContent !== '…');
  }, Object.keys(KINDS).length);
  await idle(page);
}

async function openMember(page, name) {
  const names = await listNames(page);
  await page.click(`#list tbody tr[data-index="${names.indexOf(name)}"]`);
  await page.keyboard.press('Enter');
}

const facts = (page) => page.$$eval('#preview-facts dd', (dds) => dds.map((d) => d.textContent));
const shownLines = (page) => page.$$eval('.text-lines li', (li) => li.map((l) => l.textContent));

// A text named by its encoding and shown line by line as Node's own decoder reads its bytes.
const decodedAs = (label, encoding) => async (page, name) => {
  check((await facts(page)).includes(label), `${name}: facts ${await facts(page)}`);
  const want = new TextDecoder(encoding).decode(KIND_MEMBERS[name]).split(/\r?\n/);
  const lines = await shownLines(page);
  check(JSON.stringify(lines) === JSON.stringify(want), `${name}: lines ${JSON.stringify(lines)}, expected ${JSON.stringify(want)}`);
};
const note = (page) => page.$eval('#preview-note', (p) => p.textContent);

// Each member as the viewer shows it: [name, what must hold once shown].
const PREVIEWS = [
  ['SCENE.TXT', async (page, name) => {
    await decodedAs('Shift_JIS (code page 932)', 'shift_jis')(page, name);
    await page.fill('#text-search', 'END');
    await page.waitForSelector('.text-lines li.hit mark');
    check(await page.$eval('.text-lines li.hit', (l) => l.textContent) === 'the end', 'the search found another line');
  }],
  ['UTF8.TXT', decodedAs('UTF-8 (BOM)', 'utf-8')],
  ['UTF16.TXT', decodedAs('UTF-16LE (BOM)', 'utf-16le')],
  ['BAD.TXT', async (page) => {
    await page.waitForSelector('pre.hex');
    check(/shown as bytes/.test(await note(page)), `note "${await note(page)}"`);
  }],
  ['BLOB.DAT', async (page) => {
    await page.waitForSelector('pre.hex');
    const first = (await page.$eval('pre.hex', (p) => p.textContent)).split('\n')[0];
    const bytes = [...KIND_MEMBERS['BLOB.DAT'].subarray(0, 16)].map((b) => b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
    check(first.startsWith(`00000000  ${bytes}`), `first line "${first}"`);
    await page.click('#hex-next');
    await page.waitForFunction(() => document.querySelector('pre.hex').textContent.startsWith('00001000'));
  }],
  ['VOICE.WAV', async (page) => {
    await page.waitForSelector('#sound[data-duration]');
    check(Math.abs(Number(await page.$eval('#sound', (a) => a.dataset.duration)) - 1) < 0.01, 'the tone lasts 1 s');
  }],
  ['BROKEN.WAV', async (page) => {
    await page.waitForSelector('pre.hex');
    check(/cannot play/.test(await note(page)), `note "${await note(page)}"`);
  }],
  ['PIC.PNG', async (page, name, fx) => {
    await page.waitForSelector('#image[data-size]');
    check(await page.$eval('#image', (i) => i.dataset.size) === '45x31', 'the PNG\'s size');
    equalBytes(await canvasPixels(page, '#image'), readPng(readFileSync(join(fx.png, 'd24.png'))).rgba, 'PIC.PNG as shown');
  }],
];

async function previews({ page, url, fx }) {
  await ready(page, url);
  await openKinds(page, fx);
  const rows = await page.$$eval('#list tbody tr', (r) => r.map((row) => [row.cells[0].textContent, row.cells[2].textContent]));
  for (const [name, kind] of rows) check(KINDS[name] === kind, `${name}: kind "${kind}", expected "${KINDS[name]}"`);
  for (const [name, shown] of PREVIEWS) {
    await openMember(page, name);
    await page.waitForSelector(`#preview[data-shown="${name}"]`);
    await shown(page, name, fx);
    await page.click('#up');
    await page.waitForSelector('#preview', { state: 'hidden' });
  }
}

// The filter by pattern, by text and by kind, and the sort by size both ways.
async function filterAndSort({ page, url, fx }) {
  await ready(page, url);
  await openKinds(page, fx);
  const cases = [
    ['*.txt', '', ['BAD.TXT', 'SCENE.TXT', 'UTF16.TXT', 'UTF8.TXT']],
    ['wav', '', ['BROKEN.WAV', 'VOICE.WAV']],
    ['', 'sound', ['BROKEN.WAV', 'VOICE.WAV']],
    ['', 'image', ['PIC.PNG']],
    ['?8.*', 'fc', ['P8.IPF']],
  ];
  for (const [text, group, want] of cases) {
    await page.fill('#filter', text);
    await page.selectOption('#kind-filter', group);
    const names = (await listNames(page)).sort();
    check(JSON.stringify(names) === JSON.stringify(want), `"${text}" ${group}: ${names}`);
    check((await page.textContent('#count')).startsWith(`${want.length} of 9`), `"${text}" ${group}: count ${await page.textContent('#count')}`);
  }
  await page.fill('#filter', '');
  await page.selectOption('#kind-filter', '');
  const sizes = Object.fromEntries(Object.entries(KIND_MEMBERS).map(([n, b]) => [n, b.length]));
  for (const order of ['ascending', 'descending']) {
    await page.click('#list th[data-sort=size] button');
    await page.waitForSelector(`#list th[data-sort=size][aria-sort=${order}]`);
    const shown = await page.$$eval('#list tbody tr', (r) => r.sort((a, b) => a.dataset.index - b.dataset.index).map((row) => Number(row.cells[1].textContent.replace(/\D/g, ''))));
    const sorted = [...shown].sort((a, b) => (order === 'ascending' ? a - b : b - a));
    check(JSON.stringify(shown) === JSON.stringify(sorted), `${order}: ${shown}`);
  }
  check(sizes['BLOB.DAT'] === 5000, 'the fixture changed');
}

// Every member as it is, and the pictures as PNG beside them; then only what the filter shows.
async function everyMemberZip({ page, url, fx }) {
  await ready(page, url);
  await openKinds(page, fx);
  const members = { ...KIND_MEMBERS, 'PIC.PNG': readFileSync(join(fx.png, 'd24.png')), 'P8.IPF': readFileSync(join(fx.pics, 'p8.ipf')) };
  const whole = unzipSync((await download(page, () => page.click('#save-members'))).bytes);
  check(JSON.stringify(Object.keys(whole).sort()) === JSON.stringify([...Object.keys(members), 'P8.IPF.png'].sort()), `entries ${Object.keys(whole)}`);
  for (const [name, bytes] of Object.entries(members)) equalBytes(whole[name], new Uint8Array(bytes), `${name} in the ZIP`);
  samePng(readPng(whole['P8.IPF.png']), oraclePng(join(fx.pics, 'p8.ipf')), 'P8.IPF.png in the ZIP');
  await page.selectOption('#kind-filter', 'sound');
  const sounds = unzipSync((await download(page, () => page.click('#save-members'))).bytes);
  check(JSON.stringify(Object.keys(sounds).sort()) === JSON.stringify(['BROKEN.WAV', 'VOICE.WAV']), `filtered entries ${Object.keys(sounds)}`);
}

export const PREVIEW_TESTS = [
  ['every member as ZIP, whole and filtered', everyMemberZip],
  ['previews of text, sound, pictures and bytes', previews],
  ['filter and sort', filterAndSort],
];

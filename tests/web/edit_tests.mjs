// Editing an archive in the page: each kind of edit saved by the page equals
// `fcview replace` (replacements alone) or `fcview pack` of the resulting
// members in order (anything else), byte for byte, a chosen folder's files
// added in name order; refusals name the file and the cause and change
// nothing; undo, one change at a time; the hostile PNG corpus of the
// fuzzing fed to the page's encoder; PNG files saved as IPF / MCG / IPQ.
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';
import { pngFromRows } from './png_write.mjs';
import { fcview, FCVIEW, ROOT } from './fixtures.mjs';
import { WORK, canvasPixels, check, download, dropInPage, equalBytes, listNames, logLines, oraclePng, ready, shown } from './helpers.mjs';
import { execFileSync } from 'node:child_process';

let serial = 0;
const scratch = () => {
  const dir = join(WORK, `edit-${serial++}`);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  return dir;
};

// A PNG of one colour type and depth, each row's bytes from `sample`, for what the fixtures lack.
const pngFile = (width, height, colourType, bitDepth, rowBytes, sample) => pngFromRows({
  width, height, colourType, bitDepth, rowBytes, rows: (y, raw, at) => {
    for (let i = 0; i < rowBytes; i++) raw[at + i] = sample(y, i);
  },
});

// The page on fixtures' names.vfs; its members extracted, each under its name as the list shows it.
async function openNames(page, url, fx) {
  await ready(page, url);
  await page.setInputFiles('#file-input', fx.names);
  await page.waitForSelector('#list tbody tr');
  const source = scratch();
  fcview('extract', fx.names, source);
  return { source, names: await listNames(page) };
}

async function choose(page, name) {
  const index = (await listNames(page)).indexOf(name);
  check(index >= 0, `no member ${name} in the list`);
  // A row the pane cuts off is brought into view first: WebKit's driver does not scroll it there itself.
  await page.evaluate((i) => document.querySelector(`#list tr[data-index="${i}"]`).scrollIntoView({ block: 'nearest' }), index);
  await page.click(`#list tr[data-index="${index}"]`);
}

// Runs one action and waits for the line it reports.
async function act(page, action) {
  const before = (await logLines(page)).length;
  await action();
  await page.waitForFunction((n) => document.querySelectorAll('#log li').length > n, before, { timeout: 20000 });
  return page.$eval('#log li:last-child', (li) => ({ text: li.textContent, error: li.className === 'error' }));
}

// One step in the page: ['replace', member, files], ['rename', member, name],
// ['remove', member], ['add', files], ['folder', dir], ['drop', files on Add], ['undo', member].
// ['frame', member, index, png]: the member opened, stepped to that frame, the frame replaced, back to the list.
async function replaceFrame(page, member, frame, file) {
  await choose(page, member);
  // The canvas may still carry this member's marks from an earlier view:
  // cleared, so that the wait is for the picture the double click opens
  // (a click on "next" before it lands is undone by it).
  await page.evaluate(() => { delete document.getElementById('picture').dataset.item; });
  await page.dblclick(`#list tr[data-index="${(await listNames(page)).indexOf(member)}"]`);
  await shown(page, member);
  for (let f = 0; f <= frame; f++) {
    await page.click('#frame-next');
    await shown(page, member, f);
  }
  const said = await act(page, () => page.setInputFiles('#frame-input', file));
  await page.click('#up');
  return said;
}

async function step(page, [kind, a, b, c]) {
  if (kind === 'frame') return replaceFrame(page, a, b, c);
  if (kind === 'add') return act(page, () => page.setInputFiles('#add-input', a));
  if (kind === 'folder') return act(page, () => page.setInputFiles('#add-folder-input', a));
  if (kind === 'drop') return act(page, () => dropInPage(page, '#edit-add', a));
  await choose(page, a);
  if (kind === 'replace') return act(page, () => page.setInputFiles('#replace-input', b));
  if (kind === 'rename') page.once('dialog', (dialog) => dialog.accept(b));
  return act(page, () => page.click({ rename: '#edit-rename', remove: '#edit-remove', undo: '#edit-undo' }[kind]));
}

// Every file below a folder, in the order of their names (fcview pack's order).
const byName = (a, b) => (basename(a) < basename(b) ? -1 : 1);
const folderFiles = (dir) => readdirSync(dir, { recursive: true }).map((p) => join(dir, p)).filter((p) => statSync(p).isFile()).sort(byName);

// The members after the steps, each with its file as fcview makes it (a PNG
// encoded to the member's kind, a frame put in by `fcview replace`). Each
// change keeps the member as it was (prev), as the page's undo takes it back.
function membersAfter(source, names, steps) {
  const dir = scratch();
  const members = names.map((name) => ({ name, file: join(source, name), edit: {} }));
  const change = (at, update) => {
    const m = members[at];
    members[at] = { ...m, ...update, edit: { ...m.edit, ...update.edit }, prev: m };
  };
  for (const [kind, a, b, c] of steps) {
    const at = members.findIndex((m) => m.name === a);
    if (kind === 'frame') {
      const out = join(dir, `new-${serial++}.ipq`);
      fcview('replace', members[at].file, out, `#${String(b + 1).padStart(5, '0')}.IPF=${c}`);
      change(at, { file: out, edit: { replaced: true } });
    }
    if (kind === 'replace') {
      const picture = /\.(ipf|mcg|ipq)$/i.test(a);
      const out = join(dir, `new-${serial++}.${picture ? a.slice(-3).toLowerCase() : 'bin'}`);
      if (picture) fcview('encode', ...b, out);
      else copyFileSync(b[0], out);
      change(at, { file: out, edit: { replaced: true } });
    } else if (kind === 'rename') {
      change(at, { name: b, edit: { renamed: true } });
    } else if (kind === 'remove') {
      change(at, { edit: { removed: true } });
    } else if (kind === 'add' || kind === 'folder' || kind === 'drop') {
      const files = kind === 'add' ? a : kind === 'folder' ? folderFiles(a) : [...a].sort(byName);
      members.push(...files.map((file) => ({ name: basename(file), file, edit: { added: true } })));
    } else if (kind === 'undo') {
      if (members[at].prev) members[at] = members[at].prev;
      else members.splice(at, 1);
    }
  }
  return members;
}

// What fcview makes of the same steps: `replace` for replacements alone,
// else `pack` of the members in order, each a file under its member name.
function fcviewOf(fx, source, names, steps) {
  const dir = scratch();
  const members = membersAfter(source, names, steps);
  const out = join(dir, 'out.vfs');
  if (!members.some((m) => m.edit.added || m.edit.removed || m.edit.renamed)) {
    fcview('replace', fx.names, out, ...members.filter((m) => m.edit.replaced).map((m) => `${m.name}=${m.file}`));
    return readFileSync(out);
  }
  const named = join(dir, 'members');
  mkdirSync(named);
  fcview('pack', ...members.filter((m) => !m.edit.removed).map((m) => {
    copyFileSync(m.file, join(named, m.name));
    return join(named, m.name);
  }), out);
  return readFileSync(out);
}

async function saveArchive(page) {
  check(!(await page.isDisabled('#save-archive')), 'Save archive is not offered');
  return (await download(page, () => page.click('#save-archive'))).bytes;
}

const png = (fx, name) => join(fx.png, name);

// Each kind of edit, saved by the page, against fcview.
const EDITS = [
  ['an IPF member by a PNG', (fx) => [['replace', '画像.ipf', [png(fx, 'd8.png')]]]],
  ['an MCG member by a true-colour PNG', (fx) => [['replace', 'D8.MCG', [png(fx, 'd24.png')]]]],
  ['an IPQ member by PNGs as its frames', (fx) => [['replace', 'anim.ipq', [png(fx, 'f3.png'), png(fx, 'f1.png')]]]],
  ['one frame of an IPQ member, the others kept', (fx) => [['frame', 'anim.ipq', 1, png(fx, 'f3.png')], ['frame', 'anim.ipq', 0, png(fx, 'f2.png')]]],
  ['a text member by a file as it is', (fx) => [['replace', '100%.txt', [png(fx, 'd1.png')]]]],
  ['members added, removed and renamed', (fx) => [['add', [png(fx, 'd4.png')]], ['remove', 'fake.ipf'], ['rename', 'D8.MCG', '新.MCG']]],
  ['a member replaced and renamed, another removed', (fx) => [['replace', 'ｶﾅ.mcg', [png(fx, 'd4.png')]], ['rename', 'ｶﾅ.mcg', 'KANA.MCG'], ['remove', 'anim.ipq']]],
  ['a replacement kept, the rename after it undone', (fx) => [['replace', 'D8.MCG', [png(fx, 'd4.png')]], ['rename', 'D8.MCG', 'NEW.MCG'], ['undo', 'NEW.MCG']]],
  ['a rename kept, the removal and a rename after it undone', (fx) => [['rename', 'anim.ipq', 'A.IPQ'], ['remove', 'A.IPQ'], ['undo', 'A.IPQ'],
    ['add', [png(fx, 'd1.png')]], ['rename', 'd1.png', 'ONE.PNG'], ['undo', 'ONE.PNG']]],
  ['files dropped on Add, in name order', (fx) => [['drop', [png(fx, 'd4.png'), png(fx, 'd1.png')]]]],
];

// A chosen folder's files (every one below it) added in name order, named by their file names.
const FOLDER_EDITS = [
  ['a folder added, one of its files renamed', (fx) => [['remove', 'fake.ipf'], ['folder', fx.folder], ['rename', 'a.txt', 'A1.TXT']]],
];

// Files the fixtures lack, made once: PNGs the encoder refuses, a name too
// long, and folders of files in subfolders whose paths and names sort apart.
let extras = null;
function extraFiles() {
  if (extras) return extras;
  const dir = scratch();
  extras = {
    alpha: join(dir, 'alpha.png'), deep: join(dir, 'deep.png'), long: join(dir, 'LONGER-THAN-12.TXT'),
    folder: join(dir, 'folder'), badFolder: join(dir, 'bad'),
  };
  writeFileSync(extras.alpha, pngFile(4, 3, 6, 8, 16, (y, i) => (i % 4 === 3 ? 128 : i * 9)));
  writeFileSync(extras.deep, pngFile(4, 3, 2, 16, 24, (y, i) => i));
  writeFileSync(extras.long, 'too long a name\n');
  for (const [path, text] of [['folder/b.txt', 'b'], ['folder/_z.bin', 'z'], ['folder/sub/a.txt', 'a'], ['folder/sub/deeper/C.TXT', 'c'],
    ['folder/ﾃｽﾄ.dat', 'kana'], ['bad/ok.txt', 'ok'], ['bad/sub/LONGER-THAN-12.TXT', 'long']]) {
    mkdirSync(join(dir, path, '..'), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
  return extras;
}

const asFcview = (table) => async ({ page, url, fx }) => {
  for (const [what, made] of table) {
    const steps = made({ ...fx, ...extraFiles() });
    const { source, names } = await openNames(page, url, fx);
    for (const s of steps) {
      const said = await step(page, s);
      check(!said.error, `${what}: ${said.text}`);
    }
    equalBytes(await saveArchive(page), fcviewOf(fx, source, names, steps), what);
  }
};

// Refusals: one sentence naming the file and the cause; the list and the pending changes stay as they were.
const REFUSALS = [
  ['a name of 13 bytes', (fx) => ['rename', 'D8.MCG', 'THIRTEEN.BYT'.padEnd(13, 'S')], /"THIRTEEN.BYTS": .*12 bytes/],
  ['a name given twice', (fx) => ['rename', 'D8.MCG', 'ANIM.ipq'], /"ANIM.ipq": .*twice/],
  ['a character code page 932 lacks', (fx) => ['rename', 'D8.MCG', 'é.mcg'], /"é.mcg": .*code page 932/],
  ['a PNG with transparency', (fx) => ['replace', '画像.ipf', [fx.alpha]], /alpha.png: .*not fully opaque/],
  ['a 16-bit PNG', (fx) => ['replace', 'D8.MCG', [fx.deep]], /deep.png: .*16-bit/],
  ['too many colours for an IPF', (fx) => ['replace', '画像.ipf', [png(fx, 'd24.png')]], /d24.png: .*256/],
  ['a frame with a colour the IPQ\'s palette lacks', (fx) => ['frame', 'anim.ipq', 2, png(fx, 'd24.png')], /d24.png: .*palette does not hold/],
  ['an added file whose name is too long', (fx) => ['add', [fx.long]], /LONGER-THAN-12.TXT: .*12 bytes/],
];

const FOLDER_REFUSALS = [
  ['a folder holding a name too long', (fx) => ['folder', fx.badFolder], /LONGER-THAN-12.TXT: .*12 bytes/],
];

const refusals = (table) => async ({ page, url, fx }) => {
  const { names } = await openNames(page, url, fx);
  for (const [what, refused, pattern] of table) {
    const said = await step(page, refused({ ...fx, ...extraFiles() }));
    check(said.error && pattern.test(said.text), `${what}: the page said "${said.text}"`);
    check(JSON.stringify(await listNames(page)) === JSON.stringify(names), `${what}: the list changed`);
    check(await page.isDisabled('#save-archive'), `${what}: a change is pending`);
  }
};

// Undo of each change, the latest first, the marks following; a replaced
// picture shows as it will be saved.
async function undoEach({ page, url, fx }) {
  const { source, names } = await openNames(page, url, fx);
  const kept = ['replace', 'D8.MCG', [png(fx, 'd4.png')]];
  const pending = () => page.$$eval('#list tr.pending', (rows) => rows.length);
  for (const s of [kept, ['rename', 'D8.MCG', 'D9.MCG'], ['rename', 'anim.ipq', 'MOVED.IPQ'], ['add', [png(fx, 'd1.png')]], ['remove', 'fake.ipf']]) await step(page, s);
  check(await pending() === 4, 'four members are marked as changed');
  for (const [member, left] of [['D9.MCG', 4], ['MOVED.IPQ', 3], ['d1.png', 2], ['fake.ipf', 1]]) {
    await step(page, ['undo', member]);
    check(await pending() === left, `${member} undone: ${left} members should be marked as changed`);
  }
  check(JSON.stringify(await listNames(page)) === JSON.stringify(names), 'undone: the names are as they were');
  equalBytes(await saveArchive(page), fcviewOf(fx, source, names, [kept]), 'the replacement left after undoing the rest');
  // The replaced picture in the viewer is the new one.
  const encoded = join(scratch(), 'D8.mcg');
  fcview('encode', png(fx, 'd4.png'), encoded);
  await page.dblclick(`#list tr[data-index="${names.indexOf('D8.MCG')}"]`);
  await shown(page, 'D8.MCG');
  equalBytes(await canvasPixels(page), oraclePng(encoded).rgba, 'the replaced picture as shown');
  await step(page, ['undo', 'D8.MCG']);
  check(await page.isDisabled('#save-archive'), 'everything undone: nothing to save');
}

// Leaving the page with a change not saved asks first (WebKit's driver sees no such dialog).
async function leavingAsks({ page, url, fx }) {
  await openNames(page, url, fx);
  await step(page, ['remove', 'fake.ipf']);
  const asked = page.waitForEvent('dialog', { timeout: 5000 });
  await page.close({ runBeforeUnload: true });
  const dialog = await asked;
  check(dialog.type() === 'beforeunload', `leaving asked with a ${dialog.type()} dialog`);
  await dialog.dismiss();
}

// A sample of the fuzzing's hostile PNG files as a picture member's replacement:
// refused with a sentence where fcview refuses them, else the same archive as fcview's.
async function hostilePngs({ page, url, fx }) {
  const corpus = join(ROOT, 'fuzz/corpus/fuzz_png_encode');
  const sample = readdirSync(corpus).sort().filter((n, i) => i % 4 === 0);
  const { source, names } = await openNames(page, url, fx);
  let accepted = 0;
  const dir = scratch();
  for (const name of sample) {
    const file = join(dir, `${name}.png`);
    copyFileSync(join(corpus, name), file);
    // fcview's refusal, "fcview: FILE: reason", or null where it takes the file.
    let reason = null;
    try {
      execFileSync(FCVIEW, ['encode', file, join(scratch(), 'probe.ipf')], { stdio: 'pipe' });
    } catch (error) {
      reason = String(error.stderr).trim().slice(`fcview: ${file}: `.length);
    }
    const fcviewTakes = reason === null;
    const said = await step(page, ['replace', '画像.ipf', [file]]);
    check(said.error === !fcviewTakes, `${name}: fcview ${fcviewTakes ? 'takes' : 'refuses'} it, the page said "${said.text}"`);
    if (!fcviewTakes) {
      check(said.text === `${name}.png: ${reason}`, `${name}: the page refused it with "${said.text}", fcview: "${reason}"`);
      check(await page.isDisabled('#save-archive'), `${name}: refused, yet a change is pending`);
      continue;
    }
    accepted++;
    equalBytes(await saveArchive(page), fcviewOf(fx, source, names, [['replace', '画像.ipf', [file]]]), name);
    await step(page, ['undo', '画像.ipf']);
  }
  check(accepted > 0 && accepted < sample.length, `the sample should hold both kinds (${accepted} of ${sample.length} taken)`);
}

// PNG files saved as IPF, MCG and IPQ: fcview encode's bytes, or its refusal.
async function encodeFromPng({ page, url, fx }) {
  await ready(page, url);
  const cases = [
    ['ipf', ['p8.png'], join(fx.pics, 'p8.ipf')],
    ['mcg', ['d4.png'], join(fx.pics, 'd4.mcg')],
    ['ipq', ['f1.png', 'f2.png', 'f3.png'], join(fx.pics, 'anim.ipq')],
  ];
  const pick = async (kind, inputs) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(`#encode-${kind}`)]);
    return chooser.setFiles(inputs.map((n) => png(fx, n)));
  };
  for (const [kind, inputs, want] of cases) {
    const saved = await download(page, () => pick(kind, inputs));
    check(saved.name === inputs[0].replace('.png', '.' + kind), `${kind}: saved as ${saved.name}`);
    equalBytes(saved.bytes, readFileSync(want), `${inputs.join(' ')} as ${kind}`);
  }
  const said = await act(page, () => pick('ipf', ['d24.png']));
  check(said.error && /^d24.png: /.test(said.text), `d24.png as IPF: the page said "${said.text}"`);
}

// An IPQ file opened alone takes the same frame steps as a member, undo
// included, and is saved under its own name as fcview makes it.
async function looseIpqFrame({ page, url, fx }) {
  const source = scratch();
  copyFileSync(join(fx.pics, 'anim.ipq'), join(source, 'ANIM.IPQ'));
  await ready(page, url);
  await page.setInputFiles('#file-input', join(source, 'ANIM.IPQ'));
  await shown(page, 'ANIM.IPQ');
  await page.click('#up');
  const steps = [['frame', 'ANIM.IPQ', 1, png(fx, 'f3.png')], ['frame', 'ANIM.IPQ', 0, png(fx, 'f2.png')], ['undo', 'ANIM.IPQ']];
  for (const s of steps) check(!(await step(page, s)).error, `${s[0]} refused`);
  const saved = await download(page, () => page.click('#save-archive'));
  check(saved.name === 'ANIM.IPQ', `saved as ${saved.name}`);
  equalBytes(saved.bytes, readFileSync(membersAfter(source, ['ANIM.IPQ'], steps)[0].file), 'ANIM.IPQ with its second frame replaced');
}

// Firefox's and WebKit's drivers cannot put a folder into a file input: skipped there.
async function folderAdded(context) {
  await refusals(FOLDER_REFUSALS)(context);
  await asFcview(FOLDER_EDITS)(context);
}

export const EDIT_TESTS = [
  ['edits saved as fcview saves them', asFcview(EDITS)],
  ['edit refusals change nothing', refusals(REFUSALS)],
  ['a folder added in name order', folderAdded],
  ['edits undone one by one', undoEach],
  ['leaving with changes not saved asks first', leavingAsks],
  ['hostile PNG files as replacements', hostilePngs],
  ['PNG files saved as IPF, MCG and IPQ', encodeFromPng],
  ['a frame of an IPQ file opened alone', looseIpqFrame],
];

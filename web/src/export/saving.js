// export/ holds what the page saves: the picture as PNG (png.js), a member as
// it is, and ZIPs of a list (zipexport.js, zipwriter.js).
//
// What the page saves: the shown picture as PNG, a member's bytes as they
// are, and every picture of the list as one ZIP.
import { $, state, current, selectedItem, baseName } from '../view/state.js';
import { report } from '../shared/report.js';
import { bytesOf } from '../files/sources.js';
import { frameFileName } from '../shared/names.js';
import { exportZip } from './zipexport.js';
import { t } from '../shared/i18n.js';

export function download(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  // Long enough for a download of GiBs to be written out.
  setTimeout(() => URL.revokeObjectURL(a.href), 10 * 60000);
}

export async function savePng() {
  const item = selectedItem();
  if (state.mode !== 'picture' || !item) return;
  const frame = state.viewer.frame();
  const result = await state.pool.run('png', { ...bytesOf(item), frame }, -1).promise;
  if (!result.ok) {
    report(`${item.path}: ${result.message}`, true);
    return;
  }
  const base = baseName(item.name) + '.png';
  download(new Blob([result.png], { type: 'image/png' }), frame < 0 ? base : frameFileName(base, frame));
}

export function saveRaw() {
  const item = selectedItem();
  if (item) download(item.blob, baseName(item.name));
}

function showProgress(on) {
  $('progress-group').hidden = !on;
  $('save-zip').disabled = on;
  $('save-members').disabled = on;
}

// Every picture of what the list shows as PNG; with `members`, every member as it is too.
export async function saveZip(members = false) {
  const list = current();
  if (!list || state.exporting) return;
  const signal = { cancelled: false, jobs: new Set() };
  state.exporting = {
    cancel() {
      signal.cancelled = true;
      for (const job of signal.jobs) job.cancel();
    },
  };
  showProgress(true);
  const progress = (done, total) => {
    $('progress').max = Math.max(1, total);
    $('progress').value = done;
    report(t.zipProgress(done, total));
  };
  try {
    const result = await exportZip({ items: list.shown, inArchive: list.inArchive, pool: state.pool, progress, signal, members });
    if (result.cancelled) {
      report(t.zipCancelled);
      return;
    }
    for (const failure of result.failures) report(`${list.title}: ${failure}`, true);
    // A ZIP with nothing in it is no export: the failures above say why.
    const saved = result.pictures + result.members;
    if (result.blob && saved > 0) download(result.blob, baseName(list.title) + '.zip');
    const text = members ? t.zipMembersDone(result.members, result.pictures, result.failures.length) : t.zipDone(result.pictures, result.failures.length);
    report(text, result.failures.length > 0 || saved === 0);
  } finally {
    state.exporting = null;
    showProgress(false);
  }
}

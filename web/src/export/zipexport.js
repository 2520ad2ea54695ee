// A list as one ZIP: every picture as PNG files named as `fcview convert
// --all` names them (NAME.png, and NAME-00001.png ... for each IPQ frame),
// and with `members`, every member or file as it is beside them. The list
// is what the filter shows; archives in a folder are taken member by member.
// The ZIP only stores (PNGs are deflated already, members go as they are)
// and is made as a Blob of parts (zipwriter.js): a member is read once for
// its CRC and then referenced, not copied, so that the page never holds a
// whole archive or the whole ZIP.
import { createZip } from './zipwriter.js';
import { isPictureName, isPlainText, frameFileName } from '../shared/names.js';
import { bytesOf, listArchive, sniffAll } from '../files/sources.js';
import { t } from '../shared/i18n.js';


const isFcPicture = (item) => item.size >= 12 && ['ipf', 'ipq', 'mcg'].includes(item.kind);

// What goes into the ZIP, in order: [{item, base, shown, raw, convert}], and
// the failures found while planning.
async function plan(items, dir, shownPrefix, failures, inArchive, members, signal) {
  const tasks = [];
  await sniffAll(items);
  for (const item of items) {
    if (signal.cancelled) return tasks;
    const base = dir ? dir + '/' + item.name : item.name;
    const shown = shownPrefix + item.name + ': ';
    if (item.kind === 'vfs' && !inArchive) {
      const listing = await listArchive(item.blob, item.path);
      if (!listing.ok) {
        failures.push(shown + listing.message);
        continue;
      }
      tasks.push(...(await plan(listing.items, base, shownPrefix + item.name + ': member ', failures, true, members, signal)));
      continue;
    }
    const picture = isFcPicture(item);
    if (!members && !picture && !isPictureName(item.name)) continue;
    if (inArchive && !isPlainText(item.name)) {
      failures.push(shown + t.notPlain(item.name));
      continue;
    }
    if (!members && !picture) {
      failures.push(shown + t.noPicture);
      continue;
    }
    tasks.push({ item, base, shown, raw: members, convert: picture });
  }
  return tasks;
}

// Runs the export. `progress(done, total)`; `signal.cancelled` stops it.
// Resolves {blob, pictures, members, failures} or {cancelled: true}.
export async function exportZip({ items, inArchive, pool, progress, signal, members = false, namePrefix = '' }) {
  const failures = [];
  const tasks = await plan(items, '', namePrefix, failures, inArchive, members, signal);
  if (signal.cancelled) return { cancelled: true };
  const zip = createZip();
  const full = () => ({ blob: null, pictures: 0, members: 0, failures: [...failures, t.zipTooLarge] });
  let pictures = 0;
  let written = 0;
  let done = 0;
  progress(0, tasks.length);
  // A few conversions in flight, added to the archive in order.
  const inFlight = [];
  let next = 0;
  const start = () => {
    const task = tasks[next++];
    const job = task.convert ? pool.run('convert', bytesOf(task.item), 1) : null;
    if (job) signal.jobs.add(job);
    inFlight.push({ task, job });
  };
  while (next < tasks.length && inFlight.length < 4) start();
  while (inFlight.length > 0) {
    const { task, job } = inFlight.shift();
    if (task.raw) {
      if (!(await zip.addBlob(task.base, task.item.blob, signal))) return full();
      written++;
    }
    const result = job ? await job.promise : null;
    if (job) signal.jobs.delete(job);
    if (signal.cancelled) return { cancelled: true };
    if (result && !result.ok) failures.push(task.shown + result.message);
    for (const out of result?.ok ? result.outputs : []) {
      if (!out.ok) {
        failures.push(task.shown + `frame ${out.frame + 1}: ` + out.message);
        continue;
      }
      if (!zip.addBytes(out.frame < 0 ? task.base + '.png' : frameFileName(task.base + '.png', out.frame), out.png)) return full();
      pictures++;
    }
    done++;
    progress(done, tasks.length);
    if (next < tasks.length) start();
  }
  return { blob: zip.finish(), pictures, members: written, failures };
}

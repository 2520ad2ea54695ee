// A list as one ZIP: every picture as PNG files named as `fcview convert
// --all` names them (NAME.png, and NAME-00001.png ... for each IPQ frame),
// and with `members`, every member or file as it is beside them. The list
// is what the filter shows; archives in a folder are taken member by member.
// The ZIP is written as a stream (fflate's): each member is read a piece at
// a time and the ZIP's bytes go into a Blob built as they come, so that the
// page never holds a whole archive or the whole ZIP. The PNGs are deflated
// already and members are taken as they are: the ZIP only stores.
import { Zip, ZipPassThrough } from './vendor/fflate.js';
import { isPictureName, isPlainText, frameFileName } from './names.js';
import { bytesOf, listArchive, sniffAll } from './sources.js';
import { t } from './i18n.js';

const PIECE = 8 * 1048576;
const FLUSH = 32 * 1048576;
// Without ZIP64 no entry, and no offset, may pass 4 GiB.
const MAX_ZIP_BYTES = 0xffffffff - 65536 * 4096;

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

// The ZIP's bytes gathered into a Blob a few MiB at a time: the browser keeps
// a Blob's bytes itself (on disk when they are many), not in the page.
function blobSink() {
  let gathered = null;
  let parts = [];
  let held = 0;
  return {
    write(chunk) {
      parts.push(chunk);
      held += chunk.length;
      if (held >= FLUSH) {
        gathered = new Blob(gathered ? [gathered, ...parts] : parts);
        parts = [];
        held = 0;
      }
    },
    close: () => new Blob(gathered ? [gathered, ...parts] : parts, { type: 'application/zip' }),
  };
}

// A member's bytes into the ZIP as they are, a piece at a time.
async function addRaw(zip, name, item, signal) {
  const file = new ZipPassThrough(name);
  zip.add(file);
  const blob = item.blob;
  if (blob.size === 0) file.push(new Uint8Array(0), true);
  for (let at = 0; at < blob.size && !signal.cancelled; at += PIECE) {
    const end = Math.min(blob.size, at + PIECE);
    file.push(new Uint8Array(await blob.slice(at, end).arrayBuffer()), end === blob.size);
  }
}

// Runs the export. `progress(done, total)`; `signal.cancelled` stops it.
// Resolves {blob, pictures, members, failures} or {cancelled: true}.
export async function exportZip({ items, inArchive, pool, progress, signal, members = false, namePrefix = '' }) {
  const failures = [];
  const tasks = await plan(items, '', namePrefix, failures, inArchive, members, signal);
  if (signal.cancelled) return { cancelled: true };
  const rawBytes = tasks.reduce((n, task) => n + (task.raw ? task.item.size : 0), 0);
  if (rawBytes > MAX_ZIP_BYTES) return { blob: null, pictures: 0, members: 0, failures: [...failures, t.zipTooLarge] };
  const sink = blobSink();
  let zipError = null;
  const zip = new Zip((error, data) => {
    if (error) zipError = error;
    else sink.write(data);
  });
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
      await addRaw(zip, task.base, task.item, signal);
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
      const file = new ZipPassThrough(out.frame < 0 ? task.base + '.png' : frameFileName(task.base + '.png', out.frame));
      zip.add(file);
      file.push(out.png, true);
      pictures++;
    }
    done++;
    progress(done, tasks.length);
    if (next < tasks.length) start();
  }
  zip.end();
  if (zipError) return { failures: [...failures, String(zipError)], pictures: 0, members: 0, blob: null };
  return { blob: sink.close(), pictures, members: written, failures };
}

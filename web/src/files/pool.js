// A small pool of decoding workers. A job waits in a queue (most urgent
// first) until a worker has room: each takes a few at once, so that the next
// one's bytes are read while it decodes. The page reads a job's bytes (just
// its range, files/bytes.js) and transfers them to the worker, which copies
// nothing. Cancelling a waiting job drops it; a
// job handed out but not begun is skipped by its worker; cancelling the one
// a worker is busy with ends that worker, whose place a fresh one takes (its
// other jobs go back to the queue), so that a superseded decode never runs on.
import { readBytes } from './bytes.js';

const KEEP_MEMORY = 192 * 1048576;
const PER_WORKER = 6;
// A worker that has done this many jobs is replaced once its last one ends:
// paging an archive of thousands of members leaves each worker's heap and
// allocator holding tens of MB that only its end gives back, while a fresh
// worker costs a few milliseconds.
const JOBS_PER_WORKER = 500;

export function createPool({ size, workerUrl, wasm, maxInputBytes }) {
  const queue = [];
  const slots = [];
  let nextId = 1;

  function spawn(slot) {
    slot.worker = new Worker(workerUrl);
    slot.finished = 0;
    slot.worker.onmessage = (event) => {
      const { id, result, fatal, memory } = event.data;
      if (fatal) {
        for (const job of slot.jobs.splice(0)) job.resolve({ ok: false, message: fatal });
        return;
      }
      const at = slot.jobs.findIndex((j) => j.id === id);
      if (at < 0) return;
      const [job] = slot.jobs.splice(at, 1);
      slot.finished++;
      if (job.orphan) result.bitmap?.close();
      slot.failures = 0;
      if (memory > KEEP_MEMORY) restart(slot);
      job.resolve(result);
      pump();
    };
    slot.worker.onerror = (event) => {
      event.preventDefault();
      const [failed] = slot.jobs.splice(0, 1);
      const message = event.message || 'the decoding worker failed';
      failed?.resolve({ ok: false, message });
      // A worker that fails again and again without finishing a job is not started again.
      if (++slot.failures >= 3) {
        slot.worker.terminate();
        slot.dead = message;
        for (const job of slot.jobs.splice(0).reverse()) queue.unshift(job);
      } else {
        restart(slot);
      }
      pump();
    };
    slot.worker.postMessage({ op: 'init', wasm: wasm.slice() });
  }

  // A fresh worker in the slot; what the old one held goes back to the queue.
  function restart(slot) {
    slot.worker.terminate();
    for (const job of slot.jobs.splice(0).reverse()) {
      job.slot = null;
      job.posted = false;
      if (!job.orphan) queue.unshift(job);
    }
    spawn(slot);
  }

  function pump() {
    for (;;) {
      const alive = slots.filter((s) => !s.dead);
      if (alive.length === 0) {
        for (const job of queue.splice(0)) job.resolve({ ok: false, message: slots[0].dead });
        return;
      }
      // A worker due for replacement takes no more jobs and is replaced once idle.
      for (const s of alive) if (s.finished >= JOBS_PER_WORKER && s.jobs.length === 0) restart(s);
      const open = alive.filter((s) => s.finished < JOBS_PER_WORKER);
      if (open.length === 0) return;
      const slot = open.reduce((best, s) => (s.jobs.length < best.jobs.length ? s : best), open[0]);
      if (queue.length === 0 || slot.jobs.length >= PER_WORKER) return;
      const job = queue.shift();
      slot.jobs.push(job);
      job.slot = slot;
      send(slot, job);
    }
  }

  // What a job's span holds: its bytes, or why they could not be read. A
  // span over the core's limit is not read at all: the worker refuses it by
  // its size.
  function read({ blob, start = 0, end = blob.size }) {
    if (end - start > maxInputBytes) return Promise.resolve({ size: end - start });
    return readBytes(blob, start, end).then(
      (bytes) => ({ bytes: bytes.buffer }),
      (error) => ({ readError: String(error?.message || error) }),
    );
  }

  // Reads start at once; the jobs reach their worker in the order they were
  // handed to it. A job cancelled, or taken back by a restart, while its
  // bytes were read is not sent (a restart sends it again from the queue).
  function send(slot, job) {
    const { blob, start, end, ...rest } = job.args;
    // A slice costs the page a round trip to the browser: it is made after
    // the current task (a key, a scroll), and not at all for a job cancelled
    // by then.
    const reading = new Promise((resolve) => setTimeout(resolve, 0)).then(() => {
      if (job.done || job.slot !== slot) return {};
      return blob ? read({ blob, start, end }) : {};
    });
    const worker = slot.worker;
    slot.sending = (slot.sending ?? Promise.resolve()).then(async () => {
      const data = await reading;
      if (job.done || job.slot !== slot || slot.worker !== worker) return;
      job.posted = true;
      worker.postMessage({ id: job.id, op: job.op, ...rest, ...data }, data.bytes ? [data.bytes] : []);
    });
  }

  for (let i = 0; i < size; i++) {
    const slot = { worker: null, jobs: [], failures: 0, dead: null, finished: 0 };
    spawn(slot);
    slots.push(slot);
  }

  // Resolves with the worker's result, or {ok: false, cancelled: true}.
  function run(op, args, priority = 0) {
    let resolve;
    const promise = new Promise((r) => (resolve = r));
    const job = { id: nextId++, op, args, priority, resolve: null, slot: null, done: false };
    job.resolve = (result) => {
      if (job.done) return;
      job.done = true;
      resolve(result);
    };
    const at = queue.findIndex((j) => j.priority > priority);
    queue.splice(at < 0 ? queue.length : at, 0, job);
    pump();
    return {
      promise,
      cancel() {
        if (job.done) return;
        const waiting = queue.indexOf(job);
        if (waiting >= 0) {
          queue.splice(waiting, 1);
        } else if (job.slot) {
          const slot = job.slot;
          const at = slot.jobs.indexOf(job);
          // A thumbnail (priority 0 and above) is over soon: it runs on and its
          // result is dropped; starting a worker afresh would cost more.
          if (at === 0 && job.posted && job.priority < 0) {
            slot.jobs.shift();
            restart(slot);
          } else if (at === 0 && job.posted) {
            job.orphan = true;
          } else if (at >= 0) {
            // Not begun: a job not yet sent is never sent (see send).
            slot.jobs.splice(at, 1);
            if (job.posted) slot.worker.postMessage({ op: 'cancel', id: job.id });
          }
        }
        job.resolve({ ok: false, cancelled: true });
        pump();
      },
    };
  }

  return {
    run,
    // How many jobs wait or run; the tests and the benchmark wait for 0.
    pending: () => queue.length + slots.reduce((n, s) => n + s.jobs.length, 0),
  };
}

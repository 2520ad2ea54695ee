// A decoding worker: one core instance, one job at a time (jobs.js). The
// page reads just the bytes of a job (a file, or one member of an archive)
// and transfers them here, so an archive is never read whole.
import { instantiateCore } from './core.js';
import { makeJobs } from './jobs.js';

let core = null;
let jobs = null;
let ready = null;

const failure = (message) => ({ ok: false, message });

// Jobs run one at a time in the order they came.
const queue = [];
const cancelled = new Set();
let running = false;

async function run(message) {
  try {
    await ready;
    const [result, transfer] = await jobs[message.op](message);
    // The module's memory grows to the largest picture and stays: the pool
    // replaces a worker that holds much.
    postMessage({ id: message.id, result, memory: core.memoryBytes?.() ?? 0 }, transfer);
  } catch (error) {
    postMessage({ id: message.id, result: failure(String(error && error.message ? error.message : error)) });
  }
}

async function drain() {
  if (running) return;
  running = true;
  while (queue.length > 0) {
    const message = queue.shift();
    if (cancelled.delete(message.id)) continue;
    await run(message);
  }
  running = false;
}

onmessage = (event) => {
  const message = event.data;
  if (message.op === 'init') {
    ready = instantiateCore(message.wasm).then((c) => {
      core = c;
      jobs = makeJobs(c);
    });
    ready.catch((error) => postMessage({ id: 0, fatal: String(error) }));
    return;
  }
  if (message.op === 'cancel') {
    if (queue.some((m) => m.id === message.id)) cancelled.add(message.id);
    return;
  }
  queue.push(message);
  drain();
};

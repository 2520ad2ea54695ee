// The one place the page reads the bytes of a File or a Blob; every other
// part asks here. A slice reads nothing; a read takes just its range (never
// a whole archive), into a buffer of its own that a worker can be handed
// without a copy. WebKit's workers cannot read a Blob when the page comes
// from file://, so the page reads and the workers are handed bytes.

// The bytes of `source` from `start`, `size` of them, as a Blob: the source
// itself when that is all of it (each slice costs the page a round trip to
// the browser when read).
export function spanOf(source, start, size) {
  return start === 0 && size === source.size ? source : source.slice(start, start + size);
}

// The bytes from `start` up to `end` (clipped to the Blob), in a buffer of their own.
export async function readBytes(blob, start = 0, end = blob.size) {
  const from = Math.min(start, blob.size);
  const to = Math.max(from, Math.min(end, blob.size));
  const whole = from === 0 && to === blob.size;
  return new Uint8Array(await (whole ? blob : blob.slice(from, to)).arrayBuffer());
}

// The bytes a piece at a time, in order, so that a large Blob is never held
// whole; stops early once `signal.cancelled` is set.
export async function forEachPiece(blob, pieceBytes, use, signal = null) {
  for (let at = 0; at < blob.size && !signal?.cancelled; at += pieceBytes) {
    use(await readBytes(blob, at, at + pieceBytes));
  }
}

// Gives a read buffer's memory back now rather than at the next collection:
// paging an archive reads thousands of spans, and a renderer holds their
// garbage (tens of MB) long after each is used. Transferring to an empty
// buffer frees the old one's bytes at once; an engine without transfer()
// leaves them to the collector. The buffer is empty afterwards.
export function release(buffer) {
  if (buffer && !buffer.detached && typeof buffer.transfer === 'function') buffer.transfer(0);
}

// The bytes from `start` up to `end` (clipped to the Blob) read into
// `buffer` when it is large enough and the engine streams a Blob's bytes
// into a buffer of the reader's (a byte stream): answers {bytes, buffer},
// `buffer` (the one given, moved, or a new one) to be handed to the next
// call. Reading many spans of an archive through one buffer leaves no span
// behind: each buffer an engine makes for a read stays with the engine's
// own record of it until its collector runs, which a page busy listing an
// archive of 65,535 members puts off for tens of MB.
export async function readInto(blob, start, end, buffer) {
  const from = Math.min(start, blob.size);
  const to = Math.max(from, Math.min(end, blob.size));
  const size = to - from;
  let reader = null;
  if (buffer && buffer.byteLength >= size) {
    try {
      reader = blob.slice(from, to).stream().getReader({ mode: 'byob' });
    } catch {
      reader = null; // not a byte stream here
    }
  }
  if (!reader) {
    const bytes = await readBytes(blob, from, to);
    return { bytes, buffer: buffer ?? null };
  }
  let done = 0;
  try {
    while (done < size) {
      const { value, done: ended } = await reader.read(new Uint8Array(buffer, done, size - done));
      // The buffer moves with every read, the last one (a file that ended
      // early, changed since it was chosen) included; a cancelled stream gives none back.
      buffer = value?.buffer ?? null;
      if (ended || !buffer) break;
      done += value.byteLength;
    }
  } finally {
    reader.releaseLock();
  }
  return buffer ? { bytes: new Uint8Array(buffer, 0, done), buffer } : { bytes: new Uint8Array(0), buffer: null };
}

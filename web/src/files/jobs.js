// What a decoding worker does for the page, job by job, on one core
// instance. A job's file goes into the module's memory once, however many
// questions the job asks of it, and is freed when the job ends. Each job
// answers [result, buffers to transfer]; a failure is {ok: false, message}.
import { encodePng } from '../export/png.js';
import { release } from './bytes.js';
import { shrink } from './shrink.js';

const PICTURES = ['ipf', 'ipq', 'mcg'];

function failure(message) {
  return { ok: false, message };
}

// A typed array of its own buffer, so that sending it moves no more than its
// bytes (a view into the module's memory would take all of that along).
function owned(view) {
  if (!view) return view;
  return view.byteOffset === 0 && view.byteLength === view.buffer.byteLength ? view : view.slice();
}

export function makeJobs(core) {
  // The job's bytes as the page sent them ({bytes} or {readError}), in the
  // module's memory for as long as `use(input)` runs.
  async function withFile({ bytes, readError }, use) {
    if (readError !== undefined) return [failure(readError), []];
    if (!bytes || bytes.byteLength > core.limits.maxInputBytes) {
      return [failure(`F&C picture file larger than ${Math.round(core.limits.maxInputBytes / 1048576)} MiB`), []];
    }
    const input = core.load(new Uint8Array(bytes));
    // The module holds its own copy now.
    release(bytes);
    if (!input.ok) return [failure(input.message), []];
    try {
      return await use(input);
    } finally {
      input.release();
    }
  }

  function decoded(input, frame, options) {
    const picture = input.decode(frame, options);
    if (!picture.ok) return failure(picture.message);
    return { ...picture, palette: owned(picture.palette), indices: owned(picture.indices), rgba: owned(picture.rgba) };
  }

  return {
    // A small picture for the grid; what is no picture only says its kind.
    // The page's own look at the head, when it had one, is not repeated.
    thumb: (message) => withFile(message, async (input) => {
      const kind = PICTURES.includes(message.kind) ? message.kind : input.sniff();
      if (!PICTURES.includes(kind)) return [{ ok: true, kind, picture: false }, []];
      // The grid needs no indices, and the thumbnail is made straight from the
      // module's pixels: a worker making thousands of thumbnails would
      // otherwise leave a full-size copy of each behind until it collects.
      const shrunk = (p) => ({ ok: true, width: p.width, height: p.height, small: shrink(p.rgba, p.width, p.height, message.max) });
      const picture = input.decode(message.frame ?? -1, { indices: false, within: shrunk });
      if (!picture.ok) return [{ ...failure(picture.message), kind }, []];
      const { small } = picture;
      // As a bitmap, which the page shows without copying pixels on its own thread.
      const bitmap = await createImageBitmap(new ImageData(small.rgba, small.width, small.height));
      // The bitmap has its own copy; thousands of thumbnails' pixels would
      // otherwise wait in this worker for its next collection.
      release(small.rgba.buffer);
      return [{ ok: true, kind, picture: true, width: small.width, height: small.height, bitmap, fullWidth: picture.width, fullHeight: picture.height }, [bitmap]];
    }),

    // The picture (or one IPQ frame) with its description, for the viewer;
    // a description the page already has of these bytes (stepping through
    // frames) is handed back rather than made again.
    decode: (message) => withFile(message, async (input) => {
      const info = message.info ?? input.describe({ frames: false });
      if (!info.ok) return [failure(info.message), []];
      const p = decoded(input, message.frame);
      if (!p.ok) return [p, []];
      const result = { ok: true, info, width: p.width, height: p.height, depth: p.depth, palette: p.palette, indices: p.indices, rgba: p.rgba };
      return [result, [p.rgba.buffer]];
    }),

    // fcview convert --all's files of one picture: each IPQ frame, else the picture.
    convert: (message) => withFile(message, async (input) => {
      const info = input.describe({ frames: false });
      if (!info.ok) return [failure(info.message), []];
      const frames = info.kind === 'ipq' && info.frameCount > 0 ? [...Array(info.frameCount).keys()] : [-1];
      const outputs = [];
      for (const frame of frames) {
        const p = decoded(input, frame);
        outputs.push(p.ok ? { ok: true, frame, png: await encodePng(p) } : { ok: false, frame, message: p.message });
      }
      return [{ ok: true, outputs }, outputs.filter((o) => o.ok).map((o) => o.png.buffer)];
    }),

    png: (message) => withFile(message, async (input) => {
      const p = decoded(input, message.frame);
      if (!p.ok) return [p, []];
      const png = await encodePng(p);
      return [{ ok: true, png, width: p.width, height: p.height }, [png.buffer]];
    }),
  };
}

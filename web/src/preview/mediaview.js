// Sounds and pictures the browser itself reads: the member's bytes handed to
// an <audio> or <img> element as a Blob URL (nothing is copied), with what
// the browser tells of them, or why it cannot.
import { MIME } from './kinds.js';
import { t } from '../shared/i18n.js';

let url = null;

export function closeMedia() {
  if (url) URL.revokeObjectURL(url);
  url = null;
}

function source(blob, kind) {
  closeMedia();
  url = URL.createObjectURL(new Blob([blob], { type: MIME[kind] }));
  return url;
}

const minutes = (s) => `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}`;

// Resolves {ok} once the browser has read the sound's length, or {ok: false, message}.
export function showSound(blob, kind, { body, facts }) {
  const audio = document.createElement('audio');
  audio.controls = true;
  audio.preload = 'metadata';
  audio.id = 'sound';
  body.replaceChildren(audio);
  return new Promise((resolve) => {
    audio.onloadedmetadata = () => {
      facts([[t.duration, Number.isFinite(audio.duration) ? minutes(audio.duration) : '—']]);
      audio.dataset.duration = String(audio.duration);
      resolve({ ok: true });
    };
    audio.onerror = () => resolve({ ok: false, message: t.cannotPlay(t.kinds[kind]) });
    audio.src = source(blob, kind);
  });
}

// Resolves {ok} once the picture is decoded, or {ok: false, message}.
export function showImage(blob, kind, { body, facts }) {
  const img = new Image();
  img.id = 'image';
  img.alt = '';
  return new Promise((resolve) => {
    img.onload = () => {
      body.replaceChildren(img);
      facts([[t.width, img.naturalWidth], [t.height, img.naturalHeight]]);
      img.dataset.size = `${img.naturalWidth}x${img.naturalHeight}`;
      resolve({ ok: true });
    };
    img.onerror = () => resolve({ ok: false, message: t.cannotShow(t.kinds[kind]) });
    img.src = source(blob, kind);
  });
}

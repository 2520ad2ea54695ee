// "Save as IPF / MCG / IPQ": PNG files the user opens, encoded as `fcview
// encode` encodes them (an IPQ takes one frame from each PNG, in order) and
// offered as a download once the module has decoded the file again and
// found it equal.
import { report } from '../shared/report.js';
import { t } from '../shared/i18n.js';
import { download } from '../export/saving.js';
import { readPng } from './pngread.js';
import { readBytes } from '../files/bytes.js';

const stem = (name) => name.replace(/\.png$/i, '');

export async function encodePngFiles(kind, files, writers) {
  if (files.length === 0) return;
  const out = `${stem(files[0].name)}.${kind}`;
  const pictures = [];
  for (const file of files) {
    const read = await readPng(await readBytes(file), file.name);
    if (!read.ok) return report(read.message, true);
    pictures.push(read.picture);
  }
  const encoded = writers.encode(kind, pictures);
  if (!encoded.ok) {
    const subject = encoded.picture === undefined ? out : files[encoded.picture].name;
    return report(`${subject}: ${encoded.message}`, true);
  }
  download(new Blob([encoded.bytes], { type: 'application/octet-stream' }), out);
  report(t.encoded(out, pictures[0].width, pictures[0].height, pictures.length, encoded.bytes.length));
}

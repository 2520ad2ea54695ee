// The page as an installed app. Only the site build names a web app manifest
// (the build adds the link to its index.html); the single file opened from
// disk, or the page served straight from web/ while developing, has none,
// and so gets no service worker and no file handling.
//   - the service worker (sw.js beside index.html) keeps the site's files
//     for use with no network;
//   - launchQueue (Chromium, the app installed) hands over the files the
//     system's file manager opened with the app: each launch is opened as if
//     the files were picked with "Open files".
// openFiles takes what the file input gives: { files: [{ file, path }], folder: null }.
// report(text, true) shows a failure on the status line.

function installable() {
  return /^https?:$/.test(location.protocol) && document.querySelector('link[rel="manifest"]') !== null;
}

async function registerWorker() {
  if (!('serviceWorker' in navigator)) return;
  try {
    await navigator.serviceWorker.register(new URL('sw.js', document.baseURI));
  } catch (error) {
    throw new Error(`This page will not open offline: its service worker was refused (${error.message || error}).`);
  }
}

async function openLaunch(params, openFiles, report) {
  const handles = params.files ?? [];
  if (handles.length === 0) return;
  const files = [];
  for (const handle of handles) {
    try {
      const file = await handle.getFile();
      files.push({ file, path: file.name });
    } catch (error) {
      report(`${handle.name}: the file could not be read (${error.message || error}).`, true);
    }
  }
  if (files.length === 0) return;
  try {
    await openFiles({ files, folder: null });
  } catch (error) {
    report(String(error.message || error), true);
  }
}

// Resolves once the service worker is registered (or at once where there is
// none to register); rejects with one sentence when the browser refused it.
export function startInstalledApp(openFiles, report) {
  if (!installable()) return Promise.resolve();
  if ('launchQueue' in window) {
    window.launchQueue.setConsumer((params) => openLaunch(params, openFiles, report));
  }
  return registerWorker();
}

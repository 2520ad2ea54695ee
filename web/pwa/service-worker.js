// The site's service worker: it keeps every file of the viewer in one cache
// so that the page opens and decodes with no network after the first visit.
// The build puts two constants in front of this text:
//   VERSION  a hash of every file of the site, so each new build is a new
//            worker script and gets a cache of its own
//   FILES    the site's files, relative to this script ('./' is the page)
// A new build's worker fills its cache while the old one goes on serving,
// and takes over only when no page of the old build is open (no
// skipWaiting): a running page never gets a module or a decoding worker of
// another build in the middle of its work.

// Caches are per origin; the scope in the name keeps two copies of the site
// in different folders of one host from deleting each other's cache.
const PREFIX = `fc-viewer ${self.registration.scope} `;
const CACHE = PREFIX + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(fill().catch(async (error) => {
    await caches.delete(CACHE);
    throw error;
  }));
});

// Every file fetched past the HTTP cache ('reload'): what is kept under this
// build's name must be this build's file, not an older copy a proxy or the
// browser kept. A host that redirects (index.html to ./, say) gives a
// redirected response, which a page load refuses to take from a worker: it
// is kept as a plain response of the same body.
async function fill() {
  const cache = await caches.open(CACHE);
  await Promise.all(FILES.map(async (file) => {
    const response = await fetch(file, { cache: 'reload' });
    if (!response.ok) throw new Error(`${file} could not be fetched for the offline copy (HTTP ${response.status}).`);
    const kept = response.redirected ? new Response(await response.blob(), { headers: response.headers }) : response;
    await cache.put(file, kept);
  }));
}

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    // The page of the first visit is served from the cache from now on too.
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  event.respondWith(answer(request));
});

// The cached file; else the network; a page address the cache does not
// know (index.html?x, a link with a path) gets the page when offline.
async function answer(request) {
  const cache = await caches.open(CACHE);
  const cached = await cache.match(request, { ignoreSearch: true });
  if (cached) return cached;
  try {
    return await fetch(request);
  } catch (error) {
    const page = request.mode === 'navigate' ? await cache.match('./') : undefined;
    if (page) return page;
    throw error;
  }
}

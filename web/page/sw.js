// sw.js: the service worker that keeps the page working offline: every file of the page is cached
// when it installs, and served from the cache first. The build names the cache after the files'
// digest, so that each release has a cache of its own, filled from the site itself: a plain
// static server sends no cache headers, and the browser's own cache would otherwise hand the
// last release's files to the new one.
//
// The origin's caches are shared with every other application of the site, and with other
// releases of this page unpacked in folders of their own. So each cache is named after the page's
// scope and the release's digest, and a release deletes only a cache of this page at its scope
// with another digest: the release that it replaces.
//
// A new release's worker waits until a page asks it to take over (release_update.js).
const CACHE_OF_THIS_SCOPE = `pelmora ${self.registration.scope} `;
const CACHE = `${CACHE_OF_THIS_SCOPE}@BUILD_DIGEST@`;
const RELEASE_DIGEST = /^[0-9a-f]{16}$/;
const replacedRelease = (name) => name !== CACHE && name.startsWith(CACHE_OF_THIS_SCOPE) && RELEASE_DIGEST.test(name.slice(CACHE_OF_THIS_SCOPE.length));
const FILES = [
  './',
  'index.html',
  'style.css',
  'app.js',
  'message_box.js',
  'port_chooser.js',
  'release_update.js',
  'simulated_port.js',
  'transcript.js',
  'update_view.js',
  'worker_timeout.js',
  'timer_worker.js',
  'tick_timer.js',
  'pelmora.js',
  'pelmora.wasm',
  'zr614-model.js',
  'zr614-model.wasm',
  'manifest.webmanifest',
  'icon.svg',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter(replacedRelease).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

// "take-over" comes from a press of "Reload to update"; "take-over-if-alone" from a page that has
// just loaded, and so runs no update, where no other page of this page's scope is open either.
// The pages of other applications of the site, and of other releases in folders of their own, run
// no update of this page.
const ofThisScope = (client) => client.url.startsWith(self.registration.scope);
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') event.waitUntil(self.skipWaiting());
  if (event.data === 'take-over-if-alone')
    event.waitUntil(
      self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((open) => open.filter(ofThisScope).length <= 1 && self.skipWaiting()),
    );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(
    caches
      .open(CACHE)
      .then((cache) => cache.match(event.request, { ignoreSearch: true }))
      .then((cached) => cached || fetch(event.request)),
  );
});

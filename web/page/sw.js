// sw.js: the service worker that keeps the page working offline: every file of the page is cached
// when it installs, and served from the cache first. The build names the cache after the files'
// digest, so that a new build replaces the old files at once.
const CACHE = 'pelmora-@BUILD_DIGEST@';
const FILES = [
  './',
  'index.html',
  'style.css',
  'app.js',
  'message_box.js',
  'port_chooser.js',
  'simulated_port.js',
  'worker_timeout.js',
  'timer_worker.js',
  'pelmora.js',
  'pelmora.wasm',
  'zr614-model.js',
  'zr614-model.wasm',
  'manifest.webmanifest',
  'icon.svg',
];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  );
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.match(event.request, { ignoreSearch: true }).then((cached) => cached || fetch(event.request)));
});

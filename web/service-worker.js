// SPDX-License-Identifier: MIT
// The page's service worker: keeps the page, the module, the icons and the bundled
// cartridges (the list the build writes into site-files.json) so that, after one visit,
// the page loads with no network. Online, every file comes from the network first and the
// copy is renewed, so that a new build is seen at once; offline, the copy serves.
const CacheName = 'zantivar-site';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const response = await fetch('site-files.json', { cache: 'no-store' });
    const files = await response.json();
    const cache = await caches.open(CacheName);
    await cache.addAll(files.map((file) => new Request(file, { cache: 'no-store' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CacheName);
    try {
      const response = await fetch(request);
      // Whole answers of the site's own files are kept (a file a later build adds too):
      // the page under its path alone, whatever its query.
      if (response.status === 200) {
        await cache.put(request.mode === 'navigate' ? new Request(url.pathname) : request, response.clone());
      }
      return response;
    } catch (error) {
      // The page itself is asked for with its query (?cart=...): any query is the page.
      const copy = await cache.match(request, { ignoreSearch: request.mode === 'navigate' });
      if (copy) return copy;
      throw error;
    }
  })());
});

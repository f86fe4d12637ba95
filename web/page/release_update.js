// release_update.js: the service worker that keeps the page offline, and the next release of the
// page when the site has one. The new release's worker waits until the page lets it take over:
// when the page has just loaded (so that no update runs) and is the site's only page open, or at
// a press of "Reload to update"; never in the middle of an update. Then the page reloads, whole
// from the new release.
export async function offerNewRelease(updateRunning) {
  const hadRelease = Boolean(navigator.serviceWorker.controller);
  const registration = await navigator.serviceWorker.register('sw.js');
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadRelease && !updateRunning()) location.reload();
  });
  document.getElementById('reload-to-update').addEventListener('click', () => {
    if (!updateRunning() && registration.waiting) registration.waiting.postMessage('take-over');
  });
  // The first worker of a site has no release to replace.
  if (!hadRelease) return;
  if (registration.waiting) {
    document.getElementById('new-release').hidden = false;
    registration.waiting.postMessage('take-over-if-alone');
  }
  registration.addEventListener('updatefound', () => {
    const installing = registration.installing;
    installing.addEventListener('statechange', () => {
      if (installing.state === 'installed') document.getElementById('new-release').hidden = false;
    });
  });
  // The browser looks for a new release in its own time; the page looks at each visit.
  await registration.update();
}

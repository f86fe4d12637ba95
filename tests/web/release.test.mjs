// release.test.mjs: a returning user gets the next release of the page, though a plain static
// server (Last-Modified only, no cache headers) lets the browser's cache keep the last one's
// files; within three reloads, or at one press of "Reload to update". The next release takes the
// place of the last one's offline cache and of no other cache of the site.
import assert from 'node:assert/strict';
import { cp, mkdir, mkdtemp, readFile, rm, utimes, writeFile } from 'node:fs/promises';
import { readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ROOT, startSession, waitForEngine } from './page_session.mjs';

const NEXT_TITLE = 'Pelmora: ZR614 Firmware Update (next release)';
const NEXT_DIGEST = 'feedfacefeedface';
// Files of a release that a heuristic cache holds fresh for days: changed a month ago.
const MONTH_AGO = new Date(Date.now() - 30 * 24 * 3600 * 1000);

let work;
before(async () => (work = await mkdtemp(join(tmpdir(), 'pelmora-release-'))));
after(async () => work && rm(work, { recursive: true, force: true }));

// The built page as release `name` (a folder under work), every file dated
// `when`. A release of another build has another digest, after which its service worker names its
// cache (the one 16-digit hexadecimal word of sw.js); the next release differs in its title too.
async function makeRelease(name, { next = false, when, digest }) {
  const directory = join(work, name);
  await rm(directory, { recursive: true, force: true });
  await mkdir(directory, { recursive: true });
  await cp(join(ROOT, 'build', 'web'), directory, { recursive: true });
  if (next) {
    const index = join(directory, 'index.html');
    await writeFile(index, (await readFile(index, 'utf8')).replace(/<title>[^<]*<\/title>/, `<title>${NEXT_TITLE}</title>`));
  }
  if (digest) {
    const worker = join(directory, 'sw.js');
    await writeFile(worker, (await readFile(worker, 'utf8')).replace(/\b[0-9a-f]{16}\b/, digest));
  }
  for (const file of readdirSync(directory)) await utimes(join(directory, file), when, when);
  return directory;
}

// Reloads page as its user does, and resolves to true when it still shows the old release and
// has offered the next, false when it shows the next or has reloaded itself to it meanwhile.
async function reloadAndLook(page) {
  try {
    await page.reload();
    await waitForEngine(page);
    await page.waitForFunction(
      (title) => document.title === title || !document.getElementById('new-release').hidden,
      NEXT_TITLE,
      { timeout: 30000 },
    );
    return (await page.title()) !== NEXT_TITLE;
  } catch (error) {
    if (/navigation|destroyed|ERR_ABORTED|detached/.test(error.message)) return false;
    throw error;
  }
}

const CASES = [
  {
    name: 'three reloads',
    async reach(page) {
      for (let reload = 1; reload <= 3 && (await reloadAndLook(page)); ++reload);
    },
  },
  {
    name: 'one press of "Reload to update", with another page of the site open',
    async reach(page, session) {
      // The other page keeps the new release waiting until the press.
      await session.newPage();
      await page.reload();
      await waitForEngine(page);
      await page.getByRole('button', { name: 'Reload to update' }).click();
    },
  },
];

for (const c of CASES) {
  test(`a new release on a Last-Modified-only server shows within ${c.name}`, async () => {
    const session = await startSession({ root: await makeRelease(`${c.name}-old`, { next: false, when: MONTH_AGO }) });
    try {
      const page = await session.newPage();
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.reload();
      await waitForEngine(page);
      assert.notEqual(await page.title(), NEXT_TITLE);
      session.serve(await makeRelease(`${c.name}-new`, { next: true, when: new Date(MONTH_AGO.getTime() + 3600 * 1000), digest: NEXT_DIGEST }));
      await c.reach(page, session);
      await page.waitForFunction((title) => document.title === title, NEXT_TITLE, { timeout: 10000 });
      assert.deepEqual(page.errors, []);
    } finally {
      await session.close();
    }
  });
}

test('a new release waits while an update runs', async () => {
  const session = await startSession({ root: await makeRelease('running-old', { next: false, when: MONTH_AGO }) });
  try {
    const page = await session.newPage();
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.reload();
    await waitForEngine(page);
    session.serve(await makeRelease('running-new', { next: true, when: new Date(), digest: NEXT_DIGEST }));
    await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
    await page.getByRole('button', { name: 'Download' }).click();
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    const reload = page.getByRole('button', { name: 'Reload to update' });
    await reload.waitFor();
    assert.equal(await reload.isDisabled(), true);
    await page.getByRole('alertdialog').waitFor({ timeout: 30000 });
    assert.notEqual(await page.title(), NEXT_TITLE);
  } finally {
    await session.close();
  }
});

// One origin, three applications side by side: another web application under /other/ with its
// offline data, and two Pelmora releases unpacked from their tarballs in folders of their own.
// Then the release at /pelmora-1.0/ is replaced by the next; the pages of the others stay open,
// and are none of its own that an update could run in.
test('a release deletes the older cache of its own folder and no other cache of the site, and counts no other\'s pages as its own', async () => {
  const site = join(work, 'site');
  await mkdir(join(site, 'other'), { recursive: true });
  await writeFile(join(site, 'other', 'index.html'), '<!doctype html><html lang="en"><title>Another application</title><h1>Notes</h1></html>');
  await makeRelease(join('site', 'pelmora-0.9'), { when: MONTH_AGO, digest: '0000000000000009' });
  await makeRelease(join('site', 'pelmora-1.0'), { when: MONTH_AGO, digest: '0000000000000010' });
  const session = await startSession({ root: site });
  const cacheNames = (page) => page.evaluate(() => caches.keys()).then((names) => names.sort());
  // Once the page's worker has activated, its cache has come and no cache has gone but `gone`;
  // resolves to the names, the new one among them.
  const activated = async (page, before, gone = null) => {
    await page.evaluate(async () => {
      const worker = (await navigator.serviceWorker.ready).active;
      if (worker.state !== 'activated') await new Promise((done) => worker.addEventListener('statechange', () => worker.state === 'activated' && done()));
    });
    const after = await cacheNames(page);
    assert.deepEqual(before.filter((name) => name !== gone && !after.includes(name)), [], 'caches of others deleted');
    const added = after.filter((name) => !before.includes(name));
    assert.equal(added.length, 1, `one cache added: ${added}`);
    return { names: after, own: added[0] };
  };
  try {
    const other = await session.context.newPage();
    await other.goto(`${session.url}other/`);
    await other.evaluate(() => caches.open('notes-offline').then((cache) => cache.put('notes.json', new Response('[]'))));
    const alone = await cacheNames(other);
    const beside = await session.newPage({ url: `${session.url}pelmora-0.9/` });
    const besideCaches = await activated(beside, alone);
    const page = await session.newPage({ url: `${session.url}pelmora-1.0/` });
    const older = await activated(page, besideCaches.names);

    await makeRelease(join('site', 'pelmora-1.0'), { next: true, when: new Date() });
    for (let reload = 1; reload <= 3 && (await reloadAndLook(page)); ++reload);
    await page.waitForFunction((title) => document.title === title, NEXT_TITLE, { timeout: 10000 });
    await page.waitForFunction((name) => caches.keys().then((names) => !names.includes(name)), older.own, { timeout: 30000 });
    await activated(page, older.names, older.own);
    assert.deepEqual(page.errors, []);
  } finally {
    await session.close();
  }
});

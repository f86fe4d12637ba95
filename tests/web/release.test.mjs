// release.test.mjs: a returning user gets the next release of the page, though a plain static
// server (Last-Modified only, no cache headers) lets the browser's cache keep the last one's
// files; within three reloads, or at one press of "Reload to update".
import assert from 'node:assert/strict';
import { cp, mkdtemp, readFile, rm, utimes, writeFile } from 'node:fs/promises';
import { readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { ROOT, startSession, waitForEngine } from './page_session.mjs';

const NEXT_TITLE = 'Pelmora: ZR614 Firmware Update (next release)';
// Files of a release that a heuristic cache holds fresh for days: changed a month ago.
const MONTH_AGO = new Date(Date.now() - 30 * 24 * 3600 * 1000);

let work;
before(async () => (work = await mkdtemp(join(tmpdir(), 'pelmora-release-'))));
after(async () => work && rm(work, { recursive: true, force: true }));

// The built page as release `name`, every file dated `when`; the next release differs in its
// title and its service worker's cache, as a new build does.
async function makeRelease(name, { next, when }) {
  const directory = join(work, name);
  await cp(join(ROOT, 'build', 'web'), directory, { recursive: true });
  if (next) {
    const index = join(directory, 'index.html');
    await writeFile(index, (await readFile(index, 'utf8')).replace(/<title>[^<]*<\/title>/, `<title>${NEXT_TITLE}</title>`));
    const worker = join(directory, 'sw.js');
    await writeFile(worker, (await readFile(worker, 'utf8')).replace(/const CACHE = 'pelmora-/, "const CACHE = 'pelmora-next-"));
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
      session.serve(await makeRelease(`${c.name}-new`, { next: true, when: new Date(MONTH_AGO.getTime() + 3600 * 1000) }));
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
    session.serve(await makeRelease('running-new', { next: true, when: new Date() }));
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

// accessibility.test.mjs: axe-core finds no violation in any state of the page, light or dark:
// loaded, with the simulated ZR614, mid-transfer, each kind of dialog, after a success and after
// a failure, without Web Serial, and with a new release on offer.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { answer, messageText, startSession } from './page_session.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let session;
before(async () => (session = await startSession()));
after(async () => session && session.close());

async function useSimulated(page, scenario) {
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  if (scenario) await page.getByRole('combobox', { name: 'Simulated instrument' }).selectOption({ label: scenario });
}

const STATES = [
  ['the page as loaded', async () => {}],
  ['with the simulated ZR614', async (page) => useSimulated(page)],
  ['mid-transfer', async (page) => {
    await useSimulated(page);
    await page.getByRole('button', { name: 'Download' }).click();
    await page.waitForFunction(() => document.querySelector('progress').value >= 10, null, { timeout: 30000 });
  }],
  ['the downgrade question', async (page) => {
    await useSimulated(page, 'newer firmware 3.10: asks before the downgrade');
    await page.getByRole('button', { name: 'Download' }).click();
    await messageText(page, 15000);
  }],
  ['the result after a failure', async (page) => {
    await useSimulated(page, 'refuses frame 10 four times');
    await page.getByRole('button', { name: 'Download' }).click();
    await messageText(page);
    await answer(page, 'OK');
    await page.getByRole('button', { name: 'Save log' }).waitFor();
  }],
  ['About', async (page) => page.getByRole('button', { name: 'About' }).click()],
  ['the new release on offer', async (page) => page.evaluate(() => (document.getElementById('new-release').hidden = false))],
  ['without Web Serial', async () => {}, { initScript: () => delete Navigator.prototype.serial }],
];

test('axe-core finds no violation in any state, light or dark', { concurrency: true }, async (t) => {
  const cases = ['light', 'dark'].flatMap((colorScheme) => STATES.map(([name, reach, options]) => ({ colorScheme, name, reach, options })));
  await Promise.all(
    cases.map((c) =>
      t.test(`${c.name}, ${c.colorScheme}`, async () => {
        const page = await session.newPage(c.options);
        await page.emulateMedia({ colorScheme: c.colorScheme });
        await c.reach(page);
        await page.addScriptTag({ path: AXE });
        const violations = await page.evaluate(async () =>
          (await window.axe.run(document)).violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`),
        );
        assert.deepEqual(violations, []);
        await page.close();
      }),
    ),
  );
});

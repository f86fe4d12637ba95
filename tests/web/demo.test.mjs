// demo.test.mjs: the page in headless Chromium with its simulated ZR614: whole updates through the
// engine's own dialogue, the page's states, keyboard use, the page without Web Serial, About,
// and the page offline and installable.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { INSECURE_HOST } from './browser.mjs';
import { HIDDEN_AFTER_MS, timeDemoUpdate } from './hidden_tab.mjs';
import {
  ARMED, DOWNGRADE_QUESTION, IDLE, ROOT, SUCCESS, answer, bytesOfFirstFrames, expectIdle, messageText, progress,
  startSession, status, tabTo, waitForEngine,
} from './page_session.mjs';

let session;
before(async () => (session = await startSession()));
after(async () => session && session.close());

const SIMULATION = 'Simulated instrument: no ZR614 is connected.';

async function chooseScenario(page, label) {
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  await page.getByRole('combobox', { name: 'Simulated instrument' }).selectOption({ label });
}

const CASES = [
  {
    name: 'a whole update ends with the success message and an intact image',
    scenario: 'firmware 3.00, answers every frame',
    async drive(page) {
      await page.getByRole('button', { name: 'Download' }).click();
      await page.getByRole('status').filter({ hasText: ARMED }).waitFor({ timeout: 15000 });
      // Mid-transfer: Download is the engine's to give back, and the page says what it talks to.
      await page.waitForFunction(() => document.querySelector('progress').value > 0);
      assert.equal(await page.getByRole('button', { name: 'Download' }).isDisabled(), true);
      assert.match(await page.getByText(SIMULATION).textContent(), /simulated in this page/);
      assert.equal(await messageText(page), SUCCESS);
      await answer(page, 'OK');
    },
    report: 'accepted 307 frames; its image is intact.',
  },
  {
    name: 'No to the downgrade question ends the update before the bootloader',
    scenario: 'newer firmware 3.10: asks before the downgrade',
    async drive(page) {
      await page.getByRole('button', { name: 'Download' }).click();
      assert.equal(await messageText(page, 15000), DOWNGRADE_QUESTION);
      const box = page.getByRole('alertdialog');
      assert.deepEqual(await box.getByRole('button').allTextContents(), ['Yes', 'No']);
      // The question starts on No, and Escape answers No: nothing hasty confirms a downgrade.
      assert.equal(await box.getByRole('button', { name: 'No' }).evaluate((no) => no === document.activeElement), true);
      await page.keyboard.press('Escape');
      await box.waitFor({ state: 'hidden' });
    },
    report: 'accepted 0 frames; its image is incomplete.',
  },
  {
    name: 'a frame refused four times fails with the bytes and frames sent before it',
    scenario: 'refuses frame 10 four times',
    async drive(page) {
      await page.getByRole('button', { name: 'Download' }).click();
      assert.equal(await messageText(page), `Firmware update failed.\nData send = ${bytesOfFirstFrames(9)}. Frames sent = 9`);
      await answer(page, 'OK');
    },
    report: 'accepted 9 frames; its image is incomplete.',
  },
];

test('demonstration updates, each in a page of its own', { concurrency: true }, async (t) => {
  await Promise.all(
    CASES.map((c) =>
      t.test(c.name, async () => {
        const page = await session.newPage();
        await chooseScenario(page, c.scenario);
        assert.match(await page.getByText(SIMULATION).textContent(), /simulated in this page/);
        await c.drive(page);
        await expectIdle(assert, page);
        await page.getByText(c.report).waitFor();
        assert.deepEqual(page.errors, []);
        await page.close();
      }),
    ),
  );
});

test('an update whose tab is hidden from 4.5 s on goes on at the pace of one in a visible tab', async (t) => {
  const visible = await timeDemoUpdate(session, { hidden: false });
  const hidden = await timeDemoUpdate(session, { hidden: true });
  assert.equal(visible.text, SUCCESS);
  assert.equal(hidden.text, SUCCESS);
  // The browser slowed the page's own timers meanwhile, as it does for its users.
  assert.ok(hidden.hiddenWakeUpsPerSecond < 10, `the hidden page's timer woke ${hidden.hiddenWakeUpsPerSecond} times a second`);
  t.diagnostic(`hidden from ${HIDDEN_AFTER_MS} ms on: ${hidden.ms.toFixed(0)} ms, visible: ${visible.ms.toFixed(0)} ms, ratio ${(hidden.ms / visible.ms).toFixed(3)}`);
});

test('without Web Serial the page names the other programs and the demonstration updates from the keyboard', async () => {
  const page = await session.newPage({ initScript: () => delete Navigator.prototype.serial });
  const notice = await page.getByText('This browser has no Web Serial').textContent();
  assert.match(notice, /pelmora\.exe/);
  assert.match(notice, /pelmora-cli/);
  assert.equal(await page.getByRole('button', { name: 'Choose port' }).isDisabled(), true);

  await tabTo(page, 'button', 'Try with a simulated ZR614');
  await page.keyboard.press('Enter');
  await page.getByText(SIMULATION).waitFor();
  await tabTo(page, 'button', 'Download');
  await page.keyboard.press('Enter');
  assert.equal(await messageText(page), SUCCESS);
  // The box takes the focus, so Enter answers it.
  await page.keyboard.press('Enter');
  await expectIdle(assert, page);
  await page.close();
});

test('a page that is no secure context says so, and the demonstration still runs', async () => {
  const page = await session.newPage({ url: session.url.replace('127.0.0.1', INSECURE_HOST) });
  const notice = await page.getByText('This page was not opened over https').textContent();
  assert.match(notice, /pelmora\.exe/);
  assert.match(notice, /pelmora-cli/);
  assert.equal(await page.getByRole('button', { name: 'Choose port' }).isDisabled(), true);
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  await page.getByText(SIMULATION).waitFor();
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an engine that cannot load is said so, with every control left disabled', async () => {
  const page = await session.context.newPage();
  // A browser that refuses WebAssembly, as some locked-down ones do.
  await page.addInitScript(() => {
    const refuse = () => Promise.reject(new Error('WebAssembly is disabled'));
    WebAssembly.instantiate = refuse;
    WebAssembly.instantiateStreaming = refuse;
  });
  await page.goto(session.url);
  assert.match(await page.getByRole('alert').textContent(), /^The page could not load its update engine/);
  for (const name of ['Choose port', 'Download', 'Try with a simulated ZR614', 'About'])
    assert.equal(await page.getByRole('button', { name }).isDisabled(), true, name);
  await page.close();
});

test('Download without a chosen port asks for one and leaves the engine idle', async () => {
  const page = await session.newPage();
  await page.getByRole('button', { name: 'Download' }).click();
  assert.match(await messageText(page, 5000), /^No port chosen\./);
  await answer(page, 'OK');
  assert.equal(await status(page), IDLE);
  await page.close();
});

test('About names the product, its version and the firmware it carries', async () => {
  const page = await session.newPage();
  await tabTo(page, 'button', 'About');
  await page.keyboard.press('Enter');
  const about = page.getByRole('dialog', { name: 'About Pelmora' });
  await about.waitFor();
  assert.equal(await about.getByText('Pelmora Version 1.0').isVisible(), true);
  const sha256 = readFileSync(join(ROOT, 'res', 'firmware-3.01.sha256'), 'latin1').trim();
  assert.equal(await about.getByText(`Firmware version 3.01, image SHA-256 ${sha256}`).isVisible(), true);
  await page.keyboard.press('Escape');
  await about.waitFor({ state: 'hidden' });
  await page.close();
});

test('a page opened once works offline, demonstration included, and is installable', async () => {
  const page = await session.newPage();
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await session.context.newCDPSession(page);
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);

  await session.context.setOffline(true);
  try {
    await page.reload();
    await waitForEngine(page);
    await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
    await page.getByText(SIMULATION).waitFor();
    assert.equal(await progress(page), 0);
  } finally {
    await session.context.setOffline(false);
  }
  await page.close();
});

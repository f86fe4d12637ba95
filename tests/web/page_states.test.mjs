// page_states.test.mjs: the page around an update with its simulated ZR614: the controls taken
// away and the leave-page prompt armed from the press, the focus, the demo's report of the run
// in progress, the steps and the result line, the log for support, the page without Web Serial,
// the focus ring's contrast in light and dark, and every dialog at 320 and 390 px.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { DOWNGRADE_QUESTION, ROOT, SUCCESS, answer, bytesOfFirstFrames, expectIdle, messageText, startSession, status } from './page_session.mjs';

let session;
before(async () => (session = await startSession()));
after(async () => session && session.close());

const SHA256 = readFileSync(join(ROOT, 'res', 'firmware-3.01.sha256'), 'latin1').trim();

async function demoPage(scenario, options) {
  const page = await session.newPage(options);
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  if (scenario) await page.getByRole('combobox', { name: 'Simulated instrument' }).selectOption({ label: scenario });
  return page;
}

const focusedId = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);

test('from the press on the controls are taken away, leaving asks, and the focus stays on the page', async () => {
  const page = await demoPage();
  // A first run leaves its report in the notice. The control under the focus goes away at the
  // press: the focus moves to the status line.
  await page.getByRole('button', { name: 'Download' }).click();
  assert.equal(await focusedId(page), 'status');
  assert.equal(await messageText(page), SUCCESS);
  await answer(page, 'OK');
  await expectIdle(assert, page);
  assert.equal(await focusedId(page), 'download');
  await page.getByText('accepted 307 frames').waitFor();

  await page.getByRole('combobox', { name: 'Simulated instrument' }).selectOption({ label: 'newer firmware 3.10: asks before the downgrade' });
  await page.getByRole('button', { name: 'Download' }).click();
  for (const name of ['Download', 'Choose port', 'Try with a simulated ZR614'])
    assert.equal(await page.getByRole('button', { name }).isDisabled(), true, name);
  assert.equal(await page.getByRole('combobox', { name: 'Simulated instrument' }).isDisabled(), true);
  await page.getByText('Keep this page open. Do not unplug the ZR614.').waitFor();
  // The last run's log and result go with its report.
  assert.equal(await page.getByRole('button', { name: 'Save log' }).isVisible(), false);
  // The previous run's report is gone while this one runs.
  assert.equal(await page.getByText('accepted 307 frames').count(), 0);

  assert.equal(await messageText(page, 15000), DOWNGRADE_QUESTION);
  assert.equal(await page.getByRole('alertdialog', { name: 'ZR614 Firmware Update (simulated)' }).isVisible(), true);
  await page.keyboard.press('Escape');
  await expectIdle(assert, page);
  assert.equal(await focusedId(page), 'download');
  assert.match(await page.locator('#result').textContent(), /^Simulated: Not updated: the downgrade was declined/);
  assert.equal(await page.getByText('Keep this page open.').isVisible(), false);
  await page.close();
});

test('an engine that fails mid-transfer takes the controls away and no longer holds the page', async () => {
  const page = await demoPage();
  await page.getByRole('button', { name: 'Download' }).click();
  await page.waitForFunction(() => document.querySelector('progress').value >= 5, null, { timeout: 30000 });
  // The next call out of the engine that copies its memory fails, as a fault in the engine would.
  await page.evaluate(() => {
    Uint8Array.prototype.slice = () => {
      throw new Error('a fault in the engine');
    };
  });
  assert.match(await page.getByRole('alert').textContent(), /^The page lost its update engine \(a fault in the engine\)/);
  for (const name of ['Choose port', 'Download', 'Try with a simulated ZR614', 'About'])
    assert.equal(await page.getByRole('button', { name }).isDisabled(), true, name);
  assert.equal(await page.getByText('Keep this page open.').isVisible(), false);
  const dialogs = [];
  page.on('dialog', (dialog) => dialogs.push(dialog.type()) && dialog.accept());
  await page.close({ runBeforeUnload: true });
  await page.waitForEvent('close');
  assert.deepEqual(dialogs, []);
});

test('a reload in the first seconds of the dialogue asks first', async () => {
  const page = await demoPage();
  await page.getByRole('button', { name: 'Download' }).click();
  await page.getByRole('status').filter({ hasText: 'Initializing bootloader...' }).waitFor({ timeout: 15000 });
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    dialog.dismiss();
  });
  await page.close({ runBeforeUnload: true });
  // Stayed on the page: the update goes on to its end.
  assert.equal(await messageText(page), SUCCESS);
  assert.deepEqual(dialogs, ['beforeunload']);
  await answer(page, 'OK');
  await page.close();
});

// Each case: the scenario, the result line, what its log shows, and the marks of the steps once
// the engine has told the end.
const RESULT_CASES = [
  {
    scenario: 'firmware 3.00, answers every frame',
    result: /^Simulated: the simulated ZR614 was updated to version 3\.01\. No instrument was changed\.$/,
    log: [/^ +\d+ ms  frame    1 try 1  276\/276 01 12 .* answer 11 accepted after \d+ ms$/m, /^ +\d+ ms  frame    307 try 1 /m, /message  ZR614 firmware updated to version 3\.01\n.*answer   OK/],
    steps: '✓✓✓✓✓',
  },
  {
    scenario: 'refuses frame 10 four times',
    result: new RegExp(`^Simulated: Update failed: Firmware update failed\\. Data send = ${bytesOfFirstFrames(9)}\\. Frames sent = 9 Check the cable, then press Download again: the ZR614 waits in its bootloader for the update\\.$`),
    log: [/ frame    10 try 4  .* answer 13 refused/, /message  Firmware update failed\.\n {22}Data send = /],
    steps: '✓✓✓✗○',
  },
  {
    scenario: 'its bootloader never gets ready',
    result: /^Simulated: Update failed: ZR614 bootloader not responding\. Check the cable, then press Download again: the ZR614 waits in its bootloader for the update\.$/,
    log: [/message  ZR614 bootloader not responding\.\n/],
    steps: '✓✓✗○○',
  },
];

// The mark before each step's name, as the page shows it and as assistive technology reads it.
async function stepMarks(page) {
  const snapshot = await page.getByRole('list', { name: 'Steps of the update' }).ariaSnapshot();
  return [...snapshot.matchAll(/- listitem: (\S+) /g)].map((match) => match[1]).join('');
}

// With the end's message box open, the page behind it shows that end: the steps, the status
// line in the message's words, no warning to keep the page open, and leaving it asks nothing.
async function expectEndBehindMessage(page, steps) {
  const message = await messageText(page);
  assert.equal(await stepMarks(page), steps);
  assert.equal(await status(page), message.replace(/\n/g, ' '));
  assert.equal(await page.getByText('Keep this page open. Do not unplug the ZR614.').isVisible(), false);
  const leaveAsks = await page.evaluate(() => {
    const leave = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(leave);
    return leave.defaultPrevented;
  });
  assert.equal(leaveAsks, false);
}

test('the result stays on the page, the steps are marked, and the log is the update\'s transcript', async (t) => {
  await session.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: session.url });
  for (const c of RESULT_CASES) {
    await t.test(c.scenario, async () => {
      const page = await demoPage(c.scenario);
      await page.getByRole('button', { name: 'Download' }).click();
      await expectEndBehindMessage(page, c.steps);
      await answer(page, 'OK');
      await expectIdle(assert, page);
      assert.match(await page.locator('#result').textContent(), c.result);
      const steps = page.getByRole('list', { name: 'Steps of the update' }).getByRole('listitem');
      assert.deepEqual(await steps.allTextContents(), ['Connect', 'Wake-up', 'Bootloader', 'Transfer', 'Done']);
      assert.equal(await stepMarks(page), c.steps);

      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Save log' }).click();
      const saved = readFileSync(await (await download).path(), 'utf8');
      await page.getByRole('button', { name: 'Copy log' }).click();
      await page.getByText('The log is on the clipboard.').waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), saved);
      assert.match(saved, new RegExp(`^pelmora-web transcript\\nprogram  Pelmora for the web 1\\.0\\nimage    firmware 3\\.01, SHA-256 ${SHA256}\\n`));
      assert.match(saved, /\nupdate on simulated ZR614\n[^]*? status   Communicating with ZR614\n.* write    2\/2 0d 0a  \|\.\.\|\n/);
      for (const expected of c.log) assert.match(saved, expected);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});

test('without Web Serial Download waits for the simulated ZR614 and the other programs are linked', async () => {
  const page = await session.newPage({ initScript: () => delete Navigator.prototype.serial });
  for (const name of ['Choose port', 'Download']) assert.equal(await page.getByRole('button', { name }).isDisabled(), true, name);
  assert.match(await page.getByRole('link', { name: 'pelmora.exe' }).getAttribute('href'), /windows-x86_64\.zip$/);
  assert.match(await page.getByRole('link', { name: 'pelmora-cli' }).getAttribute('href'), /\.deb$/);
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  await page.getByText('Simulated instrument: no ZR614 is connected.').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Download' }).isEnabled(), true);
  await page.close();
});

// The WCAG contrast of two computed colours.
function contrastInPage([foreground, background]) {
  const luminance = (color) => {
    const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [luminance(foreground), luminance(background)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

test('the focus ring stands out at 3:1 or more on a background of the page, light and dark', async (t) => {
  for (const colorScheme of ['light', 'dark']) {
    await t.test(colorScheme, async () => {
      const page = await session.newPage();
      await page.emulateMedia({ colorScheme });
      await page.keyboard.press('Tab');
      const colors = await page.evaluate(() => [getComputedStyle(document.activeElement).outlineColor, getComputedStyle(document.body).backgroundColor]);
      assert.notEqual(colors[1], 'rgba(0, 0, 0, 0)', 'the body has a background');
      const ratio = await page.evaluate(contrastInPage, colors);
      assert.ok(ratio >= 3, `${colors.join(' on ')}: ${ratio.toFixed(2)}:1`);
      await page.close();
    });
  }
});

// Every control in the viewport, 44 px tall, with text of 16 px or more; nothing wider than the screen.
async function expectFits(page, where) {
  const problems = await page.evaluate(() => {
    const found = [];
    if (document.documentElement.scrollWidth > innerWidth) found.push(`page ${document.documentElement.scrollWidth} px wide`);
    const open = document.querySelector('dialog[open]');
    for (const element of (open || document).querySelectorAll('button, select')) {
      const box = element.getBoundingClientRect();
      if (!box.width) continue;
      const name = element.textContent.trim().slice(0, 20) || element.id;
      if (box.left < 0 || box.right > innerWidth) found.push(`${name} off the screen`);
      if (box.height < 44) found.push(`${name} ${box.height} px tall`);
      if (parseFloat(getComputedStyle(element).fontSize) < 16) found.push(`${name} text ${getComputedStyle(element).fontSize}`);
    }
    if (open && open.getBoundingClientRect().right > innerWidth) found.push(`${open.id} ${open.getBoundingClientRect().width} px wide`);
    return found;
  });
  assert.deepEqual(problems, [], where);
}

const SCREEN_STATES = [
  ['the page with the simulated ZR614', async () => {}],
  ['About', async (page) => page.getByRole('button', { name: 'About' }).click()],
  ['the downgrade question', async (page) => {
    await page.getByRole('combobox', { name: 'Simulated instrument' }).selectOption({ label: 'newer firmware 3.10: asks before the downgrade' });
    await page.getByRole('button', { name: 'Download' }).click();
    await messageText(page, 15000);
  }],
  ['the failure message', async (page) => {
    await page.getByRole('combobox', { name: 'Simulated instrument' }).selectOption({ label: 'refuses frame 10 four times' });
    await page.getByRole('button', { name: 'Download' }).click();
    await messageText(page);
  }],
];

test('everything fits and stays legible at 320 and 390 px', { concurrency: true }, async (t) => {
  const cases = [320, 390].flatMap((width) => SCREEN_STATES.map(([name, reach]) => ({ width, name, reach })));
  await Promise.all(
    cases.map((c) =>
      t.test(`${c.name} at ${c.width} px`, async () => {
        const page = await demoPage();
        await page.setViewportSize({ width: c.width, height: 700 });
        await c.reach(page);
        await expectFits(page, `${c.name} at ${c.width} px`);
        await page.close();
      }),
    ),
  );
});

test('the line under the heading says what the page does and what Download does', async () => {
  const page = await session.newPage();
  const purpose =
    'This page installs firmware 3.01 into a ZR614 connected to this computer by USB. ' +
    'Download sends the firmware to the ZR614 on the chosen port, which installs it; no file is saved on this computer.';
  const top = (await page.getByRole('main').ariaSnapshot()).split('\n').slice(1, 3);
  assert.deepEqual(top, ['  - heading "Tavrin ZR614 Strain Gauge Readout Firmware Update Version 3.01" [level=1]', `  - paragraph: ${purpose}`]);
  const download = page.getByRole('button', { name: 'Download' });
  assert.equal(await download.evaluate((button) => button.ariaDescribedByElements.map((element) => element.textContent).join(' ')), purpose);
  await page.close();
});

test('while the engine loads the page says so, with the version in the heading', async () => {
  const page = await session.context.newPage();
  let release;
  const held = new Promise((resolve) => (release = resolve));
  // A page of the site that no service worker serves, so that the engine's module can be held.
  await page.route('**/pelmora.wasm', async (route) => {
    await held;
    await route.continue();
  });
  await page.goto(session.url.replace('127.0.0.1', 'localhost'));
  await page.getByRole('heading', { name: 'Tavrin ZR614 Strain Gauge Readout Firmware Update Version 3.01' }).waitFor();
  assert.equal(await page.getByRole('status').textContent(), 'Loading the update engine...');
  assert.equal(await page.getByRole('button', { name: 'Download' }).isDisabled(), true);
  release();
  await page.getByRole('status').filter({ hasText: 'Waiting to download...' }).waitFor();
  await page.close();
});

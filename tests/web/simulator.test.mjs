// simulator.test.mjs: the page against the real zr614-sim behind a pseudo-terminal, reached through
// the tests' stand-in for Web Serial: each case judged by the simulator's report and the page's
// texts, in pages side by side; and the bytes on the line against those of pelmora-cli.
import assert from 'node:assert/strict';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import {
  ARMED, DOWNGRADE_QUESTION, NOT_RESPONDING, SUCCESS, answer, bytesOfFirstFrames, expectIdle, messageText, progress,
  startSession,
} from './page_session.mjs';
import { hideBehindNewTab } from './browser.mjs';
import { installStandIn } from './serial_stand_in.mjs';
import { runUpdater, startSimulator } from './simulator.mjs';

const INTACT = 'zr614-sim: received 46524 bytes in 307 frames; image intact';
const NOTHING = 'zr614-sim: received 0 bytes in 0 frames; image incomplete';

function framesReport(frames) {
  return `zr614-sim: received ${bytesOfFirstFrames(frames)} bytes in ${frames} frames; image incomplete`;
}

let session;
let work;
before(async () => {
  session = await startSession();
  work = await mkdtemp(join(tmpdir(), 'pelmora-web-'));
});
after(async () => {
  if (session) await session.close();
  if (work) await rm(work, { recursive: true, force: true });
});

// A page whose stand-in reaches a new simulator; the port is chosen, and Download pressed.
async function startUpdate(simulatorArgs, { granted = false } = {}) {
  const simulator = await startSimulator(simulatorArgs);
  let line;
  const page = await session.newPage({ prepare: async (p) => (line = await installStandIn(p, simulator.device, { granted })) });
  if (!granted) await page.getByRole('button', { name: 'Choose port' }).click();
  await page.getByText(granted ? 'Port: USB 0483:5740 (granted on an earlier visit)' : 'Port: USB 0483:5740').waitFor();
  await page.getByRole('button', { name: 'Download' }).click();
  return { page, line, report: simulator.report };
}

async function waitForProgress(page, atLeast) {
  await page.waitForFunction((n) => document.querySelector('progress').value >= n, atLeast, { timeout: 30000 });
}

// Each case answers what the page asks and leaves the page idle; messages lists every message
// box in order with the answer to give, report is the simulator's last word.
const CASES = [
  { name: 'success from the application firmware', args: [], messages: [[SUCCESS, 'OK']], report: INTACT },
  {
    name: 'success from the bootloader, its port granted on an earlier visit',
    args: ['--start-in-bootloader'],
    granted: true,
    messages: [[SUCCESS, 'OK']],
    report: INTACT,
  },
  {
    name: 'a downgrade answered Yes',
    args: ['--version-text', '3.10'],
    messages: [[DOWNGRADE_QUESTION, 'Yes'], [SUCCESS, 'OK']],
    report: INTACT,
  },
  { name: 'a downgrade answered No', args: ['--version-text', '3.10'], messages: [[DOWNGRADE_QUESTION, 'No']], report: NOTHING },
  {
    name: 'no reply to the wake-up',
    args: ['--short-reply'],
    messages: [['ZR614 did not respond. Make sure unit is turned on', 'OK']],
    report: NOTHING,
  },
  { name: 'no ready byte', args: ['--no-ready'], messages: [['ZR614 bootloader not responding.', 'OK']], report: NOTHING },
  {
    name: 'a frame refused four times',
    args: ['--start-in-bootloader', '--refuse-frame', '10', '--refuse-times', '4'],
    messages: [[`Firmware update failed.\nData send = ${bytesOfFirstFrames(9)}. Frames sent = 9`, 'OK']],
    report: framesReport(9),
  },
  {
    name: 'an instrument gone silent fails after 8 s without an answer',
    args: ['--start-in-bootloader', '--silent-at-frame', '20'],
    async drive(page) {
      // The bar shows the bytes sent before frame 20 as frame 20 goes out; the answer's read
      // then waits 4,000 ms for the byte and 4,000 ms more (less the bar's polling, at most a frame).
      const lastPosition = Math.floor((bytesOfFirstFrames(19) * 100) / bytesOfFirstFrames(307));
      await waitForProgress(page, lastPosition);
      const sentAt = Date.now();
      assert.equal(await messageText(page), NOT_RESPONDING);
      assert.ok(Date.now() - sentAt >= 7800, `${Date.now() - sentAt} ms`);
      await answer(page, 'OK');
    },
    report: framesReport(19),
  },
  {
    name: 'an unplug mid-transfer ends the update at once',
    args: ['--start-in-bootloader', '--hang-up-at-frame', '100'],
    async drive(page) {
      await page.getByText('Port: USB 0483:5740 (unplugged)').waitFor({ timeout: 30000 });
      const unpluggedAt = Date.now();
      assert.equal(await messageText(page), NOT_RESPONDING);
      // The read fails when the device goes: the 8 s after which silence fails never pass.
      assert.ok(Date.now() - unpluggedAt < 8000, `${Date.now() - unpluggedAt} ms`);
      await answer(page, 'OK');
    },
    report: framesReport(99),
  },
];

test('updates of zr614-sim through the page, each in a page of its own', { concurrency: true }, async (t) => {
  await Promise.all(
    CASES.map((c) =>
      t.test(c.name, async () => {
        const { page, report, line } = await startUpdate(c.args, c);
        if (c.drive) {
          await c.drive(page);
        } else {
          for (const [text, button] of c.messages) {
            assert.equal(await messageText(page), text);
            await answer(page, button);
          }
        }
        await expectIdle(assert, page);
        assert.equal(await report, c.report);
        // The port is opened once and released at the end, whatever the end.
        assert.deepEqual(line, { opens: 1, closes: 1 });
        assert.deepEqual(await page.evaluate(() => window.__standInSettings), {
          baudRate: 921600, dataBits: 8, parity: 'none', stopBits: 1, flowControl: 'none', bufferSize: 4096,
        });
        assert.deepEqual(page.errors, []);
        await page.close();
      }),
    ),
  );
});

// Updates whose tab the user leaves once the transfer runs: the page's waits and the port's
// bytes keep their pace, and an unplug ends the update at once, behind another tab too.
const HIDDEN_CASES = [
  { name: 'a whole update', args: ['--start-in-bootloader'], message: SUCCESS, report: INTACT },
  { name: 'an unplug at frame 100', args: ['--start-in-bootloader', '--hang-up-at-frame', '100'], message: NOT_RESPONDING, report: framesReport(99) },
];

test('updates of zr614-sim in a tab hidden during the transfer', { concurrency: true }, async (t) => {
  await Promise.all(
    HIDDEN_CASES.map((c) =>
      t.test(c.name, async () => {
        const { page, report } = await startUpdate(c.args);
        await waitForProgress(page, 5);
        const front = await hideBehindNewTab(page);
        // Polled slowly, as the hidden page's own timers allow; the update does not wait on it.
        await page.waitForFunction(() => document.getElementById('message').open, null, { polling: 1000, timeout: 60000 });
        assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
        await front.close();
        assert.equal(await messageText(page), c.message);
        await answer(page, 'OK');
        await expectIdle(assert, page);
        assert.equal(await report, c.report);
        await page.close();
      }),
    ),
  );
});

test('closing the page during the transfer asks first; staying lets it go on, leaving abandons it', async () => {
  const { page, report } = await startUpdate(['--start-in-bootloader']);
  await page.getByRole('status').filter({ hasText: ARMED }).waitFor();
  await waitForProgress(page, 10);
  const dialogs = [];
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.type());
    // The first time the user stays on the page, the second time leaves it.
    if (dialogs.length === 1) dialog.dismiss();
    else dialog.accept();
  });
  await page.close({ runBeforeUnload: true });
  await page.waitForFunction(() => true);
  const before = await progress(page);
  await waitForProgress(page, before + 10);
  await page.close({ runBeforeUnload: true });
  await page.waitForEvent('close');
  assert.deepEqual(dialogs, ['beforeunload', 'beforeunload']);
  assert.match(await report, /; image incomplete$/);
});

// The lines of a transcript of one kind, without their times.
function eventsOfKind(transcript, kind) {
  return transcript
    .split('\n')
    .filter((line) => line.slice(13, 21).trim() === kind)
    .map((line) => line.slice(22).replace(/ after \d+ ms$/, ''));
}

test('the bytes on the line are those that pelmora-cli sends, byte for byte, and the logs agree', async () => {
  const pagePrefix = join(work, 'page');
  const cliPrefix = join(work, 'cli');
  const cliTrace = join(work, 'cli-trace.txt');
  const { page, report } = await startUpdate(['--record', pagePrefix]);
  const cliSimulator = await startSimulator(['--record', cliPrefix]);
  let pageLog;
  const [cliStatus] = await Promise.all([
    runUpdater(cliSimulator.device, ['--yes', '--quiet', '--trace', cliTrace]),
    (async () => {
      assert.equal(await messageText(page), SUCCESS);
      await answer(page, 'OK');
      assert.equal(await page.getByText('Updated: the ZR614 runs firmware version 3.01.').isVisible(), true);
      const download = page.waitForEvent('download');
      await page.getByRole('button', { name: 'Save log' }).click();
      pageLog = await readFile(await (await download).path(), 'utf8');
      await page.close();
    })(),
  ]);
  assert.equal(cliStatus, 0);
  assert.equal(await report, INTACT);
  assert.equal(await cliSimulator.report, INTACT);
  const fromPage = await readFile(`${pagePrefix}.in`);
  const fromCli = await readFile(`${cliPrefix}.in`);
  assert.ok(fromPage.length > bytesOfFirstFrames(307));
  assert.ok(fromPage.equals(fromCli), `page sent ${fromPage.length} bytes, pelmora-cli ${fromCli.length}`);
  // The page's log is pelmora-cli's transcript: the same header lines, the same frames, texts
  // and answers, times aside.
  const cliLog = await readFile(cliTrace, 'utf8');
  assert.equal(pageLog.split('\n')[2], cliLog.split('\n')[2]);
  for (const kind of ['frame', 'status', 'message']) assert.deepEqual(eventsOfKind(pageLog, kind), eventsOfKind(cliLog, kind), kind);
  assert.equal(eventsOfKind(pageLog, 'frame').length, 307);
});

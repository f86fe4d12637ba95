// bench.mjs: the page's figures in headless Chromium (make bench, not a test): the transfer time
// against zr614-sim over its floor of 307 frames at one per 10 ms tick (and with the page's own
// simulated ZR614), the bytes the page loads, and the time from navigation to an enabled
// "Choose port" button. The tick as the line sees it: how far apart the frames start, in a
// visible tab and in a hidden one, and the transfer against a minimal 10 ms sender's on the same
// route (minimal_sender.mjs), each from the first frame's start to the last answer.
//
// The transfer runs from the first tick, 600 ms after "Downloading new firmware..." (100 ms before
// arming and 500 ms after it in the application branch), to the success message, both stamped in
// the page as they show. Usage: node bench.mjs [RUNS]
import { installStandIn } from './serial_stand_in.mjs';
import { SUCCESS, answer, carriedFrames, messageText, startSession } from './page_session.mjs';
import { startSimulator } from './simulator.mjs';
import { HIDDEN_AFTER_MS, timeDemoUpdate } from './hidden_tab.mjs';
import { describeSpacing, frameStarts, spacing, stampWritesInPage } from './frame_starts.mjs';
import { timeMinimalSender } from './minimal_sender.mjs';

const runs = Number(process.argv[2] || 3);
const FRAMES = 307;
const TICK_MS = 10;
const ARMED_TO_FIRST_TICK_MS = 600;
const floorMs = FRAMES * TICK_MS;
const FRAME_LENGTHS = carriedFrames().map((frame) => frame.length);

// Stamps, in the page's own clock, when the status line says armed and when a message box opens,
// and when Choose port is first enabled.
function stampInPage() {
  window.__stamps = {};
  new MutationObserver(() => {
    const stamps = window.__stamps;
    const now = performance.now();
    const choose = document.getElementById('choose-port');
    if (choose && !choose.disabled && stamps.chooseEnabled === undefined) stamps.chooseEnabled = now;
    const status = document.getElementById('status');
    if (status && status.textContent === 'Downloading new firmware...' && stamps.armed === undefined) stamps.armed = now;
    const box = document.getElementById('message');
    if (box && box.open && stamps.message === undefined) stamps.message = now;
  }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
}

// Presses Download on a page whose port is chosen and whose writes are stamped, answers the
// success message, and resolves to { transfer, fromFirstFrame, starts }: the transfer's time from
// its first tick and from its first frame's start, and the frames' starts.
async function timeTransfer(page, run) {
  await page.getByRole('button', { name: 'Download' }).click();
  if ((await messageText(page)) !== SUCCESS) throw new Error(`run ${run}: the update failed`);
  const stamps = await page.evaluate(() => window.__stamps);
  const starts = frameStarts(await page.evaluate(() => window.__writes), FRAME_LENGTHS);
  await answer(page, 'OK');
  await page.close();
  return { transfer: stamps.message - stamps.armed - ARMED_TO_FIRST_TICK_MS, fromFirstFrame: stamps.message - starts[0], starts };
}

const stampWrites = (page) => page.addInitScript(stampWritesInPage);
const medianOf = (figures, key) => median(figures.map((figure) => figure[key]));

const transfers = [];
const demoTransfers = [];
const ready = [];
const hiddenRatios = [];
const sinceFirstFrame = [];
const yardsticks = [];
const spacings = { 'zr614-sim': [], 'the simulated ZR614': [], 'a hidden tab': [], 'the minimal sender': [] };
let pageBytes = 0;
let cachedBytes = 0;
for (let run = 1; run <= runs; ++run) {
  // The page's clock fine enough for the spacing of the frames.
  const session = await startSession({ isolated: true });
  try {
    // A first visit: what the page itself loads (its resource timing, uncompressed), and what
    // the service worker caches for offline use, the demonstration's module included.
    const first = await session.newPage({ initScript: stampInPage });
    if (!(await first.evaluate(() => crossOriginIsolated))) throw new Error('the page is not cross-origin isolated');
    ready.push(await first.evaluate(() => window.__stamps.chooseEnabled));
    pageBytes = await first.evaluate(() =>
      performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
        .filter((entry) => !entry.name.endsWith('/sw.js'))
        .reduce((sum, entry) => sum + entry.decodedBodySize, 0),
    );
    await first.evaluate(() => navigator.serviceWorker.ready);
    cachedBytes = await first.evaluate(async () => {
      let sum = 0;
      for (const name of await caches.keys())
        for (const response of await (await caches.open(name)).matchAll()) sum += (await response.arrayBuffer()).byteLength;
      return sum;
    });
    await first.close();

    const simulator = await startSimulator([]);
    const page = await session.newPage({
      prepare: async (p) => {
        await installStandIn(p, simulator.device);
        await stampWrites(p);
      },
      initScript: stampInPage,
    });
    await page.getByRole('button', { name: 'Choose port' }).click();
    const timed = await timeTransfer(page, run);
    if (!(await simulator.report).endsWith('image intact')) throw new Error(`run ${run}: the image is not intact`);
    const transfer = timed.transfer;
    transfers.push(transfer);
    sinceFirstFrame.push(timed.fromFirstFrame);
    spacings['zr614-sim'].push(spacing(timed.starts));

    // The yardstick on the same route.
    const bootloader = await startSimulator(['--start-in-bootloader']);
    const senderPage = await session.newPage({ prepare: (p) => installStandIn(p, bootloader.device) });
    const yardstick = await timeMinimalSender(senderPage, TICK_MS);
    await senderPage.close();
    if (!(await bootloader.report).endsWith('image intact')) throw new Error(`run ${run}: the minimal sender's image is not intact`);
    yardsticks.push(yardstick.ms);
    spacings['the minimal sender'].push(spacing(yardstick.starts));

    // The same update to the page's own simulated ZR614: the page and the engine without the
    // way out of the browser and back.
    const demo = await session.newPage({ initScript: stampInPage, prepare: stampWrites });
    await demo.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
    const demoTimed = await timeTransfer(demo, run);
    const demoTransfer = demoTimed.transfer;
    demoTransfers.push(demoTransfer);
    spacings['the simulated ZR614'].push(spacing(demoTimed.starts));

    const visible = await timeDemoUpdate(session, { hidden: false });
    const hidden = await timeDemoUpdate(session, { hidden: true, prepare: stampWrites });
    if (visible.text !== SUCCESS || hidden.text !== SUCCESS) throw new Error(`run ${run}: the hidden or the visible update failed`);
    hiddenRatios.push(hidden.ms / visible.ms);
    spacings['a hidden tab'].push(spacing(frameStarts(hidden.writes, FRAME_LENGTHS).filter((at) => at >= hidden.hiddenFrom)));
    console.log(
      `web run ${run}: transfer ${transfer.toFixed(0)} ms, ratio ${(transfer / floorMs).toFixed(3)}; ` +
        `with the simulated ZR614 in the page ${demoTransfer.toFixed(0)} ms, ratio ${(demoTransfer / floorMs).toFixed(3)}; ` +
        `Choose port enabled ${ready.at(-1).toFixed(0)} ms after navigation; ` +
        `update hidden from ${HIDDEN_AFTER_MS} ms on ${hidden.ms.toFixed(0)} ms, visible ${visible.ms.toFixed(0)} ms; ` +
        `from the first frame's start ${timed.fromFirstFrame.toFixed(0)} ms against the minimal sender's ${yardstick.ms.toFixed(0)} ms`,
    );
    for (const [route, figures] of Object.entries(spacings)) console.log(`web run ${run}: with ${route}, ${describeSpacing(figures.at(-1))}`);
  } finally {
    await session.close();
  }
}
console.log(
  `web page, median of ${runs} runs: transfer ratio ${(median(transfers) / floorMs).toFixed(3)} against zr614-sim ` +
    `(floor ${floorMs} ms; target: at most 1.05), ${(median(demoTransfers) / floorMs).toFixed(3)} with the simulated ZR614 in the page`,
);
console.log(
  `web page, median of ${runs} runs: from the first frame's start to the last answer ${median(sinceFirstFrame).toFixed(0)} ms, ` +
    `${(median(sinceFirstFrame) / median(yardsticks)).toFixed(3)} x the minimal sender's ${median(yardsticks).toFixed(0)} ms on the same route (target: at most 1.01)`,
);
for (const [route, figures] of Object.entries(spacings))
  console.log(
    `web page, median of ${runs} runs, with ${route}: ` +
      describeSpacing({ median: medianOf(figures, 'median'), mean: medianOf(figures, 'mean'), p90: medianOf(figures, 'p90'), max: medianOf(figures, 'max') }) +
      ' (target: within 0.05 ms of 10)',
  );
console.log(`web page: loads ${pageBytes} bytes (target: at most ${300 * 1024}); its offline cache holds ${cachedBytes} bytes, the simulated ZR614 included`);
console.log(`web page: an update in a tab hidden from ${HIDDEN_AFTER_MS} ms on takes ${median(hiddenRatios).toFixed(3)} times as long as in a visible one (median; target: at most 1.10)`);
console.log(`web page: Choose port enabled ${median(ready).toFixed(0)} ms after navigation on localhost (median)`);

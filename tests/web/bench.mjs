// bench.mjs: the page's figures in headless Chromium (make bench, not a test): the transfer time
// against zr614-sim over its floor of 307 frames at one per 10 ms tick (and with the page's own
// simulated ZR614), the bytes the page loads, and the time from navigation to an enabled
// "Choose port" button.
//
// The transfer runs from the first tick, 600 ms after "Downloading new firmware..." (100 ms before
// arming and 500 ms after it in the application branch), to the success message, both stamped in
// the page as they show. Usage: node bench.mjs [RUNS]
import { installStandIn } from './serial_stand_in.mjs';
import { SUCCESS, answer, messageText, startSession } from './page_session.mjs';
import { startSimulator } from './simulator.mjs';
import { HIDDEN_AFTER_MS, timeDemoUpdate } from './hidden_tab.mjs';

const runs = Number(process.argv[2] || 3);
const FRAMES = 307;
const TICK_MS = 10;
const ARMED_TO_FIRST_TICK_MS = 600;
const floorMs = FRAMES * TICK_MS;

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

// Presses Download on a page whose port is chosen, answers the success message, and returns the
// transfer's time.
async function timeTransfer(page, run) {
  await page.getByRole('button', { name: 'Download' }).click();
  if ((await messageText(page)) !== SUCCESS) throw new Error(`run ${run}: the update failed`);
  const stamps = await page.evaluate(() => window.__stamps);
  await answer(page, 'OK');
  await page.close();
  return stamps.message - stamps.armed - ARMED_TO_FIRST_TICK_MS;
}

const transfers = [];
const demoTransfers = [];
const ready = [];
const hiddenRatios = [];
let pageBytes = 0;
let cachedBytes = 0;
for (let run = 1; run <= runs; ++run) {
  const session = await startSession();
  try {
    // A first visit: what the page itself loads (its resource timing, uncompressed), and what
    // the service worker caches for offline use, the demonstration's module included.
    const first = await session.newPage({ initScript: stampInPage });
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
      prepare: (p) => installStandIn(p, simulator.device),
      initScript: stampInPage,
    });
    await page.getByRole('button', { name: 'Choose port' }).click();
    const transfer = await timeTransfer(page, run);
    if (!(await simulator.report).endsWith('image intact')) throw new Error(`run ${run}: the image is not intact`);
    transfers.push(transfer);

    // The same update to the page's own simulated ZR614: the page and the engine without the
    // way out of the browser and back.
    const demo = await session.newPage({ initScript: stampInPage });
    await demo.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
    const demoTransfer = await timeTransfer(demo, run);
    demoTransfers.push(demoTransfer);

    const visible = await timeDemoUpdate(session, { hidden: false });
    const hidden = await timeDemoUpdate(session, { hidden: true });
    if (visible.text !== SUCCESS || hidden.text !== SUCCESS) throw new Error(`run ${run}: the hidden or the visible update failed`);
    hiddenRatios.push(hidden.ms / visible.ms);
    console.log(
      `web run ${run}: transfer ${transfer.toFixed(0)} ms, ratio ${(transfer / floorMs).toFixed(3)}; ` +
        `with the simulated ZR614 in the page ${demoTransfer.toFixed(0)} ms, ratio ${(demoTransfer / floorMs).toFixed(3)}; ` +
        `Choose port enabled ${ready.at(-1).toFixed(0)} ms after navigation; ` +
        `update hidden from ${HIDDEN_AFTER_MS} ms on ${hidden.ms.toFixed(0)} ms, visible ${visible.ms.toFixed(0)} ms`,
    );
  } finally {
    await session.close();
  }
}
console.log(
  `web page, median of ${runs} runs: transfer ratio ${(median(transfers) / floorMs).toFixed(3)} against zr614-sim ` +
    `(floor ${floorMs} ms; target: at most 1.05), ${(median(demoTransfers) / floorMs).toFixed(3)} with the simulated ZR614 in the page`,
);
console.log(`web page: loads ${pageBytes} bytes (target: at most ${300 * 1024}); its offline cache holds ${cachedBytes} bytes, the simulated ZR614 included`);
console.log(`web page: an update in a tab hidden from ${HIDDEN_AFTER_MS} ms on takes ${median(hiddenRatios).toFixed(3)} times as long as in a visible one (median; target: at most 1.10)`);
console.log(`web page: Choose port enabled ${median(ready).toFixed(0)} ms after navigation on localhost (median)`);

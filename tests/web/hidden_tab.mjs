// hidden_tab.mjs: a demonstration update in a visible tab, and the same in a tab hidden behind
// another from 4.5 s after the press of Download on, as a user who looks elsewhere while the
// instrument sits in its bootloader. Shared by the tests and the benchmark.
import { hideBehindNewTab } from './browser.mjs';
import { SUCCESS, answer, messageText } from './page_session.mjs';

export const HIDDEN_AFTER_MS = 4500;
// Long enough for an update slowed to the page's own timers in a hidden tab to show as a failure
// rather than hang the run.
const HIDDEN_UPDATE_LIMIT_MS = 90000;

// Stamps, in the page's clock, the press of Download and the opening of the end message; counts
// the wake-ups of a 10 ms timer of the page itself, which the browser slows in a hidden tab.
function stampInPage() {
  window.__stamps = { wakeUps: 0 };
  const wake = () => {
    ++window.__stamps.wakeUps;
    setTimeout(wake, 10);
  };
  wake();
  document.addEventListener('click', (event) => {
    if (event.target.id === 'download') window.__stamps.pressed = performance.now();
  }, true);
  new MutationObserver(() => {
    const box = document.getElementById('message');
    if (box && box.open && window.__stamps.message === undefined) window.__stamps.message = performance.now();
  }).observe(document, { subtree: true, attributes: true });
}

// Resolves to { ms, text, hiddenWakeUpsPerSecond, hiddenFrom, writes }: the time from the press to
// the end message, its text, when hidden how often the page's own timer woke while the tab was
// hidden and from when (the page's clock), and the writes that prepare(page), run before the page
// loads, may have stamped.
export async function timeDemoUpdate(session, { hidden, prepare }) {
  const page = await session.newPage({ initScript: stampInPage, prepare });
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  await page.getByRole('button', { name: 'Download' }).click();
  let hiddenWakeUpsPerSecond = null;
  let hiddenFrom = null;
  if (hidden) {
    await page.waitForFunction((ms) => performance.now() - window.__stamps.pressed >= ms, HIDDEN_AFTER_MS, { polling: 50 });
    const front = await hideBehindNewTab(page);
    const before = await page.evaluate(() => ({ at: performance.now(), wakeUps: window.__stamps.wakeUps }));
    // The page's own polling is slowed as well; the stamps are taken in the page all the same.
    await page.waitForFunction(() => window.__stamps.message !== undefined, null, { polling: 100, timeout: HIDDEN_UPDATE_LIMIT_MS });
    const after = await page.evaluate(() => ({ at: window.__stamps.message, wakeUps: window.__stamps.wakeUps, visibility: document.visibilityState }));
    if (after.visibility !== 'hidden') throw new Error('the tab was shown before the update ended');
    hiddenWakeUpsPerSecond = ((after.wakeUps - before.wakeUps) * 1000) / (after.at - before.at);
    hiddenFrom = before.at;
    await front.close();
    await page.bringToFront();
  }
  const text = await messageText(page);
  const stamps = await page.evaluate(() => window.__stamps);
  if (text === SUCCESS) await answer(page, 'OK');
  const writes = await page.evaluate(() => window.__writes);
  await page.close();
  return { ms: stamps.message - stamps.pressed, text, hiddenWakeUpsPerSecond, hiddenFrom, writes };
}

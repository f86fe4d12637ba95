// tick_timer.test.mjs: when the page's 10 ms timer sends its ticks, on a virtual clock in the page:
// late wake-ups do not add up, a late tick stands for the periods before it, and a tick that took
// longer is followed at once by one tick only, the next on the grid again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startSession } from './page_session.mjs';

let session;
before(async () => (session = await startSession()));
after(async () => session && session.close());

// Run in the page: the ticks' start times on a clock that starts at 0, where each wait wakes
// late[k] ms after its due time (or at once when that has passed) and tick k takes takes[k] ms.
async function tickStarts({ late, takes }) {
  const { runTicks } = await import('./tick_timer.js');
  let clock = 0;
  const starts = [];
  const enough = new Error('enough ticks');
  const waitUntil = async (due) => {
    clock = clock < due ? due + late[starts.length] : clock;
  };
  const tick = async () => {
    starts.push(clock);
    clock += takes[starts.length - 1];
    if (starts.length === takes.length) throw enough;
  };
  await runTicks(() => clock, waitUntil, tick).catch((error) => {
    if (error !== enough) throw error;
  });
  return starts;
}

const CASES = [
  { name: 'every wake-up 0.3 ms late', late: [0, 0.3, 0.3, 0.3, 0.3, 0.3], takes: [2, 2, 2, 2, 2, 2], starts: [0, 10.3, 20.3, 30.3, 40.3, 50.3] },
  { name: 'one wake-up 18 ms late', late: [0, 0, 18, 0, 0], takes: [2, 2, 2, 2, 2], starts: [0, 10, 38, 40, 50] },
  { name: 'a tick that takes 15 ms', late: [0, 0, 0, 0, 0], takes: [2, 15, 2, 2, 2], starts: [0, 10, 25, 30, 40] },
  { name: 'a tick that takes 25 ms', late: [0, 0, 0, 0, 0], takes: [2, 25, 2, 2, 2], starts: [0, 10, 35, 40, 50] },
];

test('the ticks keep to a 10 ms grid', async (t) => {
  const page = await session.newPage();
  for (const c of CASES) {
    await t.test(c.name, async () => {
      const starts = await page.evaluate(tickStarts, c);
      assert.deepEqual(starts.map((at) => Math.round(at * 1000) / 1000), c.starts);
    });
  }
  await page.close();
});

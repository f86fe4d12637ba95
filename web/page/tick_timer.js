// tick_timer.js: the page's 10 ms timer, which sends the engine its ticks: one frame of a
// transfer goes out on each.
export const TICK_MS = 10;

// Calls tick() for ever, tick k due at the first one's time + k x 10 ms on the clock now(), so
// that no wake-up's lateness carries over to the ticks after it. waitUntil(due) resolves at due or
// later. As a periodic timer's coalesced messages do, a tick that starts late stands for every
// period that passed before its start, and the next is due at the first period after it: when
// that has passed too (the tick took longer), the next goes at once, one tick only. Missed periods
// are not made up, and a tick never starts before the last one has ended, with its frame's answer.
export async function runTicks(now, waitUntil, tick) {
  let due = now();
  for (;;) {
    await waitUntil(due);
    const start = now();
    await tick();
    due += (Math.floor((start - due) / TICK_MS) + 1) * TICK_MS;
  }
}

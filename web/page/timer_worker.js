// timer_worker.js: the page's timers, kept in a dedicated worker. A browser stretches the timers of
// a hidden tab (to one wake-up a second, later one a minute) but not those of its workers.
// The page posts { id, ms } to start a timer and { id } alone to cancel it; the worker posts the
// id back when the time has passed.
const timers = new Map();

self.onmessage = ({ data: { id, ms } }) => {
  if (ms === undefined) {
    clearTimeout(timers.get(id));
    timers.delete(id);
    return;
  }
  timers.set(
    id,
    setTimeout(() => {
      timers.delete(id);
      self.postMessage(id);
    }, ms),
  );
};

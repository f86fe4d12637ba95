// worker_timeout.js: a timer that goes on at its pace in a hidden tab: the time is kept by a
// dedicated worker (timer_worker.js), and only its message, which the browser does not hold back,
// wakes the page. Every wait of the engine and of the simulated ZR614 goes through it, so that an
// update goes on while the user looks at another tab.
//
// Returns a function like the engine's own preciseTimeout: (callback, ms) waits at least ms, and
// returns a function that cancels the timer.
export function createWorkerTimeout() {
  const worker = new Worker(new URL('./timer_worker.js', import.meta.url));
  const callbacks = new Map();
  let nextId = 1;
  worker.onmessage = ({ data: id }) => {
    const callback = callbacks.get(id);
    if (!callback) return;
    callbacks.delete(id);
    callback();
  };
  return (callback, ms) => {
    const id = nextId++;
    callbacks.set(id, callback);
    worker.postMessage({ id, ms });
    return () => {
      if (callbacks.delete(id)) worker.postMessage({ id });
    };
  };
}

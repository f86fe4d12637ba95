// virtual_lines.js: a virtual clock and a scripted serial line in place of the page's, for the
// tests of the web build's Windows calls under node. It takes the place of serial_lines.js,
// which the module also holds, before the program starts.
//
// The clock stands still while the code runs and moves only when it waits: a pause moves it by
// the pause, a wait for bytes to the next scripted byte or the wait's end, whichever comes first.
// The line's script is a list of events in time order: bytes that arrive, or the device going away.
Module.virtual = (() => {
  let nowMs = 0;
  process.hrtime = () => [Math.floor(nowMs / 1000), Math.round((nowMs % 1000) * 1e6)];

  let script = [];
  let queue = [];
  let failed = false;
  let writes = [];
  let writesStall = false;

  function arrive() {
    while (script.length && script[0].at <= nowMs) {
      const event = script.shift();
      if (event.fails) failed = true;
      else queue.push(...event.bytes);
    }
  }

  const preciseTimeout = (callback, ms) => {
    nowMs += ms;
    setImmediate(callback);
    return () => {};
  };

  const serialLines = {
    async open(name) {
      return name === 'VIRTUAL' ? 1 : -2;
    },
    close() {},
    take(number, into, n) {
      arrive();
      if (!queue.length && failed) return -1;
      const bytes = queue.splice(0, n);
      HEAPU8.set(bytes, into);
      return bytes.length;
    },
    async waitForBytes(number, ms) {
      arrive();
      if (queue.length || failed) return;
      const next = script.length ? script[0].at : Infinity;
      const end = ms < 0 ? next : Math.min(next, nowMs + ms);
      if (end === Infinity) throw new Error('a read would wait for ever');
      nowMs = end;
    },
    async write(number, from, n, limitMs) {
      arrive();
      if (failed) return -1;
      if (writesStall) {
        nowMs += limitMs;
        return 0;
      }
      writes.push(...HEAPU8.subarray(from, from + n));
      return n;
    },
    lastErrorText() {
      return '';
    },
  };

  (Module.preRun = Module.preRun || []).push(() => Object.assign(Module, { preciseTimeout, serialLines }));

  return {
    // Empties the line and sets the clock to atMs; events: [[at, text]] for bytes, [at, null] for
    // the loss, at in milliseconds from atMs.
    reset(atMs, events, stall) {
      nowMs = atMs;
      script = events.map(([after, text]) => {
        const at = atMs + after;
        return text === null ? { at, fails: true } : { at, bytes: Array.from(text, (c) => c.charCodeAt(0)) };
      });
      queue = [];
      failed = false;
      writes = [];
      writesStall = stall;
    },
    now: () => nowMs,
    written: () => writes.length,
  };
})();

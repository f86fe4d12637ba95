// frame_starts.mjs: the page's tick as the line sees it, for the benchmark: every write to the port
// stamped in the page, the frames picked out of them, and the spacing of their starts.

// Run in the page before its scripts: stamps each write to a Web Serial port (the browser's, the
// tests' stand-in or the simulated ZR614's) with the page's clock and its length.
export function stampWritesInPage() {
  window.__writes = [];
  const write = WritableStreamDefaultWriter.prototype.write;
  WritableStreamDefaultWriter.prototype.write = function (chunk) {
    window.__writes.push([performance.now(), chunk.length]);
    return write.call(this, chunk);
  };
}

// A frame (20 bytes or more) goes out in 4-byte writes one after the other within its tick, the
// next a tick later; the dialogue writes each of its bytes by itself.
const SAME_FRAME_MS = 2;
const FRAME_PIECE_BYTES = 4;

// The start times of the frames among writes ([time, bytes] in order).
export function frameStarts(writes) {
  const starts = [];
  let last = -Infinity;
  for (const [at, bytes] of writes) {
    if (at - last > SAME_FRAME_MS && bytes === FRAME_PIECE_BYTES) starts.push(at);
    last = at;
  }
  return starts;
}

// { median, mean, p90, max } of the spacing of starts, in ms. The median shows a drift of a few
// hundredths on the clock of a cross-origin isolated page (5 us steps; 100 us otherwise, too
// coarse); the mean, the whole over the gaps, holds the periods that late ticks dropped as well.
export function spacing(starts) {
  const gaps = starts.slice(1).map((at, k) => at - starts[k]).sort((a, b) => a - b);
  const at = (fraction) => gaps[Math.min(gaps.length - 1, Math.floor(fraction * gaps.length))];
  return { median: at(0.5), mean: (starts.at(-1) - starts[0]) / gaps.length, p90: at(0.9), max: gaps.at(-1) };
}

export function describeSpacing({ median, mean, p90, max }) {
  return `frames start ${median.toFixed(3)} ms apart (median; mean ${mean.toFixed(3)}, p90 ${p90.toFixed(3)}, max ${max.toFixed(2)})`;
}

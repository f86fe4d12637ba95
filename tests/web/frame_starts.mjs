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

// The start times of the frames among writes ([time, bytes] in order) of an update that sent
// frames (their lengths in order) once each: the transfer's writes are the last, and a frame
// starts with the write after the one that ended the frame before.
export function frameStarts(writes, frameLengths) {
  let left = frameLengths.reduce((sum, length) => sum + length, 0);
  let first = writes.length;
  while (left > 0) left -= writes[--first][1];
  const starts = [];
  let frame = 0;
  let frameEnd = 0;
  let sent = 0;
  for (const [at, bytes] of writes.slice(first)) {
    if (sent === frameEnd) {
      starts.push(at);
      frameEnd += frameLengths[frame++];
    }
    sent += bytes;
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

// minimal_sender.mjs: the benchmark's yardstick for the page's tick: a minimal sender written from
// the protocol alone, run in a page of the same browser over the same stand-in port to zr614-sim
// in its bootloader: the wake-up, the handshake, the ready byte, then each frame whole at
// start + k x 10 ms and its answer. What it takes is what the route allows a 10 ms sender.
import { carriedFrames } from './page_session.mjs';

// Run in the page: resolves to { ms, starts }: from the first frame's start to the last answer,
// and the start of each frame.
async function sendInPage({ frames, tickMs }) {
  const port = await navigator.serial.requestPort();
  await port.open({ baudRate: 921600 });
  const reader = port.readable.getReader();
  const writer = port.writable.getWriter();
  let pending = [];
  const readByte = async () => {
    while (!pending.length) pending = [...(await reader.read()).value];
    return pending.shift();
  };
  const hops = new MessageChannel();
  const waitUntil = (due) =>
    new Promise((resolve) => {
      const check = () => {
        const left = due - performance.now();
        if (left <= 0) resolve();
        else if (left > 1) setTimeout(check, Math.floor(left) - 1);
        else {
          hops.port1.onmessage = check;
          hops.port2.postMessage(null);
        }
      };
      check();
    });
  await writer.write(new Uint8Array([0x0d, 0x0a]));
  while ((await readByte()) !== 0x0d);
  await writer.write(new Uint8Array([0x42]));
  while ((await readByte()) !== 0x42);
  const starts = [];
  const first = performance.now() + tickMs;
  for (let k = 0; k < frames.length; ++k) {
    await waitUntil(first + k * tickMs);
    starts.push(performance.now());
    await writer.write(new Uint8Array(frames[k]));
    const answer = await readByte();
    if (answer !== 0x11) throw new Error(`frame ${k + 1} answered ${answer}`);
  }
  const ms = performance.now() - first;
  reader.releaseLock();
  writer.releaseLock();
  await port.close();
  return { ms, starts };
}

// Resolves to { ms, starts } of the minimal sender in page, whose port reaches zr614-sim in its bootloader.
export async function timeMinimalSender(page, tickMs) {
  return page.evaluate(sendInPage, { frames: carriedFrames().map((frame) => [...frame]), tickMs });
}

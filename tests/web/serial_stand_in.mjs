// serial_stand_in.mjs: the tests' stand-in for Web Serial: navigator.serial in the page, put there
// before the page's own scripts run, offering one port whose bytes go through pty_bridge.py to a
// serial device (the simulator's pseudo-terminal). The page's code cannot tell it from the
// browser's own: open, readable, writable, close, getInfo, and the disconnect event when the
// device goes away.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const BRIDGE = join(dirname(fileURLToPath(import.meta.url)), 'pty_bridge.py');
const HANG_UP = 3;

// The page's half, run in the page before its scripts.
function installInPage({ granted }) {
  const toBase64 = (bytes) => btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
  const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const lostError = () => new DOMException('The device has been lost.', 'NetworkError');
  // Writes that come one after the other (a frame goes out in 4-byte writes) leave the page
  // together, on the next task, in one call to the test's side.
  const flushes = new MessageChannel();
  let unsent = [];
  flushes.port1.onmessage = () => {
    window.__standInWrite(toBase64(unsent.flatMap((chunk) => Array.from(chunk))));
    unsent = [];
  };
  const send = (chunk) => {
    if (!unsent.length) flushes.port2.postMessage(null);
    unsent.push(chunk.slice());
  };

  class StandInPort extends EventTarget {
    constructor() {
      super();
      this.readable = null;
      this.writable = null;
    }

    getInfo() {
      return { usbVendorId: 0x0483, usbProductId: 0x5740 };
    }

    async open(settings) {
      if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError');
      window.__standInSettings = settings;
      const answer = await window.__standInOpen();
      if (answer !== 'open') throw new DOMException(`Failed to open serial port: ${answer}`, 'NetworkError');
      let lost = false;
      let controller;
      this.readable = new ReadableStream({ start: (c) => (controller = c) });
      this.writable = new WritableStream({
        write: (chunk) => {
          if (lost) throw lostError();
          send(chunk);
        },
      });
      window.__standInReceive = (text) => {
        try {
          controller.enqueue(fromBase64(text));
        } catch (error) {}
      };
      window.__standInLost = () => {
        lost = true;
        try {
          controller.error(lostError());
        } catch (error) {}
        this.dispatchEvent(new Event('disconnect'));
      };
    }

    async close() {
      if (!this.readable) throw new DOMException('The port is already closed.', 'InvalidStateError');
      this.readable = null;
      this.writable = null;
      await window.__standInClose();
    }
  }

  const port = new StandInPort();
  const serial = new EventTarget();
  serial.requestPort = async () => port;
  serial.getPorts = async () => (granted ? [port] : []);
  Object.defineProperty(Navigator.prototype, 'serial', { get: () => serial, configurable: true });
}

// Puts the stand-in for device into page, before the page loads; granted: the port counts as
// granted on an earlier visit. Resolves to { opens }, the number of opens so far.
export async function installStandIn(page, device, { granted = false } = {}) {
  let bridge = null;
  let delivery = Promise.resolve();
  const state = { opens: 0 };
  // Bytes and the hang-up reach the page in the order they came from the device.
  const toPage = (fn, arg) => {
    delivery = delivery.then(() => page.evaluate(fn, arg)).catch(() => {});
  };
  const closeBridge = async () => {
    if (!bridge) return;
    const closing = bridge;
    bridge = null;
    closing.stdin.end();
    if (closing.exitCode === null) await once(closing, 'exit');
  };

  await page.exposeBinding('__standInOpen', async () => {
    if (bridge) return 'the port is open already';
    const child = spawn('python3', [BRIDGE, device], { stdio: ['pipe', 'pipe', 'pipe'] });
    // Writes after a hang-up find the bridge gone; the page learns of it from the hang-up.
    child.stdin.on('error', () => {});
    const said = (await createInterface({ input: child.stderr })[Symbol.asyncIterator]().next()).value;
    if (said !== 'open') return said || 'the bridge did not start';
    ++state.opens;
    bridge = child;
    child.stdout.on('data', (data) => toPage((text) => window.__standInReceive(text), data.toString('base64')));
    child.on('exit', (code) => {
      if (code === HANG_UP) toPage(() => window.__standInLost());
    });
    return 'open';
  });
  await page.exposeBinding('__standInWrite', (source, text) => {
    if (bridge) bridge.stdin.write(Buffer.from(text, 'base64'));
  });
  await page.exposeBinding('__standInClose', closeBridge);
  // Closing the page releases the port, as the browser releases the ports of a page it closes.
  page.on('close', closeBridge);
  await page.addInitScript(installInPage, { granted });
  return state;
}

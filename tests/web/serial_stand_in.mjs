// serial_stand_in.mjs: the tests' stand-in for Web Serial: navigator.serial in the page, put there
// before the page's own scripts run, offering one port whose bytes go over a WebSocket and
// pty_bridge.py to a serial device (the simulator's pseudo-terminal). The page's code cannot tell
// it from the browser's own: open, readable, writable, close, getInfo, and the disconnect event
// when the device goes away.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebSocketServer } from 'ws';

const BRIDGE = join(dirname(fileURLToPath(import.meta.url)), 'pty_bridge.py');
const HANG_UP = 3;
// The close code with which the test's side says that the device went away.
const DEVICE_LOST = 4000;

// The page's half, run in the page before its scripts.
function installInPage({ granted, url, deviceLost }) {
  const lostError = () => new DOMException('The device has been lost.', 'NetworkError');
  // Writes that come one after the other (a frame goes out in 4-byte writes) leave the page
  // together on the next task, in one message.
  const flushes = new MessageChannel();
  let unsent = [];
  let sendTo = null;
  flushes.port1.onmessage = () => {
    const bytes = new Uint8Array(unsent.reduce((sum, chunk) => sum + chunk.length, 0));
    unsent.reduce((at, chunk) => (bytes.set(chunk, at), at + chunk.length), 0);
    unsent = [];
    if (sendTo.readyState === WebSocket.OPEN) sendTo.send(bytes);
  };
  const send = (socket, chunk) => {
    if (!unsent.length) flushes.port2.postMessage(null);
    sendTo = socket;
    unsent.push(chunk.slice());
  };

  class StandInPort extends EventTarget {
    constructor() {
      super();
      this.socket = null;
      this.readable = null;
      this.writable = null;
    }

    getInfo() {
      return { usbVendorId: 0x0483, usbProductId: 0x5740 };
    }

    async open(settings) {
      if (this.socket) throw new DOMException('The port is already open.', 'InvalidStateError');
      window.__standInSettings = settings;
      const socket = new WebSocket(url);
      socket.binaryType = 'arraybuffer';
      const answer = await new Promise((resolve) => {
        socket.onmessage = (event) => resolve(event.data);
        socket.onclose = () => resolve('the device cannot be reached');
      });
      if (answer !== 'open') throw new DOMException(`Failed to open serial port: ${answer}`, 'NetworkError');
      this.socket = socket;
      let lost = false;
      let controller;
      this.readable = new ReadableStream({ start: (c) => (controller = c) });
      this.writable = new WritableStream({
        write: (chunk) => {
          if (lost) throw lostError();
          send(socket, chunk);
        },
      });
      socket.onmessage = (event) => {
        try {
          controller.enqueue(new Uint8Array(event.data));
        } catch (error) {}
      };
      socket.onclose = (event) => {
        if (event.code !== deviceLost) return;
        lost = true;
        try {
          controller.error(lostError());
        } catch (error) {}
        this.dispatchEvent(new Event('disconnect'));
      };
    }

    async close() {
      if (!this.socket) throw new DOMException('The port is already closed.', 'InvalidStateError');
      const socket = this.socket;
      this.socket = null;
      this.readable = null;
      this.writable = null;
      if (socket.readyState === WebSocket.CLOSED) return;
      const closed = new Promise((resolve) => socket.addEventListener('close', resolve));
      socket.close();
      await closed;
    }
  }

  const port = new StandInPort();
  const serial = new EventTarget();
  serial.requestPort = async () => port;
  serial.getPorts = async () => (granted ? [port] : []);
  Object.defineProperty(Navigator.prototype, 'serial', { get: () => serial, configurable: true });
}

// Opens device through the bridge for one connection of the page's port; the device's bytes go to
// the page, the page's to the device, and either side's end ends the other.
async function bridgeConnection(socket, device, state) {
  const bridge = spawn('python3', [BRIDGE, device], { stdio: ['pipe', 'pipe', 'pipe'] });
  // Writes after a hang-up find the bridge gone; the page learns of it from the hang-up.
  bridge.stdin.on('error', () => {});
  const exited = once(bridge, 'exit');
  const said = (await createInterface({ input: bridge.stderr })[Symbol.asyncIterator]().next()).value;
  if (said !== 'open') {
    socket.send(said || 'the bridge did not start');
    socket.close();
    return;
  }
  ++state.opens;
  socket.send('open');
  bridge.stdout.on('data', (data) => socket.send(data));
  socket.on('message', (data) => bridge.stdin.write(data));
  socket.on('close', async () => {
    bridge.stdin.end();
    await exited;
    ++state.closes;
  });
  const [code] = await exited;
  if (code === HANG_UP) socket.close(DEVICE_LOST, 'the device hung up');
}

// Puts the stand-in for device into page, before the page loads; granted: the port counts as
// granted on an earlier visit. Resolves to { opens, closes }: how often the page opened the port,
// and how often it released it again.
export async function installStandIn(page, device, { granted = false } = {}) {
  const state = { opens: 0, closes: 0 };
  const server = new WebSocketServer({ host: '127.0.0.1', port: 0 });
  await once(server, 'listening');
  server.on('connection', (socket) => bridgeConnection(socket, device, state));
  // Closing the page releases the port, as the browser releases the ports of a page it closes.
  page.on('close', () => server.close());
  const url = `ws://127.0.0.1:${server.address().port}/`;
  await page.addInitScript(installInPage, { granted, url, deviceLost: DEVICE_LOST });
  return state;
}

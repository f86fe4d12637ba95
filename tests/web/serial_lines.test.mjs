// serial_lines.test.mjs: the JavaScript half of the web build's serial calls (platform/web/
// serial_lines.js) in node, over ports that behave as Web Serial ports do: the queue that the
// reader fills, failures after the bytes that came before them, the errors a port survives, the
// release of reader, writer and port at the close, and the codes of a failed open.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { ROOT } from './page_session.mjs';

const SOURCE = readFileSync(join(ROOT, 'platform', 'web', 'serial_lines.js'), 'utf8');
const LINE_FAILED = -1;

// The file's message channels, closed when the tests are done so that node can end.
const channels = [];
class TrackedChannel extends MessageChannel {
  constructor() {
    super();
    channels.push(this);
  }
}
after(() => channels.forEach((channel) => channel.port1.close()));

// The file as the engine's module runs it, with a heap of its own.
function loadSerialLines() {
  const Module = {};
  const HEAPU8 = new Uint8Array(1024);
  new Function('Module', 'HEAPU8', 'MessageChannel', SOURCE)(Module, HEAPU8, TrackedChannel);
  return { lines: Module.serialLines, heap: HEAPU8 };
}

// A port as Web Serial gives one: its streams exist while it is open; a read error that the port
// survives leaves a new readable stream; close refuses while a stream is locked.
class FakePort extends EventTarget {
  constructor({ openError = null, writeNever = false } = {}) {
    super();
    this.openError = openError;
    this.writeNever = writeNever;
    this.opens = 0;
    this.closes = 0;
    this.written = [];
    this.readable = null;
    this.writable = null;
  }

  async open(settings) {
    if (this.openError) throw this.openError;
    this.settings = settings;
    ++this.opens;
    this.newReadable();
    this.writable = new WritableStream({
      write: (chunk) => (this.writeNever ? new Promise(() => {}) : void this.written.push(...chunk)),
    });
  }

  newReadable() {
    this.readable = new ReadableStream({ start: (controller) => (this.controller = controller) });
  }

  send(...bytes) {
    this.controller.enqueue(new Uint8Array(bytes));
  }

  failRead(name, survives) {
    this.controller.error(new DOMException(`${name} on the line`, name));
    if (survives) this.newReadable();
    else this.readable = null;
  }

  async close() {
    if (this.readable?.locked || this.writable?.locked) throw new DOMException('A stream is locked.', 'InvalidStateError');
    ++this.closes;
    this.readable = null;
    this.writable = null;
  }
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 5));

async function openLine(port) {
  const { lines, heap } = loadSerialLines();
  lines.register('port', port);
  const number = await lines.open('port');
  assert.ok(number > 0, `open gave ${number}`);
  const take = (n) => {
    const count = lines.take(number, 0, n);
    return count === LINE_FAILED ? LINE_FAILED : Array.from(heap.subarray(0, count));
  };
  return { lines, heap, number, take };
}

test('the line opens the port at 921,600 baud, 8N1, without flow control', async () => {
  const port = new FakePort();
  await openLine(port);
  assert.deepEqual(port.settings, { baudRate: 921600, dataBits: 8, parity: 'none', stopBits: 1, flowControl: 'none', bufferSize: 4096 });
});

test('bytes are taken in the order they came, across chunks, as many as asked', async () => {
  const port = new FakePort();
  const { take } = await openLine(port);
  assert.deepEqual(take(4), []);
  port.send(1, 2, 3);
  port.send(4, 5);
  await settle();
  assert.deepEqual(take(2), [1, 2]);
  assert.deepEqual(take(10), [3, 4, 5]);
  assert.deepEqual(take(1), []);
});

test('a read error that the port survives loses no later byte', async () => {
  const port = new FakePort();
  const { take } = await openLine(port);
  for (const name of ['BreakError', 'FramingError', 'ParityError', 'BufferOverrunError']) {
    port.failRead(name, true);
    await settle();
    port.send(0x11);
    await settle();
    assert.deepEqual(take(4), [0x11], name);
  }
});

test('a lost device ends the line after the bytes that came before it', async (t) => {
  const cases = [
    ['a read error', (port) => port.failRead('NetworkError', false)],
    ['the disconnect event', (port) => port.dispatchEvent(new Event('disconnect'))],
  ];
  for (const [name, lose] of cases) {
    await t.test(name, async () => {
      const port = new FakePort();
      const { lines, number, take } = await openLine(port);
      port.send(7, 8);
      await settle();
      lose(port);
      assert.deepEqual(take(1), [7]);
      assert.deepEqual(take(4), [8]);
      // A read that waits for more, with no limit of its own, learns of the loss.
      await lines.waitForBytes(number, -1);
      assert.equal(take(1), LINE_FAILED);
      assert.equal(await lines.write(number, 0, 4, 0), LINE_FAILED);
      assert.match(lines.lastErrorText(), /.+/);
      lines.close(number);
      await settle();
      assert.equal(port.closes, 1);
    });
  }
});

test('a wait for bytes ends when they come, or after its time without them', async () => {
  const port = new FakePort();
  const { lines, number } = await openLine(port);
  const started = performance.now();
  await lines.waitForBytes(number, 30);
  assert.ok(performance.now() - started >= 29, `${performance.now() - started} ms`);
  const waiting = lines.waitForBytes(number, 60000);
  port.send(1);
  await waiting;
});

test('writes reach the port; one that never completes gives up at its limit with nothing written', async () => {
  const port = new FakePort();
  const { lines, heap, number } = await openLine(port);
  heap.set([0x0d, 0x0a], 100);
  assert.equal(await lines.write(number, 100, 2, 1000), 2);
  assert.deepEqual(port.written, [0x0d, 0x0a]);

  const stuck = new FakePort({ writeNever: true });
  const line = await openLine(stuck);
  const started = performance.now();
  assert.equal(await line.lines.write(line.number, 100, 2, 50), 0);
  assert.ok(performance.now() - started >= 49);
});

test('the close lets go of reader and writer and closes the port; a new open waits for it', async () => {
  const port = new FakePort();
  const { lines, number } = await openLine(port);
  lines.close(number);
  const again = await lines.open('port');
  assert.ok(again > number);
  assert.equal(port.closes, 1);
  assert.equal(port.opens, 2);
});

test('a port that does not open gives the Windows code and the reason the browser gives', async (t) => {
  const cases = [
    ['no port chosen', null, -2, 'No port was chosen.'],
    ['in use', new DOMException('The port is already open.', 'InvalidStateError'), -32, 'The port is already open.'],
    ['refused', new DOMException('Access denied.', 'SecurityError'), -5, 'Access denied.'],
    ['failed', new DOMException('Failed to open serial port.', 'NetworkError'), -31, 'Failed to open serial port.'],
  ];
  for (const [name, openError, code, reason] of cases) {
    await t.test(name, async () => {
      const { lines } = loadSerialLines();
      if (openError) lines.register('port', new FakePort({ openError }));
      assert.equal(await lines.open('port'), code);
      assert.equal(lines.lastErrorText(), reason);
    });
  }
});

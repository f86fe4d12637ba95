// serial_lines.js: the serial lines behind the web build's handles: a Web Serial port (or an object
// that behaves as one) opened, its bytes queued as its reader receives them, its writes awaited.
//
// The page registers the ports that the user granted under a name (Module.serialLines.register);
// CreateFileA opens one by that name. Errors that a port reports while open are of two kinds: a
// lost device (NetworkError, the disconnect event) ends the line; a framing, parity, break or
// overrun error loses bytes but the port goes on, with a new readable stream.

// A timer that browsers do not stretch: a timer set from a timer's callback, as every wait of the
// engine is, would otherwise wait at least 4 ms once such timers nest five deep. Setting it from a
// message task instead starts each nesting afresh. Returns a function that cancels the timer.
Module.preciseTimeout = (() => {
  const channel = new MessageChannel();
  const pending = [];
  channel.port1.onmessage = () => {
    const timer = pending.shift();
    if (!timer.cancelled) timer.id = setTimeout(timer.callback, timer.ms);
  };
  return (callback, ms) => {
    const timer = { callback, ms, cancelled: false, id: null };
    pending.push(timer);
    channel.port2.postMessage(null);
    return () => {
      timer.cancelled = true;
      clearTimeout(timer.id);
    };
  };
})();

Module.serialLines = (() => {
  const LINE_SETTINGS = { baudRate: 921600, dataBits: 8, parity: 'none', stopBits: 1, flowControl: 'none', bufferSize: 4096 };
  const LINE_FAILED = -1;
  const ERROR_FILE_NOT_FOUND = 2;
  const ERROR_ACCESS_DENIED = 5;
  const ERROR_GEN_FAILURE = 31;
  const ERROR_SHARING_VIOLATION = 32;
  const RECOVERABLE_READ_ERRORS = new Set(['BufferOverrunError', 'BreakError', 'FramingError', 'ParityError']);
  // A port that does not finish closing within this time is opened again regardless.
  const CLOSE_WAIT_MS = 2000;

  const ports = new Map();
  const lines = new Map();
  const closing = new Map();
  let nextLine = 1;
  let lastErrorText = '';

  function delay(ms) {
    return new Promise((resolve) => Module.preciseTimeout(resolve, ms));
  }

  function openErrorCode(error) {
    if (error && error.name === 'InvalidStateError') return ERROR_SHARING_VIOLATION;
    if (error && (error.name === 'SecurityError' || error.name === 'NotAllowedError')) return ERROR_ACCESS_DENIED;
    return ERROR_GEN_FAILURE;
  }

  class Line {
    constructor(port) {
      this.port = port;
      this.chunks = [];
      this.offset = 0;
      this.failure = null;
      this.closed = false;
      this.wakers = new Set();
      this.reader = null;
      this.writer = null;
      this.pumping = null;
      // Settles when the line fails or closes, so that no write waits on a port that is gone.
      this.ended = new Promise((resolve) => (this.endWaits = resolve));
      this.onDisconnect = () => this.fail(new DOMException('The device has been lost.', 'NetworkError'));
    }

    async open() {
      await this.port.open(LINE_SETTINGS);
      this.port.addEventListener('disconnect', this.onDisconnect);
      this.writer = this.port.writable.getWriter();
      this.pumping = this.pump();
    }

    async pump() {
      while (!this.closed && !this.failure) {
        const readable = this.port.readable;
        if (!readable) {
          this.fail(new DOMException('The port can no longer be read.', 'NetworkError'));
          return;
        }
        this.reader = readable.getReader();
        try {
          for (;;) {
            const { value, done } = await this.reader.read();
            if (done) break;
            if (value && value.length) {
              this.chunks.push(value);
              this.wake();
            }
          }
          if (!this.closed) this.fail(new DOMException('The port stopped reading.', 'NetworkError'));
        } catch (error) {
          if (!RECOVERABLE_READ_ERRORS.has(error && error.name)) this.fail(error);
        } finally {
          this.reader.releaseLock();
          this.reader = null;
        }
      }
    }

    fail(error) {
      if (this.failure || this.closed) return;
      this.failure = error;
      lastErrorText = String((error && error.message) || error);
      this.endWaits();
      this.wake();
    }

    wake() {
      for (const waker of this.wakers) waker();
      this.wakers.clear();
    }

    take(into, n) {
      let taken = 0;
      while (taken < n && this.chunks.length) {
        const chunk = this.chunks[0];
        const count = Math.min(n - taken, chunk.length - this.offset);
        HEAPU8.set(chunk.subarray(this.offset, this.offset + count), into + taken);
        taken += count;
        this.offset += count;
        if (this.offset === chunk.length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
      if (taken === 0 && this.failure) return LINE_FAILED;
      return taken;
    }

    waitForBytes(ms) {
      if (this.chunks.length || this.failure) return Promise.resolve();
      return new Promise((resolve) => {
        let cancelTimer = () => {};
        const waker = () => {
          cancelTimer();
          resolve();
        };
        this.wakers.add(waker);
        if (ms >= 0) {
          cancelTimer = Module.preciseTimeout(() => {
            this.wakers.delete(waker);
            resolve();
          }, ms);
        }
      });
    }

    async write(bytes, limitMs) {
      if (this.failure) return LINE_FAILED;
      const written = this.writer.write(bytes).then(
        () => bytes.length,
        (error) => (this.fail(error), LINE_FAILED),
      );
      const waits = [written, this.ended.then(() => LINE_FAILED)];
      // Write limits are long (CSerialPort gives a second and more): an ordinary timer serves,
      // cleared as soon as the write settles.
      let limit = null;
      if (limitMs > 0) waits.push(new Promise((resolve) => (limit = setTimeout(resolve, limitMs, 0))));
      const result = await Promise.race(waits);
      clearTimeout(limit);
      return result;
    }

    // Lets go of reader and writer and closes the port, ignoring what a port already gone says.
    async close() {
      this.closed = true;
      this.endWaits();
      this.wake();
      this.port.removeEventListener('disconnect', this.onDisconnect);
      try {
        if (this.reader) await this.reader.cancel();
        await this.pumping;
      } catch (error) {}
      try {
        this.writer.releaseLock();
      } catch (error) {}
      try {
        await this.port.close();
      } catch (error) {}
    }
  }

  return {
    register(name, port) {
      ports.set(name, port);
    },

    unregister(name) {
      ports.delete(name);
    },

    // The browser's reason for the last failure of a port.
    lastErrorText() {
      return lastErrorText;
    },

    async open(name) {
      const port = ports.get(name);
      if (!port) {
        lastErrorText = 'No port was chosen.';
        return -ERROR_FILE_NOT_FOUND;
      }
      if (closing.has(port)) await Promise.race([closing.get(port), delay(CLOSE_WAIT_MS)]);
      const line = new Line(port);
      try {
        await line.open();
      } catch (error) {
        lastErrorText = String((error && error.message) || error);
        return -openErrorCode(error);
      }
      const number = nextLine++;
      lines.set(number, line);
      return number;
    },

    close(number) {
      const line = lines.get(number);
      if (!line) return;
      lines.delete(number);
      const done = line.close().finally(() => closing.delete(line.port));
      closing.set(line.port, done);
    },

    take(number, into, n) {
      return lines.get(number).take(into, n);
    },

    waitForBytes(number, ms) {
      return lines.get(number).waitForBytes(ms);
    },

    write(number, from, n, limitMs) {
      // A copy: the engine's buffer may change before the port has sent it.
      return lines.get(number).write(HEAPU8.slice(from, from + n), limitMs);
    },
  };
})();

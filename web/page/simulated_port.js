// simulated_port.js: the simulated ZR614 of zr614-sim (its own WebAssembly module) behind an
// object that behaves as an open Web Serial port: readable, writable, close and disconnect.
//
// Each open starts a new instrument with the faults that options() names in zr614-sim's words.
// The host's bytes reach it with the time they were written; its answers are queued on the
// readable stream when they are due. A hang-up of the instrument looks like an unplugged device.
const NO_TIME = -1;
const IMAGE_STATES = ['intact', 'incomplete', 'corrupt'];

export class SimulatedPort extends EventTarget {
  // setTimer(callback, ms) waits as setTimeout does, without stretching short waits.
  constructor(model, setTimer, options, onReport) {
    super();
    this.model = model;
    this.setTimer = setTimer;
    this.options = options;
    this.onReport = onReport;
    this.instrument = 0;
    this.readable = null;
    this.writable = null;
  }

  getInfo() {
    return {};
  }

  async open() {
    if (this.instrument) throw new DOMException('The port is already open.', 'InvalidStateError');
    const instrument = this.model.ccall('zr614_create', 'number', ['string'], [this.options()]);
    if (!instrument) throw new DOMException('The simulated instrument does not take these options.', 'NetworkError');
    this.instrument = instrument;
    this.start = performance.now();
    // Only the latest timer delivers; the others find the schedule moved on.
    this.schedules = 0;
    this.lost = false;
    this.readable = new ReadableStream({
      start: (controller) => (this.controller = controller),
      cancel: () => ++this.schedules,
    });
    this.writable = new WritableStream({ write: (chunk) => this.receive(chunk) });
  }

  async close() {
    if (!this.instrument) throw new DOMException('The port is already closed.', 'InvalidStateError');
    ++this.schedules;
    const m = this.model;
    const report = { frames: m._zr614_frames_accepted(this.instrument), image: IMAGE_STATES[m._zr614_image_state(this.instrument)] };
    m._zr614_destroy(this.instrument);
    this.instrument = 0;
    this.readable = null;
    this.writable = null;
    this.onReport(report);
  }

  now() {
    return performance.now() - this.start;
  }

  receive(chunk) {
    if (this.lost || !this.instrument) throw new DOMException('The device has been lost.', 'NetworkError');
    const m = this.model;
    const at = m._malloc(chunk.length);
    m.HEAPU8.set(chunk, at);
    m._zr614_receive(this.instrument, at, chunk.length, this.now());
    m._free(at);
    this.schedule();
  }

  // The next moment something is due: an answer or the hang-up.
  schedule() {
    const schedule = ++this.schedules;
    const times = [this.model._zr614_next_output_time(this.instrument), this.model._zr614_hang_up_time(this.instrument)];
    const due = times.filter((t) => t !== NO_TIME);
    if (!due.length) return;
    this.setTimer(() => schedule === this.schedules && this.deliver(), Math.max(0, Math.min(...due) - this.now()));
  }

  deliver() {
    const m = this.model;
    const now = this.now();
    const bytes = [];
    for (let t = m._zr614_next_output_time(this.instrument); t !== NO_TIME && t <= now; t = m._zr614_next_output_time(this.instrument))
      bytes.push(m._zr614_take_output(this.instrument));
    if (bytes.length) this.controller.enqueue(new Uint8Array(bytes));
    const hangUp = m._zr614_hang_up_time(this.instrument);
    if (hangUp !== NO_TIME && hangUp <= now) {
      this.lost = true;
      this.controller.error(new DOMException('The device has been lost.', 'NetworkError'));
      this.dispatchEvent(new Event('disconnect'));
      return;
    }
    this.schedule();
  }
}

// transcript.js: the transcript of updates for support, in the format of pelmora-cli --trace:
// a header with the image's SHA-256, then each update's events with their time in milliseconds
// since its start: bursts of reads and writes, one line per frame with its try and answer, the
// texts shown and the answers given. The engine's line observer feeds it every read and write.
const FRAME_ACCEPTED = 0x11;
// The text of a line stands after its time and kind; a text's further lines start there too.
const TEXT_COLUMN = 22;

const hex = (bytes) => bytes.map((b) => ` ${b.toString(16).padStart(2, '0')}`).join('');
const printable = (bytes) => bytes.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : '.')).join('');

export class Transcript {
  // header: { program, image, started, command, host }
  constructor(header) {
    this.text =
      'pelmora-web transcript\n' +
      `program  ${header.program}\nimage    ${header.image}\nstarted  ${header.started}\n` +
      `command  ${header.command}\nhost     ${header.host}\n`;
    this.start = 0;
    this.burst = null;
    this.frame = null;
    this.lastFrame = null;
  }

  now() {
    return Math.floor(performance.now() - this.start);
  }

  begin(port) {
    this.flush();
    this.start = performance.now();
    this.lastFrame = null;
    this.text += `\nupdate on ${port}\n`;
  }

  note(kind, text) {
    this.flush();
    this.line(this.now(), kind, text.replace(/\r\n/g, '\n').replace(/\n/g, `\n${' '.repeat(TEXT_COLUMN)}`));
  }

  // A tick of the transfer: what it writes is one frame, which is the last one's next try when
  // the instrument refused that.
  beginTick() {
    this.flush();
    this.frame = { asked: 0, bytes: [], at: 0, answer: null, answerAt: 0 };
  }

  endTick() {
    this.flush();
  }

  onWrite(bytes, asked) {
    if (!this.frame) return this.transfer('write', bytes, asked);
    if (this.frame.asked === 0) this.frame.at = this.now();
    this.frame.asked += asked;
    this.frame.bytes.push(...bytes);
  }

  onRead(bytes, asked) {
    if (!this.frame) return this.transfer(bytes.length ? 'read' : 'wait', bytes, asked);
    // Before the frame goes out the tick drains what came late: bytes of their own line.
    if (this.frame.asked === 0) {
      if (bytes.length) this.transfer('read', bytes, asked);
      return;
    }
    this.flushBurst();
    this.frame.answer = bytes.length ? bytes[0] : null;
    this.frame.answerAt = this.now();
  }

  transfer(kind, bytes, asked) {
    if (this.burst && this.burst.kind !== kind) this.flushBurst();
    const now = this.now();
    if (!this.burst) this.burst = { kind, at: now, asked: 0, calls: 0, bytes: [] };
    this.burst.end = now;
    this.burst.asked += asked;
    ++this.burst.calls;
    this.burst.bytes.push(...bytes);
    // A line of the text dialogue ends its burst.
    if (bytes.length && bytes[bytes.length - 1] === 0x0a) this.flushBurst();
  }

  flush() {
    this.flushBurst();
    this.flushFrame();
  }

  flushBurst() {
    const burst = this.burst;
    this.burst = null;
    if (!burst) return;
    if (burst.kind === 'wait') {
      this.line(burst.at, 'wait', `nothing for ${burst.end - burst.at} ms, ${burst.calls} ${burst.calls === 1 ? 'read' : 'reads'}`);
      return;
    }
    this.line(burst.at, burst.kind, `${burst.bytes.length}/${burst.asked}${hex(burst.bytes)}  |${printable(burst.bytes)}|`);
  }

  flushFrame() {
    const frame = this.frame;
    this.frame = null;
    // A tick that sent nothing (no transfer armed, or it ended before) leaves no frame.
    if (!frame || frame.asked === 0) return;
    const last = this.lastFrame;
    const retry = last && last.answer !== FRAME_ACCEPTED;
    const number = !last ? 1 : retry ? last.number : last.number + 1;
    const attempt = retry ? last.attempt + 1 : 1;
    this.lastFrame = { number, attempt, answer: frame.answer };
    const after = ` after ${(frame.answer === null ? this.now() : frame.answerAt) - frame.at} ms`;
    const answer =
      frame.answer === null
        ? 'no answer'
        : `answer ${hex([frame.answer]).slice(1)} ${frame.answer === FRAME_ACCEPTED ? 'accepted' : 'refused'}`;
    this.line(frame.at, 'frame', `${number} try ${attempt}  ${frame.bytes.length}/${frame.asked}${hex(frame.bytes)}  ${answer}${after}`);
  }

  line(at, kind, text) {
    this.text += `${String(at).padStart(8)} ms  ${kind.padEnd(8)} ${text}\n`;
  }
}

// update_view.js: what the page shows of an update besides the engine's own status line: the
// steps with the current one marked, the percentage, the notice to keep the page open, the result
// that stays until the next press, and the transcript behind Save log and Copy log.
import { Transcript } from './transcript.js';

const MB_TYPE_MASK = 0x0f;
const MB_YESNO = 0x04;
const UO_UPDATED = 1;
const UO_DECLINED = 3;
// The step that each of the engine's status texts begins.
const STEP_OF_STATUS = new Map([
  ['Communicating with ZR614', 1],
  ['Entering bootloader...', 2],
  ['Initializing bootloader...', 2],
  ['Downloading new firmware...', 3],
]);
const BOOTLOADER_STEP = 2;
const DONE_STEP = 4;

const byId = (id) => document.getElementById(id);

function timeStamp(date) {
  return date.toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
}

export class UpdateView {
  constructor() {
    this.steps = [...byId('stages').children];
    this.step = -1;
    this.lastMessage = '';
    this.simulated = false;
    this.transcript = null;
    byId('save-log').addEventListener('click', () => this.saveLog());
    byId('copy-log').addEventListener('click', () => this.copyLog());
  }

  showRunning(running) {
    byId('keep-open').hidden = !running;
  }

  // image: "firmware 3.01, SHA-256 ...", for the transcript's header.
  begin(port, simulated, image) {
    this.simulated = simulated;
    this.lastMessage = '';
    byId('result').hidden = true;
    byId('log-controls').hidden = true;
    byId('log-note').textContent = '';
    this.markStep(0);
    this.transcript = new Transcript({
      program: 'Pelmora for the web 1.0',
      image,
      started: timeStamp(new Date()),
      command: `Download in ${location.href}`,
      host: navigator.userAgent,
    });
    this.transcript.begin(port);
  }

  followStatus(text) {
    if (this.transcript) this.transcript.note('status', text);
    if (STEP_OF_STATUS.has(text)) this.markStep(STEP_OF_STATUS.get(text));
  }

  setProgress(position) {
    byId('progress').value = position;
    byId('percent').textContent = `${position} %`;
  }

  noteMessage(text, style) {
    this.lastMessage = text;
    if (this.transcript) this.transcript.note((style & MB_TYPE_MASK) === MB_YESNO ? 'question' : 'message', text);
  }

  noteAnswer(text) {
    if (this.transcript) this.transcript.note('answer', text);
  }

  beginTick() {
    if (this.transcript) this.transcript.beginTick();
  }

  endTick() {
    if (this.transcript) this.transcript.endTick();
  }

  lineWrite(bytes, asked) {
    if (this.transcript) this.transcript.onWrite([...bytes], asked);
  }

  lineRead(bytes, asked) {
    if (this.transcript) this.transcript.onRead([...bytes], asked);
  }

  markStep(step) {
    this.step = step;
    this.steps.forEach((item, index) => {
      item.classList.toggle('done', index < step || step === DONE_STEP);
      item.classList.remove('failed');
      if (index === step) item.setAttribute('aria-current', 'step');
      else item.removeAttribute('aria-current');
    });
  }

  // Outcome is the engine's UO_ value; the result stays on the page until the next press.
  finish(outcome, version) {
    const reached = this.step;
    const prefix = this.simulated ? 'Simulated: ' : '';
    let text;
    if (outcome === UO_UPDATED) {
      this.markStep(DONE_STEP);
      text = this.simulated
        ? `Simulated: the simulated ZR614 was updated to version ${version}. No instrument was changed.`
        : `Updated: the ZR614 runs firmware version ${version}.`;
    } else {
      this.steps[reached]?.classList.add('failed');
      const said = this.lastMessage.replace(/\r\n/g, ' ');
      if (outcome === UO_DECLINED) text = `${prefix}Not updated: the downgrade was declined; the ZR614 keeps its firmware.`;
      else if (reached >= BOOTLOADER_STEP)
        text = `${prefix}Update failed: ${said} Check the cable, then press Download again: the ZR614 waits in its bootloader for the update.`;
      else text = `${prefix}Update failed: ${said} Check the cable and that the ZR614 is turned on, then press Download again.`;
    }
    const result = byId('result');
    result.textContent = text;
    result.className = outcome === UO_UPDATED ? 'result success' : 'result failure';
    result.hidden = false;
    if (this.transcript) {
      this.transcript.note('note', text);
      byId('log-controls').hidden = false;
    }
  }

  logText() {
    return this.transcript ? this.transcript.text : '';
  }

  saveLog() {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([this.logText()], { type: 'text/plain' }));
    link.download = `pelmora-web-log-${new Date().toISOString().replace(/[-:]/g, '').replace(/\..*/, '')}.txt`;
    link.click();
    URL.revokeObjectURL(link.href);
  }

  async copyLog() {
    const note = byId('log-note');
    try {
      await navigator.clipboard.writeText(this.logText());
      note.textContent = 'The log is on the clipboard.';
    } catch (error) {
      note.textContent = `The browser did not allow copying (${error.message}); use Save log.`;
    }
  }
}

// update_view.js: what the page shows of an update besides the engine's own status line: the
// steps with the current one marked, the percentage, the notice to keep the page open, the result
// that stays until the next press, and the transcript behind Save log and Copy log.
import { Transcript } from './transcript.js';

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

export class UpdateView {
  constructor() {
    this.steps = [...byId('stages').children];
    this.step = -1;
    this.reached = -1;
    this.ended = false;
    this.lastMessage = '';
    this.simulated = false;
    this.transcript = new Transcript();
    byId('save-log').addEventListener('click', () => this.transcript.save());
    byId('copy-log').addEventListener('click', () => this.copyLog());
  }

  showRunning(running) {
    byId('keep-open').hidden = !running;
  }

  begin(simulated) {
    this.simulated = simulated;
    this.ended = false;
    this.lastMessage = '';
    byId('result').hidden = true;
    byId('log-controls').hidden = true;
    byId('log-note').textContent = '';
    this.markStep(0);
  }

  followStatus(text) {
    if (STEP_OF_STATUS.has(text)) this.markStep(STEP_OF_STATUS.get(text));
  }

  setProgress(position) {
    byId('progress').value = position;
    byId('percent').textContent = `${position} %`;
  }

  noteMessage(text) {
    this.lastMessage = text;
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

  // The end of an update in the steps and the bar, once the engine has told it (outcome is its
  // UO_ value): Done, or the step reached marked failed.
  showEnd(outcome) {
    if (this.ended) return;
    this.ended = true;
    this.reached = this.step;
    if (outcome === UO_UPDATED) {
      this.markStep(DONE_STEP);
      this.setProgress(100);
    } else {
      this.steps[this.reached]?.classList.add('failed');
    }
  }

  // Outcome is the engine's UO_ value; the result stays on the page until the next press, and
  // ends the transcript through endTranscript.
  finish(outcome, version, endTranscript) {
    this.showEnd(outcome);
    const reached = this.reached;
    const prefix = this.simulated ? 'Simulated: ' : '';
    let text;
    if (outcome === UO_UPDATED) {
      text = this.simulated
        ? `Simulated: the simulated ZR614 was updated to version ${version}. No instrument was changed.`
        : `Updated: the ZR614 runs firmware version ${version}.`;
    } else {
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
    endTranscript(text);
    byId('log-controls').hidden = false;
  }

  async copyLog() {
    const note = byId('log-note');
    try {
      await this.transcript.copy();
      note.textContent = 'The log is on the clipboard.';
    } catch (error) {
      note.textContent = `The browser did not allow copying (${error.message}); use Save log.`;
    }
  }
}

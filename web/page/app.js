// app.js: the page's front end of the update engine: its controls, the 10 ms timer, the port
// chooser, the demonstration with a simulated ZR614, the log for support, and the offline service
// worker.
import createPelmora from './pelmora.js';
import { showAbout, showMessage } from './message_box.js';
import { PortChooser } from './port_chooser.js';
import { offerNewRelease } from './release_update.js';
import { SimulatedPort } from './simulated_port.js';
import { runTicks } from './tick_timer.js';
import { UpdateView } from './update_view.js';
import { createWorkerTimeout } from './worker_timeout.js';

const MB_OK = 0;
const MB_TYPE_MASK = 0x0f;
const SIMULATED_PORT_NAME = 'simulated ZR614';
const IDLE_STATUS = 'Waiting to download...';

const byId = (id) => document.getElementById(id);
const timeStamp = (date) => date.toISOString().replace('T', ' ').replace(/\.\d+Z$/, ' UTC');
const controls = {
  choose: byId('choose-port'),
  download: byId('download'),
  trySimulated: byId('try-simulated'),
  scenario: byId('scenario'),
  about: byId('about'),
  reloadToUpdate: byId('reload-to-update'),
  status: byId('status'),
  portLine: byId('port-line'),
  simulationNotice: byId('simulation-notice'),
};
const webSerial = 'serial' in navigator;
const view = new UpdateView();

// An update runs from the press of Download, before the engine has so much as opened the port,
// until the engine is idle again: the instrument restarts during the dialogue, so the controls
// are taken away and leaving the page asks first from the press on, until the engine has told how
// the update ended. Within it the engine arms a transfer (disabling its Download button) and ends
// it (enabling it again).
let updateRunning = false;
let updateEnded = false;
let transferArmed = false;
let inDownload = false;
let engineFailed = false;

function refreshControls() {
  const busy = updateRunning || engineFailed;
  controls.download.disabled = busy || !(webSerial || chooser.simulated);
  controls.choose.disabled = busy || !webSerial;
  controls.trySimulated.disabled = busy;
  controls.scenario.disabled = busy;
  controls.about.disabled = engineFailed;
  controls.reloadToUpdate.disabled = updateRunning;
  view.showRunning(updateRunning && !updateEnded);
}

const page = {
  showStatus: (text) => {
    controls.status.textContent = text;
    view.followStatus(text);
  },
  setProgress: (position) => view.setProgress(position),
  enableDownload: (enable) => {
    transferArmed = !enable;
    // Once the engine's call that ends the transfer has returned.
    if (enable && updateRunning && !inDownload) queueMicrotask(finishUpdate);
  },
  showMessage: (text, style) => {
    view.noteMessage(text);
    // A box with OK alone is the engine's word on how the update ended, and the engine goes idle
    // once it is answered: the page behind it shows that end, not the step that led there.
    if (updateRunning && (style & MB_TYPE_MASK) === MB_OK) showEnd(text);
    return showMessage(text, style, chooser.simulated);
  },
  chosenPortName: () => chooser.chosenName(),
  transcriptStart: (text) => view.transcript.start(text),
  transcriptAdd: (text) => view.transcript.add(text),
};

// An engine that cannot load, or that fails while it runs, cannot be trusted with the instrument:
// the page says so and takes its controls away.
function showEngineFailure(what, error) {
  const notice = byId('engine-failure');
  notice.hidden = false;
  notice.textContent = `The page ${what} (${(error && error.message) || error}). Reload the page to try again.`;
  controls.status.textContent = 'The update engine is not running.';
  engineFailed = true;
  // Nothing runs any more that leaving the page could cut short.
  updateRunning = false;
  view.showRunning(false);
  for (const control of [controls.choose, controls.download, controls.trySimulated, controls.about]) control.disabled = true;
}

const engine = await createPelmora({ page }).catch((error) => {
  showEngineFailure('could not load its update engine', error);
  throw error;
});
// The engine's waits, the timer's ticks and the simulated ZR614's answers keep their pace in a
// hidden tab.
engine.preciseTimeout = createWorkerTimeout();
const firmwareVersion = engine.UTF8ToString(engine._pelmora_firmware_version());
const imageSha256 = engine.UTF8ToString(engine._pelmora_image_sha256());
const chooser = new PortChooser(engine.serialLines, showPort);

// One call into the engine at a time: while one waits (for the line, a pause, an answer), the
// engine's stack is put aside and no other call may enter. A press of Download while the engine
// works is dropped, as the window, busy in the same handler, would not take it either. Resolves
// to false when the call was dropped.
let engineBusy = false;
async function runEngine(name, types = [], args = []) {
  if (engineBusy) return false;
  engineBusy = true;
  try {
    await engine.ccall(name, null, types, args, { async: true });
  } catch (error) {
    showEngineFailure('lost its update engine', error);
    throw error;
  } finally {
    engineBusy = false;
  }
  return true;
}

// A call out of the engine that waits (for the line, a pause) and fails there leaves the engine
// asleep for good: the promise it waits on is rejected, and no one hears it. While a call runs,
// that is the engine lost.
window.addEventListener('unhandledrejection', (event) => {
  if (!engineBusy || engineFailed) return;
  event.preventDefault();
  showEngineFailure('lost its update engine', event.reason);
});

// Resolves at the time due of performance.now(), never before. A timer waits whole milliseconds
// and wakes a little late, so it is set to wake up to a millisecond early, and the rest passes in
// message tasks, each a few microseconds.
const hops = new MessageChannel();
function waitUntil(due) {
  return new Promise((resolve) => {
    const check = () => {
      const left = due - performance.now();
      if (left <= 0) {
        hops.port1.onmessage = null;
        resolve();
      } else if (left > 1) {
        engine.preciseTimeout(check, Math.floor(left) - 1);
      } else {
        hops.port1.onmessage = check;
        hops.port2.postMessage(null);
      }
    };
    check();
  });
}

function showSimulationNotice() {
  const notice = controls.simulationNotice;
  notice.hidden = !chooser.simulated;
  notice.textContent = 'Simulated instrument: no ZR614 is connected. The update goes to a ZR614 simulated in this page.';
}

function showPort(remark) {
  const name = chooser.chosenName();
  controls.portLine.textContent = `Port: ${name || 'none chosen'}${remark ? ` (${remark})` : ''}`;
  showSimulationNotice();
  byId('scenario-label').hidden = !chooser.simulated;
  refreshControls();
}

function showSimulationReport(report) {
  controls.simulationNotice.textContent =
    `Simulated instrument: no ZR614 is connected. The simulated ZR614 accepted ${report.frames} frames; its image is ${report.image}.`;
}

function beginUpdate() {
  updateRunning = true;
  updateEnded = false;
  // The last run's report belongs to the last run.
  showSimulationNotice();
  view.begin(chooser.simulated);
  refreshControls();
  // The control under the focus goes away; the status says what happens now.
  controls.status.focus();
}

// The engine has told the end and waits for its box to be answered: nothing that leaving the page
// could cut short runs any more.
function showEnd(text) {
  updateEnded = true;
  controls.status.textContent = text.replace(/\r\n/g, ' ');
  view.showEnd(engine._pelmora_outcome());
  refreshControls();
}

function finishUpdate() {
  updateRunning = false;
  // The engine's call that ended the update has returned: the engine may be entered.
  view.finish(engine._pelmora_outcome(), firmwareVersion, (note) => engine.ccall('pelmora_end_transcript', null, ['string'], [note]));
  refreshControls();
  controls.download.focus();
}

async function download() {
  if (updateRunning) return;
  if (!chooser.chosenName()) {
    await showMessage('No port chosen.\r\nPress Choose port and pick the ZR614, or try with a simulated ZR614.', MB_OK);
    return;
  }
  beginUpdate();
  inDownload = true;
  let ran = false;
  try {
    // The transcript's header: when, from which address, in which browser.
    ran = await runEngine('pelmora_download', ['string', 'string', 'string'], [timeStamp(new Date()), `Download in ${location.href}`, navigator.userAgent]);
  } finally {
    inDownload = false;
  }
  if (!ran) {
    updateRunning = false;
    refreshControls();
  } else if (!transferArmed) {
    finishUpdate();
  }
}

let model = null;
async function trySimulated() {
  if (updateRunning || engineBusy) return;
  if (!model) {
    const { default: createZr614Model } = await import('./zr614-model.js');
    model = await createZr614Model();
  }
  chooser.use(new SimulatedPort(model, engine.preciseTimeout, () => controls.scenario.value, showSimulationReport), SIMULATED_PORT_NAME, true, '');
}

const OTHER_PROGRAMS =
  'update with <a href="pelmora-1.0-windows-x86_64.zip">pelmora.exe</a> on Windows or ' +
  '<a href="pelmora_1.0-1_amd64.deb">pelmora-cli</a> on Linux (also in the Windows zip; from source on macOS)';

function explainMissingWebSerial() {
  const notice = byId('no-web-serial');
  notice.hidden = false;
  notice.innerHTML = window.isSecureContext
    ? `This browser has no Web Serial, so the page cannot reach the ZR614. Use Chrome, Edge or Opera on a computer, or ${OTHER_PROGRAMS}. The simulated ZR614 below works here all the same.`
    : `This page was not opened over https or from this computer, so the browser offers it no Web Serial and it cannot reach the ZR614. Open it over https, or ${OTHER_PROGRAMS}. The simulated ZR614 below works here all the same.`;
}

controls.download.addEventListener('click', download);
controls.trySimulated.addEventListener('click', trySimulated);
controls.about.addEventListener('click', () => showAbout(firmwareVersion, imageSha256));
window.addEventListener('beforeunload', (event) => {
  if (!updateRunning || updateEnded) return;
  event.preventDefault();
  event.returnValue = '';
});

if (webSerial) {
  controls.choose.addEventListener('click', () => chooser.choose());
  chooser.offerGranted();
} else {
  explainMissingWebSerial();
}
// The controls that the engine serves work from here on.
controls.status.textContent = IDLE_STATUS;
refreshControls();
if ('serviceWorker' in navigator) offerNewRelease(() => updateRunning).catch(() => {});
runTicks(() => performance.now(), waitUntil, () => runEngine('pelmora_tick'));

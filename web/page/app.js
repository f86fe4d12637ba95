// app.js: the page's front end of the update engine: its controls, the 10 ms timer, the port
// chooser, the demonstration with a simulated ZR614, and the offline service worker.
import createPelmora from './pelmora.js';
import { showAbout, showMessage } from './message_box.js';
import { PortChooser } from './port_chooser.js';
import { SimulatedPort } from './simulated_port.js';
import { createWorkerTimeout } from './worker_timeout.js';

const TICK_MS = 10;
const MB_OK = 0;
const SIMULATED_PORT_NAME = 'simulated ZR614';

const byId = (id) => document.getElementById(id);
const controls = {
  choose: byId('choose-port'),
  download: byId('download'),
  progress: byId('progress'),
  status: byId('status'),
  portLine: byId('port-line'),
  simulationNotice: byId('simulation-notice'),
  scenario: byId('scenario'),
};

// The engine disables Download for the time of a transfer and enables it at every end.
let transferRunning = false;

const page = {
  showStatus: (text) => (controls.status.textContent = text),
  setProgress: (position) => (controls.progress.value = position),
  enableDownload: (enable) => {
    controls.download.disabled = !enable;
    transferRunning = !enable;
    byId('keep-open').hidden = enable;
  },
  showMessage,
  chosenPortName: () => chooser.chosenName(),
};

// An engine that cannot load, or that fails while it runs, cannot be trusted with the instrument:
// the page says so and takes its controls away.
function showEngineFailure(what, error) {
  const notice = byId('engine-failure');
  notice.hidden = false;
  notice.textContent = `The page ${what} (${(error && error.message) || error}). Reload the page to try again.`;
  for (const id of ['choose-port', 'download', 'try-simulated', 'about']) byId(id).disabled = true;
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
// works is dropped, as the window, busy in the same handler, would not take it either.
let engineBusy = false;
async function runEngine(name) {
  if (engineBusy) return;
  engineBusy = true;
  try {
    await engine.ccall(name, null, [], [], { async: true });
  } catch (error) {
    showEngineFailure('lost its update engine', error);
    throw error;
  } finally {
    engineBusy = false;
  }
}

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

// A tick is due one period after the start of the last one; a tick that takes longer is followed
// at once by the next, and the missed periods are not made up.
async function runTimer() {
  for (;;) {
    const start = performance.now();
    await runEngine('pelmora_tick');
    await waitUntil(start + TICK_MS);
  }
}

function showPort(remark) {
  const name = chooser.chosenName();
  controls.portLine.textContent = `Port: ${name || 'none chosen'}${remark ? ` (${remark})` : ''}`;
  const notice = controls.simulationNotice;
  notice.hidden = !chooser.simulated;
  if (chooser.simulated)
    notice.textContent = 'Simulated instrument: no ZR614 is connected. The update goes to a ZR614 simulated in this page.';
  byId('scenario-label').hidden = !chooser.simulated;
}

function showSimulationReport(report) {
  controls.simulationNotice.textContent =
    `Simulated instrument: no ZR614 is connected. The simulated ZR614 accepted ${report.frames} frames; its image is ${report.image}.`;
}

async function download() {
  if (!chooser.chosenName()) {
    await showMessage('No port chosen.\r\nPress Choose port and pick the ZR614, or try with a simulated ZR614.', MB_OK);
    return;
  }
  await runEngine('pelmora_download');
}

let model = null;
async function trySimulated() {
  if (transferRunning || engineBusy) return;
  if (!model) {
    const { default: createZr614Model } = await import('./zr614-model.js');
    model = await createZr614Model();
  }
  chooser.use(new SimulatedPort(model, engine.preciseTimeout, () => controls.scenario.value, showSimulationReport), SIMULATED_PORT_NAME, true, '');
}

function explainMissingWebSerial() {
  const notice = byId('no-web-serial');
  notice.hidden = false;
  notice.textContent = window.isSecureContext
    ? 'This browser has no Web Serial, so the page cannot reach the ZR614. Use Chrome, Edge or Opera on a computer, or update with pelmora.exe on Windows or pelmora-cli on Linux, macOS and Windows. The simulated ZR614 below works here all the same.'
    : 'This page was not opened over https or from this computer, so the browser offers it no Web Serial and it cannot reach the ZR614. Open it over https, or update with pelmora.exe on Windows or pelmora-cli on Linux, macOS and Windows. The simulated ZR614 below works here all the same.';
}

byId('caption').textContent += ` ${firmwareVersion}`;
controls.download.addEventListener('click', download);
byId('try-simulated').addEventListener('click', trySimulated);
byId('about').addEventListener('click', () => showAbout(firmwareVersion, imageSha256));
window.addEventListener('beforeunload', (event) => {
  if (!transferRunning) return;
  event.preventDefault();
  event.returnValue = '';
});

if ('serial' in navigator) {
  controls.choose.addEventListener('click', () => chooser.choose());
  controls.choose.disabled = false;
  chooser.offerGranted();
} else {
  explainMissingWebSerial();
}
// The controls that the engine serves work from here on.
for (const id of ['download', 'try-simulated', 'about']) byId(id).disabled = false;
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
runTimer();

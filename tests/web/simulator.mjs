// simulator.mjs: zr614-sim behind a pseudo-terminal, started for one case and judged by its report.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { ROOT } from './page_session.mjs';

export const SIMULATOR = join(ROOT, 'build', 'release', 'sim', 'zr614-sim');
export const UPDATER = join(ROOT, 'build', 'release', 'cli', 'pelmora-cli');
// The simulator ends itself after this long, whatever happens, so that no case can hang on it.
const RUN_LIMIT_MS = '120000';

// Resolves to { device, report }: the device to open, and a promise of the report line that the
// simulator prints when the line has closed.
export async function startSimulator(args) {
  const child = spawn(SIMULATOR, [...args, '--quiet', '--timeout', RUN_LIMIT_MS], { stdio: ['ignore', 'pipe', 'ignore'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const first = await lines.next();
  if (first.done) throw new Error(`zr614-sim ${args.join(' ')} did not start`);
  const report = (async () => {
    let last = '';
    for (let line = await lines.next(); !line.done; line = await lines.next()) last = line.value;
    return last;
  })();
  return { device: first.value, report };
}

// Runs pelmora-cli on the device with the given options; resolves to its exit status.
export function runUpdater(device, options) {
  return new Promise((resolve, reject) => {
    const child = spawn(UPDATER, ['--port', device, ...options], { stdio: 'ignore' });
    child.on('error', reject);
    child.on('exit', (code) => resolve(code));
  });
}

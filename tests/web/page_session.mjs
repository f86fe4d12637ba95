// page_session.mjs: what the web tests share: the built page on a local server, one headless
// Chromium, and a page driven the way its user meets it, by roles and names.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { serveDirectory } from './static_server.mjs';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const IDLE = 'Waiting to download...';
export const ARMED = 'Downloading new firmware...';
export const SUCCESS = 'ZR614 firmware updated to version 3.01';
export const NOT_RESPONDING = 'Firmware update failed.\nZR614 is not responding.';
export const DOWNGRADE_QUESTION =
  'The ZR614 is running a newer firmware version(3.10).\nAre you sure you want to down grade to version 3.01?';
// Long enough for a whole update (some 8 s) or the 8 s of silence that fail one, on a slow machine.
export const UPDATE_TIMEOUT_MS = 60000;

// The frames of the carried image as they go on the line, each with its length field.
export function carriedFrames() {
  const image = Buffer.from(readFileSync(join(ROOT, 'res', 'firmware-3.01.hex'), 'latin1').trim(), 'hex');
  const frames = [];
  for (let offset = 0; offset < image.length; offset += 2 + image.readUInt16BE(offset))
    frames.push(image.subarray(offset, offset + 2 + image.readUInt16BE(offset)));
  return frames;
}

// Bytes that the first n frames of the carried image take on the line, length fields included.
export function bytesOfFirstFrames(n) {
  return carriedFrames().slice(0, n).reduce((sum, frame) => sum + frame.length, 0);
}

// Resolves to { url, context, bytesServed, serve, newPage(options), close }; root is the directory
// served, the built page unless given; isolated: the site's pages are cross-origin isolated.
export async function startSession({ root = join(ROOT, 'build', 'web'), isolated = false } = {}) {
  const server = await serveDirectory(root, { isolated });
  const browser = await launchBrowser();
  return {
    url: server.url,
    context: browser.context,
    bytesServed: server.bytesServed,
    serve: server.serve,
    // A page of the site, at url when given. Before it loads, prepare(page) may set it up, and
    // initScript runs in it before the page's own scripts.
    async newPage({ initScript, prepare, url = server.url } = {}) {
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      page.errors = errors;
      if (prepare) await prepare(page);
      if (initScript) await page.addInitScript(initScript);
      await page.goto(url);
      await waitForEngine(page);
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// The caption names the version from the start; the status says the engine is idle once its
// module has loaded.
export async function waitForEngine(page) {
  await page.getByRole('heading', { name: 'Tavrin ZR614 Strain Gauge Readout Firmware Update Version 3.01' }).waitFor();
  await page.getByRole('status').filter({ hasText: IDLE }).waitFor();
}

// The engine's message box: waits for it and resolves to its text.
export async function messageText(page, timeout = UPDATE_TIMEOUT_MS) {
  const box = page.getByRole('alertdialog', { name: 'ZR614 Firmware Update' });
  await box.waitFor({ timeout });
  return box.locator('p').innerText();
}

export async function answer(page, button) {
  await page.getByRole('alertdialog').getByRole('button', { name: button }).click();
  await page.getByRole('alertdialog').waitFor({ state: 'hidden' });
}

export async function status(page) {
  return page.getByRole('status').textContent();
}

export async function progress(page) {
  return page.getByRole('progressbar').evaluate((bar) => bar.value);
}

// Moves the keyboard focus with Tab to the control named name, as a keyboard user would.
export async function tabTo(page, role, name) {
  const target = page.getByRole(role, { name });
  for (let presses = 0; presses < 20; ++presses) {
    if (await target.evaluate((element) => element === document.activeElement)) return;
    await page.keyboard.press('Tab');
  }
  throw new Error(`Tab never reaches ${role} "${name}"`);
}

// The page with the engine idle again: Download enabled, bar at 0, the idle text.
export async function expectIdle(assert, page) {
  await page.getByRole('status').filter({ hasText: IDLE }).waitFor();
  assert.equal(await page.getByRole('button', { name: 'Download' }).isEnabled(), true);
  assert.equal(await progress(page), 0);
}

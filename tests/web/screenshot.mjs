// screenshot.mjs: pictures of the page mid-transfer for the README, taken in headless Chromium
// with the simulated ZR614: 1280 and 390 px wide, light and dark.
// Usage: node tests/web/screenshot.mjs [DIRECTORY]   (default: docs)
import { join } from 'node:path';
import { startSession } from './page_session.mjs';

const directory = process.argv[2] || 'docs';
const SHOTS = [
  { width: 1280, height: 800 },
  { width: 390, height: 844 },
].flatMap((size) => ['light', 'dark'].map((colorScheme) => ({ ...size, colorScheme })));

const session = await startSession();
try {
  for (const { width, height, colorScheme } of SHOTS) {
    const page = await session.newPage();
    await page.setViewportSize({ width, height });
    await page.emulateMedia({ colorScheme });
    await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
    await page.getByRole('button', { name: 'Download' }).click();
    await page.waitForFunction(() => document.querySelector('progress').value >= 40, null, { timeout: 30000 });
    const output = join(directory, `pelmora-web-${width}-${colorScheme}.png`);
    await page.screenshot({ path: output, fullPage: true });
    console.log(`wrote ${output}`);
    await page.close();
  }
} finally {
  await session.close();
}

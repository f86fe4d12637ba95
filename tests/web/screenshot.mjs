// screenshot.mjs: the picture of the page mid-transfer for the README, taken in headless Chromium
// with the simulated ZR614. Usage: node tests/web/screenshot.mjs docs/pelmora-web-transfer.png
import { startSession } from './page_session.mjs';

const output = process.argv[2] || 'docs/pelmora-web-transfer.png';
const session = await startSession();
try {
  const page = await session.newPage();
  await page.setViewportSize({ width: 760, height: 560 });
  await page.getByRole('button', { name: 'Try with a simulated ZR614' }).click();
  await page.getByRole('button', { name: 'Download' }).click();
  await page.waitForFunction(() => document.querySelector('progress').value >= 40, null, { timeout: 30000 });
  await page.screenshot({ path: output });
  console.log(`wrote ${output}`);
} finally {
  await session.close();
}

// browser.mjs: Debian's Chromium, headless, through playwright-core; never a downloaded browser.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM = process.env.PELMORA_CHROMIUM || '/usr/bin/chromium';
// A name for the local server that is no secure context, as a page on a plain http site is not.
export const INSECURE_HOST = 'pelmora.test';

// Resolves to { context, close }: one browser with a new, empty profile.
export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), 'pelmora-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--host-resolver-rules=MAP ${INSECURE_HOST} 127.0.0.1`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args,
    // The browser's own slowing of hidden tabs stays on, as users have it.
    ignoreDefaultArgs: [
      '--headless=new',
      '--headless=old',
      '--disable-background-timer-throttling',
      '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows',
    ],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Hides page behind a new tab of its browser, as a user does who looks at another tab, and
// resolves to that tab. Playwright keeps every page it drives visible, through a focus emulation
// that only its own DevTools session of the page can turn off.
export async function hideBehindNewTab(page) {
  const devTools = page._connection.toImpl(page).delegate._mainFrameSession._client;
  await devTools.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  const front = await page.context().newPage();
  await page.waitForFunction(() => document.visibilityState === 'hidden');
  return front;
}

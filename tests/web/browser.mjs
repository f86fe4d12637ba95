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
    ignoreDefaultArgs: ['--headless=new', '--headless=old'],
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

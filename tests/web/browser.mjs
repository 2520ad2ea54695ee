// Debian's Chromium driven by playwright-core: headless, nothing downloaded,
// a fresh profile each time, every request the page makes recorded.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

export const CHROMIUM = process.env.FC_CHROMIUM || '/usr/bin/chromium';

export async function launch({
  offline = false, locale = 'en-US', viewport = { width: 1280, height: 800 }, isMobile = false, hasTouch = false,
} = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'fc-web-profile-'));
  // FC_CHROMIUM_EXTRA: more flags for Chromium, space-separated (a benchmark's
  // diagnosis: --js-flags=--max-semi-space-size=1, say).
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    offline,
    locale,
    viewport,
    isMobile,
    hasTouch,
    acceptDownloads: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-default-apps', ...(process.env.FC_CHROMIUM_EXTRA ? process.env.FC_CHROMIUM_EXTRA.split(' ') : [])],
  });
  const requests = [];
  const problems = [];
  // What the policy stops never reaches the network: it is told apart.
  const blocked = new Set();
  context.on('request', (r) => requests.push(r.url()));
  context.on('requestfailed', (r) => {
    if (/csp/i.test(r.failure()?.errorText ?? '')) blocked.add(r.url());
  });
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  return {
    context,
    page,
    profile,
    requests,
    blocked,
    problems,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

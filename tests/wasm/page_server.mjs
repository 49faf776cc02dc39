// The page's server and Debian's headless Chromium, started as the page's tests and the
// speed benchmarks start them.
import { spawn, execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { ROOT, WASM_DIR } from './session.mjs';

// Starts a server script (web/serve.mjs unless another copy is named) on a free port, with
// the engine's folder; resolves with the process and the address it serves, or fails when
// the server ends first.
export async function startServer({ script = path.join(ROOT, 'web/serve.mjs'), engine = WASM_DIR } = {}) {
  const server = spawn('node', [script, '--port', '0', '--engine', engine], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    server.stdout.setEncoding('utf8');
    server.stdout.on('data', text => { const m = text.match(/http:\/\/\S+\//); if (m) resolve(m[0]); });
    server.on('exit', code => reject(new Error('the server ended with status ' + code)));
  });
  return { server, url };
}

// Headless Chromium without the services that would reach the network. Users' browsers may
// live elsewhere than Debian's: CHROMIUM names another.
export function launchChromium() {
  const { chromium } = createRequire(path.join(ROOT, 'web/package.json'))('playwright-core');
  return chromium.launch({
    executablePath: process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// A new page of a browser or context at the page's address, its errors logged, once its
// engine has started.
export async function openPage(owner, url, options = {}) {
  const page = await owner.newPage(options);
  page.on('pageerror', e => console.log('# page error: ' + e.message));
  await page.goto(url);
  await page.waitForFunction(() => window.marletPage?.state().engineReady, null, { timeout: 30000 });
  return page;
}

// The page's own account of its state (window.marletPage.state()).
export const pageState = page => page.evaluate(() => window.marletPage.state());

// Waits for fn(arg) to hold in the page; on a time-out the state the page is in is shown.
export async function untilInPage(page, fn, arg, timeout) {
  try {
    await page.waitForFunction(fn, arg, { timeout });
  } catch (e) {
    throw new Error(`${e.message}\nthe page: ${JSON.stringify(await pageState(page))}`);
  }
}

// Where a screenshot of the page goes: build/wasm-test/, or docs/ with MARLET_DOCS_SHOTS=1.
export function shotPath(name) {
  const folder = path.join(ROOT, process.env.MARLET_DOCS_SHOTS ? 'docs' : 'build/wasm-test');
  mkdirSync(folder, { recursive: true });
  return path.join(folder, name);
}

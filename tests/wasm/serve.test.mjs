// The page's server, run from a copy of web/ in a folder whose name holds a space (as a
// checkout may be): it serves from there, with its headers, and a file that passes stat but
// cannot be read fails its own request, not the server. make serve on a taken port says so.
import { test, before, after } from 'node:test';
import { execFile } from 'node:child_process';
import net from 'node:net';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, symlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT } from './session.mjs';
import { startServer } from './page_server.mjs';

let dir, server, url;

before(async () => {
  dir = mkdtempSync(path.join(tmpdir(), 'marlet-serve-'));
  const web = path.join(dir, 'a folder/web');
  mkdirSync(web, { recursive: true });
  for (const file of ['serve.mjs', 'index.html', 'style.css']) copyFileSync(path.join(ROOT, 'web', file), path.join(web, file));
  // A regular file to stat, whose first byte no read can take (the reading process's own
  // memory at address 0).
  symlinkSync('/proc/self/mem', path.join(web, 'unreadable.txt'));
  ({ server, url } = await startServer({ script: path.join(web, 'serve.mjs') }));
});

after(() => {
  server?.kill();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

test('the page and the engine are served from a folder with a space in its name, never sniffed', async () => {
  for (const [file, type, text] of [
    ['', 'text/html; charset=utf-8', '<title>Marlet'],
    ['style.css', 'text/css; charset=utf-8', null],
    ['engine/marlet.wasm', 'application/wasm', null],
  ]) {
    const res = await fetch(url + file);
    assert.equal(res.status, 200, file);
    assert.equal(res.headers.get('content-type'), type);
    assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
    assert.equal(res.headers.get('cross-origin-embedder-policy'), 'require-corp');
    if (text) assert.ok((await res.text()).includes(text));
  }
  assert.equal((await fetch(url + 'serve.mjs')).status, 404);
});

test('a file that cannot be read fails its request, and the server goes on', async () => {
  try {
    const res = await fetch(url + 'unreadable.txt');
    await res.arrayBuffer();
  } catch {
    // The answer may break off: its headers were sent before the read failed.
  }
  const res = await fetch(url);
  assert.equal(res.status, 200);
  assert.equal(server.exitCode, null);
});

test('make serve on a port that is taken says which port, and how to choose another', async () => {
  const taken = net.createServer();
  await new Promise(resolve => taken.listen(0, '127.0.0.1', resolve));
  const port = taken.address().port;
  try {
    const result = await new Promise(resolve => {
      execFile('make', ['--no-print-directory', 'serve', `PORT=${port}`], { cwd: ROOT },
               (error, stdout, stderr) => resolve({ code: error?.code ?? 0, stderr }));
    });
    assert.notEqual(result.code, 0);
    assert.match(result.stderr, new RegExp(`^port ${port} of 127\\.0\\.0\\.1 is taken .*: choose another with PORT=<n>`, 'm'));
    assert.doesNotMatch(result.stderr, /EADDRINUSE|at Server/);
  } finally {
    taken.close();
  }
});

// The package commands the documentation shows work as written, from the repository's root:
// each `npm pack ...` of docs/browser.md packs the built package (npm reads a bare
// `build/wasm` as a repository's name, so the page must write `./build/wasm`) with its
// licence, notices and manual page, and the package page's Node program runs to its end.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, execSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT, WASM_DIR } from './session.mjs';

test('the npm pack commands of the browser page pack the package as written', () => {
  const page = readFileSync(path.join(ROOT, 'docs/browser.md'), 'utf8');
  const commands = [...page.matchAll(/`(npm pack [^`]+)`/g)].map(m => m[1]);
  assert.ok(commands.length > 0, 'the page shows no npm pack command');
  const dir = mkdtempSync(path.join(tmpdir(), 'marlet-docs-'));
  try {
    for (const command of commands) {
      const out = execSync(`${command} --dry-run --json --pack-destination ${dir}`, { cwd: ROOT, encoding: 'utf8' });
      const [packed] = JSON.parse(out);
      assert.equal(packed.name, 'marlet', command);
      for (const file of ['marlet.wasm', 'LICENSE', 'NOTICES', 'marlet.6'])
        assert.ok(packed.files.some(f => f.path === file), `${command}: no ${file} in the package`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test("the package page's Node program ends once the engine has answered", () => {
  const page = readFileSync(path.join(ROOT, 'wasm/README.md'), 'utf8');
  const program = page.slice(page.indexOf('## Node')).match(/```js\n([\s\S]*?)```/)[1];
  const dir = mkdtempSync(path.join(tmpdir(), 'marlet-docs-'));
  try {
    mkdirSync(path.join(dir, 'node_modules'));
    symlinkSync(WASM_DIR, path.join(dir, 'node_modules/marlet'));
    writeFileSync(path.join(dir, 'program.js'), program);
    const out = execFileSync('node', ['program.js'], { cwd: dir, encoding: 'utf8', timeout: 60000 });
    assert.match(out, /^bestmove \S+/m);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

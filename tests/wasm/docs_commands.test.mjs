// The package commands the documentation shows work as written, from the repository's root:
// each `npm pack ...` of docs/browser.md packs the built package (npm reads a bare
// `build/wasm` as a repository's name, so the page must write `./build/wasm`).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { ROOT } from './session.mjs';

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
      assert.ok(packed.files.some(f => f.path === 'marlet.wasm'), `${command}: no marlet.wasm in the package`);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

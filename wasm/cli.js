#!/usr/bin/env node
// The WebAssembly engine as a console program, as the native engine is: UCI lines on
// standard input, the engine's lines on standard output. The end of the input ends it
// as it ends the native engine (a running search answers first). 'marlet bench' runs the
// bench and exits.
'use strict';

const { startEngine } = require('./index.js');

const engine = startEngine({ arguments: process.argv.slice(2) });
engine.on('message', line => process.stdout.write(line + '\n'));
engine.on('exit', code => process.exit(code));

let rest = '';
process.stdin.setEncoding('latin1');
process.stdin.on('data', text => {
  const lines = (rest + text).split('\n');
  rest = lines.pop();
  if (lines.length) engine.postMessage(lines.join('\n') + '\n');
});
process.stdin.on('end', () => {
  if (rest) engine.postMessage(rest);
  engine.postMessage({ input: 'end' });
});

#!/usr/bin/env node
// The WebAssembly engine as a console program, as the native engine is: UCI lines on
// standard input, the engine's lines on standard output. The end of the input ends it
// as it ends the native engine (a running search answers first), and so does the end of
// the output. 'marlet bench' runs the bench and exits.
'use strict';

const { startEngine } = require('./index.js');

const engine = startEngine({ arguments: process.argv.slice(2) });
let ending = false;

// Ends the program once all that was written has reached the reader, however slowly it reads.
function end(code) {
  if (ending) return;
  ending = true;
  engine.terminate();
  process.stdin.destroy();
  process.stdout.write('', () => process.exit(code));
}

engine.on('message', line => {
  if (!ending) process.stdout.write(line + '\n');
});
engine.on('exit', code => end(code));
// A fault on one of the engine's threads that its worker could not catch: told as the
// engine tells the others.
engine.on('error', error => {
  if (!ending) process.stdout.write(`info string the engine stopped on an error: ${error.message}\n`);
  end(1);
});
// A reader that has gone away ends the program, as a closed pipe ends the native engine.
process.stdout.on('error', () => {
  ending = true;
  engine.terminate();
  process.exit(0);
});

// The input goes to the engine as the bytes it is, as the native engine reads it.
process.stdin.on('data', bytes => {
  const copy = new Uint8Array(bytes);
  engine.postMessage(copy, [copy.buffer]);
});
process.stdin.on('end', () => engine.postMessage({ input: 'end' }));

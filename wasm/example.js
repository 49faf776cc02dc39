// Asks the engine for a move in the position after 1. e4 e5 2. Nf3, then ends it:
//   node example.js
'use strict';

const { startEngine } = require('marlet');

const engine = startEngine();
engine.on('message', line => {
  console.log(line);
  if (line === 'uciok') {
    engine.postMessage('position startpos moves e2e4 e7e5 g1f3');
    engine.postMessage('go depth 12');
  } else if (line.startsWith('bestmove')) {
    engine.postMessage('quit');
  }
});
engine.on('exit', code => console.log('engine ended with status ' + code));
engine.postMessage('uci');

// The Marlet engine for Node: startEngine() starts it in a worker thread and returns that
// Worker. Post UCI lines to it, and each line the engine prints comes back as one
// 'message' event:
//
//   const { startEngine } = require('marlet');
//   const engine = startEngine();
//   engine.on('message', line => console.log(line));
//   engine.postMessage('uci');
//
// engine.terminate() ends it at once, a search and all; 'quit' ends it as it ends the
// native engine, and the worker's 'exit' event follows.
'use strict';

const path = require('path');
const { Worker } = require('worker_threads');

// options.arguments: the engine's command line, e.g. ['bench'].
function startEngine(options = {}) {
  return new Worker(path.join(__dirname, 'engine-worker.js'), {
    workerData: { arguments: options.arguments || [] },
  });
}

module.exports = { startEngine };

// The Marlet engine in a worker of its own, speaking UCI by messages: each message posted
// to the worker is one or more input lines ('uci', 'position startpos moves e2e4',
// 'go depth 12'), and each line the engine prints comes back as one message, a string
// without its line feed. It runs as a browser's Web Worker
// (new Worker('engine-worker.js')) and as a Node worker thread (index.js starts it).
//
// The engine reads its input on a thread of its own, so 'stop', 'isready' and 'ponderhit'
// are answered while a search runs, as by the native engine. Two messages are not lines:
// a Uint8Array is input bytes, handed in as they are (as a pipe hands them to the native
// engine, no line feed added), and { input: 'end' } ends the input as a closed pipe ends
// the native engine's, which then answers a running search and exits.
//
// An engine that cannot start or stops on an error says so in a line of its own ('info
// string the engine could not start: ...', '... stopped on an error: ...') and ends: a
// Node worker then exits with status 1. A browser's worker shows no end of its own, so
// there the last line is 'info string the engine ended with status <n>'.
'use strict';

(function () {
  const inNode = typeof process === 'object' && !!(process.versions && process.versions.node) &&
                 typeof importScripts !== 'function';
  let post, options = {}, createModule;
  if (inNode) {
    const { parentPort, workerData } = require('worker_threads');
    const path = require('path');
    post = line => parentPort.postMessage(line);
    parentPort.on('message', receive);
    options = workerData || {};
    createModule = require(path.join(__dirname, 'marlet.js'));
    // Node's fetch cannot load a file: hand the loader the module's bytes itself.
    options.wasmBinary = require('fs').readFileSync(path.join(__dirname, 'marlet.wasm'));
  } else {
    importScripts('marlet.js');
    createModule = self.MarletEngine;
    post = line => self.postMessage(line);
    self.onmessage = event => receive(event.data);
    // The engine's own threads load the loader from its address, not this script's.
    options.mainScriptUrlOrBlob = new URL('marlet.js', self.location.href).href;
  }

  let engine = null;     // the module once it runs
  let staging = 0;       // a buffer in the engine's memory that input passes through
  const STAGING_SIZE = 1 << 16;
  const pending = [];    // input bytes not handed in yet, in order
  let ended = false, retry = null, stopped = false;
  const encoder = new TextEncoder();

  function receive(data) {
    if (stopped) return;
    if (typeof data === 'string') {
      pending.push(encoder.encode(data.endsWith('\n') ? data : data + '\n'));
    } else if (data instanceof Uint8Array) {
      if (data.length) pending.push(data);
    } else if (data && data.input === 'end') {
      ended = true;
    } else {
      return;
    }
    feed();
  }

  // Hands the waiting input to the engine. Its buffer is bounded: what does not fit now is
  // handed in a little later, so this thread never waits (it also carries the engine's
  // output and starts its threads).
  function feed() {
    if (!engine || retry !== null || stopped) return;
    while (pending.length) {
      const bytes = pending[0];
      const n = Math.min(bytes.length, STAGING_SIZE);
      new Uint8Array(engine.wasmMemory.buffer, staging, n).set(bytes.subarray(0, n));
      const taken = engine._marlet_input(staging, n);
      if (taken === bytes.length) pending.shift();
      else pending[0] = bytes.subarray(taken);
      if (taken < n) {
        retry = setTimeout(() => { retry = null; feed(); }, 5);
        return;
      }
    }
    if (ended) engine._marlet_end_input();
  }

  // The engine has ended with this status. A Node worker that the engine's own exit has
  // not ended is ended here.
  function finish(status) {
    if (stopped) return;
    stopped = true;
    if (inNode) {
      if (status !== 0) process.exit(status);
    } else {
      post('info string the engine ended with status ' + status);
      self.close();
    }
  }

  createModule(Object.assign(options, {
    print: post,
    // A fault the engine cannot go on from (it does not happen in a sound build) is
    // reported the way the engine reports everything else.
    onAbort: what => { if (!stopped) post('info string the engine stopped on an error: ' + what); finish(1); },
    onExit: finish,
  })).then(module => {
    engine = module;
    staging = engine._malloc(STAGING_SIZE);
    feed();
  }, error => {
    if (!stopped) post('info string the engine could not start: ' + error);
    finish(1);
  });
})();

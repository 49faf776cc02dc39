// A static server for the page, on this machine only, with the headers that make the page
// cross-origin isolated (without them a browser gives it no SharedArrayBuffer, and the
// engine's threads cannot start): the page and its libraries from web/, the engine from
// build/wasm/ under /engine/. Nothing is fetched from elsewhere, so the page runs offline.
//   node web/serve.mjs [--port N] [--engine DIR]      (make serve)
import http from 'node:http';
import { open } from 'node:fs/promises';
import path from 'node:path';
import { pipeline } from 'node:stream';
import { fileURLToPath } from 'node:url';

const WEB = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const port = Number(option('--port', process.env.PORT || 8026));
const engineDir = path.resolve(option('--engine', path.join(WEB, '../build/wasm')));
// Only these of the engine's build folder are served.
const ENGINE_FILES = new Set(['engine-worker.js', 'marlet.js', 'marlet.wasm', 'marlet.worker.js']);

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.wasm': 'application/wasm',
  '.json': 'application/json', '.map': 'application/json',
};

// The file a request names, or null: below web/ (its node_modules included) or one of the
// engine's files; never a path that leaves them.
function resolve(urlPath) {
  let p;
  try {
    p = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (p === '/') p = '/index.html';
  if (p.startsWith('/engine/')) {
    const name = p.slice('/engine/'.length);
    return ENGINE_FILES.has(name) ? path.join(engineDir, name) : null;
  }
  const file = path.normalize(path.join(WEB, p));
  if (!file.startsWith(WEB + path.sep) || path.basename(file) === 'serve.mjs') return null;
  return file;
}

// The file opened for reading, with its size, or null: what cannot be opened as a file is
// not found.
async function openFile(file) {
  if (!file) return null;
  let handle = null;
  try {
    handle = await open(file, 'r');
    const stat = await handle.stat();
    if (stat.isFile()) return { handle, size: stat.size };
  } catch {
    // not there, or not to be read
  }
  await handle?.close();
  return null;
}

const server = http.createServer(async (req, res) => {
  const headers = {
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Cross-Origin-Embedder-Policy': 'require-corp',
    'Cross-Origin-Resource-Policy': 'same-origin',
    'X-Content-Type-Options': 'nosniff',
    'Cache-Control': 'no-cache',
  };
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, headers).end();
    return;
  }
  const file = resolve(req.url);
  const opened = await openFile(file);
  if (!opened) {
    res.writeHead(404, { ...headers, 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  res.writeHead(200, {
    ...headers,
    'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    'Content-Length': opened.size,
  });
  if (req.method === 'HEAD') {
    await opened.handle.close();
    res.end();
    return;
  }
  // A read that fails once the answer has begun can only break it off; an answer broken
  // off by the browser closes the file.
  pipeline(opened.handle.createReadStream(), res, () => {});
});

// A port that is taken (or not to be had) ends the server with one line that says which,
// and how to choose another.
server.on('error', e => {
  const why = e.code === 'EADDRINUSE' ? 'is taken (by another server, or another make serve)'
    : e.code === 'EACCES' ? 'is not open to this user' : `cannot be listened on (${e.message})`;
  console.error(`port ${port} of 127.0.0.1 ${why}: choose another with PORT=<n>, as in make serve PORT=${port + 1}`);
  process.exit(1);
});

server.listen(port, '127.0.0.1', () => {
  console.log(`Marlet's page: http://127.0.0.1:${server.address().port}/ (engine from ${engineDir})`);
});

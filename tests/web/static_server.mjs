// static_server.mjs: the built page (build/web) on a local port, as any static server would serve it:
// no cache headers, only a Last-Modified from the file, and 304 to a request that has it already.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
};

// A site that isolates its pages gives them a clock of 5 us steps instead of 100 us.
const ISOLATION_HEADERS = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };

// Resolves to { url, close, bytesServed(), serve(root) }; every file served is counted, and
// serve(root) puts another directory (the next release) in the first one's place. With isolated,
// the site's pages are cross-origin isolated.
export function serveDirectory(root, { isolated = false } = {}) {
  const extraHeaders = isolated ? ISOLATION_HEADERS : {};
  let bytesServed = 0;
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(root, path.endsWith('/') ? `${path}index.html` : path);
    try {
      const modified = (await stat(file)).mtime;
      modified.setMilliseconds(0);
      const since = Date.parse(request.headers['if-modified-since'] || '');
      if (since >= modified.getTime()) {
        response.writeHead(304, extraHeaders).end();
        return;
      }
      const body = await readFile(file);
      bytesServed += body.length;
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file) || '.html'] || 'application/octet-stream',
        'Last-Modified': modified.toUTCString(),
        ...extraHeaders,
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () =>
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
        bytesServed: () => bytesServed,
        serve: (directory) => (root = directory),
      }),
    );
  });
}

// The web server of the browser tests, on 127.0.0.1 with a port of the system's choosing:
//   /page/<name>?type=<mime>&pace=<slow|fast>  a page with one link (#link) to the file below
//   /files/<name>?type=<mime>&pace=...         the file, as an attachment of that type (no
//                                              Content-Type header when type is empty)
// A slow file comes in pieces over about two seconds, so that the browser is still downloading
// when the host answers; a fast one comes at once and is finished before that.
import http from "node:http";

export const FILE_SIZE = 256 * 1024;
const PIECES = 16;
const PIECE_PAUSE_MS = 125;

// The bytes a served file holds: a pattern that a cut or a mix-up would change. A text type gets
// lines of text: Chromium looks into a text's first bytes and reports binary ones as
// application/octet-stream.
export function fileBytes(type) {
  if (type.startsWith("text/")) {
    let text = "";
    for (let line = 0; text.length < FILE_SIZE; line++) text += `line ${line} of the file\n`;
    return Buffer.from(text.slice(0, FILE_SIZE), "latin1");
  }
  const bytes = Buffer.alloc(FILE_SIZE);
  for (let i = 0; i < FILE_SIZE; i++) bytes[i] = (i * 31 + (i >> 8)) & 0xff;
  return bytes;
}

function page(name, query) {
  const href = `/files/${encodeURIComponent(name)}?${query}`;
  return `<!doctype html><html><head><meta charset="utf-8"><title>Downloads</title></head>
<body><p><a id="link" href="${href}">${name}</a></p></body></html>`;
}

async function sendFile(response, name, type, pace) {
  const headers = {
    "Content-Length": String(FILE_SIZE),
    "Content-Disposition": `attachment; filename="${name}"`,
    "Cache-Control": "no-store",
  };
  if (type) headers["Content-Type"] = type;
  response.writeHead(200, headers);
  const bytes = fileBytes(type);
  if (pace !== "slow") {
    response.end(bytes);
    return;
  }
  const piece = FILE_SIZE / PIECES;
  for (let i = 0; i < PIECES && !response.destroyed; i++) {
    response.write(bytes.subarray(i * piece, (i + 1) * piece));
    await new Promise((resolve) => setTimeout(resolve, PIECE_PAUSE_MS));
  }
  response.end();
}

// -> {origin, requests: [paths asked for], fileEnded: a promise kept when the first file's
//     response has ended, sent whole or cut off by the browser, close()}
export async function startServer() {
  const requests = [];
  let fileHasEnded;
  const fileEnded = new Promise((resolve) => (fileHasEnded = resolve));
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    requests.push(url.pathname);
    const [, kind, rawName] = url.pathname.split("/");
    const name = decodeURIComponent(rawName ?? "");
    const type = url.searchParams.get("type") ?? "";
    const pace = url.searchParams.get("pace") ?? "slow";
    if (kind === "page" && name) {
      response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      response.end(page(name, url.searchParams.toString()));
    } else if (kind === "files" && name) {
      response.on("close", () => fileHasEnded());
      sendFile(response, name, type, pace).catch(() => response.destroy());
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    fileEnded,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

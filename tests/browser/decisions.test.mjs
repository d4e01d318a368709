// The extension's decisions, without a browser: which downloads are declared, and which answers of
// the host hand a download over.
import assert from "node:assert/strict";
import { test } from "node:test";
import { BAD_ANSWER, HOST_FAILED, HOST_MISSING, hostFailure, readDeclaredAnswer, readHandOffAnswer } from "../../browser/src/answers.js";
import { canHandOver, isDeclared } from "../../browser/src/decide.js";

const shipped = [
  { extension: "zip", mimeType: "application/zip" },
  { extension: "tar", mimeType: "application/x-gtar" },
  { extension: "exe", mimeType: "application/x-msdownload" },
  { extension: "", mimeType: "application/x-nameless" },
  { extension: "tar.gz", mimeType: "application/x-compressed-tar" },
];

test("the type decides when there is one, else the file name's extension (browsers say octet-stream for none)", () => {
  const table = [
    // mimeType, fileName, declared
    ["application/zip", "a.bin", true],
    ["Application/ZIP; charset=binary", "a.bin", true],
    ["text/plain", "a.zip", false],
    ["application/x-zip", "a.zip", false],
    ["", "A.ZIP", true],
    [undefined, "/home/user/Downloads/a.Zip", true],
    [undefined, "C:\\Users\\user\\Downloads\\setup.EXE", true],
    [undefined, "backup.tar.gz", true],
    [undefined, "zip", false],
    [undefined, "a.zip.txt", false],
    [undefined, "README", false],
    [undefined, "folder.zip/README", false],
    ["   ", "notes.txt", false],
    ["application/octet-stream", "a.zip", true],
    ["application/octet-stream", "a.bin", false],
  ];
  for (const [mimeType, fileName, declared] of table) {
    assert.equal(isDeclared(shipped, { mimeType, fileName }), declared, `${mimeType} ${fileName}`);
  }
  assert.equal(isDeclared([], { mimeType: "application/zip", fileName: "a.zip" }), false);
  const withBinary = [...shipped, { extension: "exe", mimeType: "application/octet-stream" }];
  assert.equal(isDeclared(withBinary, { mimeType: "application/octet-stream", fileName: "a.bin" }), true);
});

test("only what the download manager can fetch is offered to it", () => {
  for (const url of ["http://h/a.zip", "HTTPS://h/a.zip", "ftp://h/a.zip"]) assert.ok(canHandOver(url), url);
  for (const url of ["blob:http://h/1", "data:application/zip,PK", "file:///a.zip", "javascript:0", "", "not a url"]) {
    assert.ok(!canHandOver(url), url);
  }
});

test("a hand-off counts only on ok and taken, both true", () => {
  assert.deepEqual(readHandOffAnswer({ id: 1, ok: true, taken: true }), { taken: true });
  const refused = { ok: false, taken: false, error: "manager-unreachable", message: "The manager is not running." };
  assert.deepEqual(readHandOffAnswer(refused), { taken: false, error: refused.error, message: refused.message });
  for (const answer of [
    { ok: true, taken: "true" },
    { ok: "true", taken: true },
    { ok: 1, taken: 1 },
    { ok: true },
    { ok: true, taken: false },
    { ok: false, taken: true, error: "x", message: "y" },
    { ok: false },
    null,
    [],
    "taken",
  ]) {
    const read = readHandOffAnswer(answer);
    assert.equal(read.taken, false, JSON.stringify(answer));
    assert.equal(typeof read.message, "string");
    assert.ok(read.message.length > 0);
  }
  assert.equal(readHandOffAnswer({ ok: false }).error, BAD_ANSWER);
});

test("the declared answer gives its pairs, or says why there are none", () => {
  const pairs = [{ extension: "zip", mimeType: "application/zip" }, { extension: "", mimeType: "application/x-a" }];
  assert.deepEqual(readDeclaredAnswer({ id: 1, ok: true, plugin: "C:\\K\\NPKestrand.dll", pairs }),
    { ok: true, plugin: "C:\\K\\NPKestrand.dll", pairs });
  assert.deepEqual(readDeclaredAnswer({ ok: true, pairs: [] }).pairs, []);
  const refused = readDeclaredAnswer({ ok: false, error: "plugin-refused", message: "Not the maker's plug-in.", plugin: "x" });
  assert.deepEqual(refused, { ok: false, error: "plugin-refused", message: "Not the maker's plug-in." });
  for (const answer of [
    { ok: true },
    { ok: true, pairs: "zip" },
    { ok: true, pairs: [{ extension: "zip" }] },
    { ok: true, pairs: [{ extension: 1, mimeType: "application/zip" }] },
    { ok: true, pairs: [null] },
    { ok: false, error: "plugin-refused" },
    undefined,
  ]) {
    const read = readDeclaredAnswer(answer);
    assert.equal(read.ok, false, JSON.stringify(answer));
    assert.equal(read.error, BAD_ANSWER);
  }
});

test("a host the browser cannot find is told apart from one that failed", () => {
  assert.equal(hostFailure(new Error("Specified native messaging host not found.")).error, HOST_MISSING);
  assert.equal(hostFailure(new Error("No such native application com.brannwick.kestrand")).error, HOST_MISSING);
  const exited = hostFailure(new Error("Native host has exited."));
  assert.equal(exited.error, HOST_FAILED);
  assert.match(exited.message, /Native host has exited\.$/);
});

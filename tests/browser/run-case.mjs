// node run-case.mjs CONFIG BROWSER CASE
// One case of cases.json in one browser, end to end: a download started by a click on a page of the
// local server, the extension loaded unpacked, the shipped host under Wine and the download-manager
// stand-in. Judged by what lands in the download folder and what the stand-in records. The case's
// folder stays under the build for a look after a failure.
import assert from "node:assert/strict";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { fileBytes } from "./lib/server.mjs";
import { describeError, sleep, startSession, until } from "./lib/session.mjs";
import { handOffLines, readRecord } from "./lib/windows.mjs";

const CASE_TIME_MS = 240000;
const API = "(globalThis.browser ?? globalThis.chrome)";

const handOffsIn = (lines) => lines.filter((line) => line.startsWith("message") || line.startsWith("started"));

// The ids of the notifications the extension shows now. Chromium keeps them; headless Firefox shows
// none at all, so there they cannot be seen.
function notificationIds(popup) {
  return popup.evaluate(`${API}.notifications.getAll().then(Object.keys)`);
}

async function expectTaken(session, browserName, testCase, url, last) {
  assert.match(last, /handed over to Kestrand/);
  const expected = handOffLines(url);
  // The stand-in handles the message, or starts, after the host has answered.
  const lines = await until("the stand-in to record the hand-off", async () => {
    const record = await readRecord(session.manager);
    return (testCase.via === "message" ? handOffsIn(record).length > 0 : record.includes("ended")) && record;
  }, 20000);
  if (testCase.via === "message") assert.deepEqual(handOffsIn(lines), [expected.message]);
  else for (const line of expected.started) assert.ok(lines.includes(line), `${line} in ${lines.join(" | ")}`);
  // The browser has let go of the download: give it a moment to write anything it still would.
  await sleep(1500);
  assert.deepEqual(await readdir(session.downloads), [], "nothing in the download folder");
  if (browserName === "chromium") {
    assert.ok((await notificationIds(session.popup)).some((id) => id.startsWith("kestrand-taken-")), "the taken notification");
  }
}

async function expectBrowser(session, browserName, testCase, last) {
  assert.match(last, /left to the browser/);
  const whole = fileBytes(testCase.type);
  await until("the file to land whole and alone", async () => {
    const entries = await readdir(session.downloads);
    if (entries.length !== 1 || entries[0] !== testCase.file) return false;
    return (await readFile(join(session.downloads, testCase.file))).equals(whole);
  });
  assert.deepEqual(handOffsIn(await readRecord(session.manager)), [], "the stand-in received nothing");
  if (browserName === "chromium") {
    const told = (await notificationIds(session.popup)).some((id) => id.startsWith("kestrand-failure-"));
    assert.equal(told, Boolean(testCase.told), "a notification says why the download was not taken");
  }
}

async function runCase(config, browserName, testCase) {
  const session = await startSession(config, browserName, `${browserName}-${testCase.name}`, testCase);
  try {
    const { popup, browser, server } = session;
    if (testCase.switchedOff) {
      await popup.click("#enabled");
      await until("the switch to be stored", () =>
        popup.evaluate(`${API}.storage.local.get("enabled").then((stored) => stored.enabled === false)`));
    }
    const query = new URLSearchParams({ type: testCase.type, pace: testCase.pace ?? "slow" });
    const name = encodeURIComponent(testCase.file);
    const page = await browser.newPage();
    await page.goto(`${server.origin}/page/${name}?${query}`);
    await page.click("#link");

    const last = await until("the popup to name the download", () =>
      popup.$eval("#last", (element) => element.textContent).then((text) => text.includes(testCase.file) && text), 120000);
    await server.fileEnded;
    if (testCase.expect === "taken") await expectTaken(session, browserName, testCase, `${server.origin}/files/${name}?${query}`, last);
    else await expectBrowser(session, browserName, testCase, last);
    console.log(`${browserName} ${testCase.name}: ${last}`);
  } finally {
    await session.close();
  }
}

const [configPath, browserName, caseName] = process.argv.slice(2);
const config = JSON.parse(await readFile(configPath, "utf8"));
const { cases } = JSON.parse(await readFile(new URL("./cases.json", import.meta.url), "utf8"));
const testCase = cases.find((candidate) => candidate.name === caseName);
if (!testCase) {
  console.error(`no case named ${caseName} in cases.json`);
  process.exit(2);
}
const timer = setTimeout(() => {
  console.error(`${browserName} ${caseName}: no result after ${CASE_TIME_MS / 1000} s`);
  process.exit(1);
}, CASE_TIME_MS);
try {
  await runCase(config, browserName, testCase);
  clearTimeout(timer);
  process.exit(0);
} catch (error) {
  console.error(`${browserName} ${caseName}: ${describeError(error)}\n${error.stack ?? ""}`);
  process.exit(1);
}

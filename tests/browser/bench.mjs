// node bench.mjs CONFIG [RUNS]
// The time from a download's start in the browser (the click on its link) to the download
// manager's receipt of its URL, in both browsers, through the extension, the shipped host under
// the 32-bit Wine and the manager stand-in:
//   warm: a Wine server is up and the manager runs (the stand-in's window gets the message);
//   cold: no Wine server is up and the manager does not run (the host starts Wine, then the
//         manager with the URL on its command line).
// The declared pairs are fresh before every run, so each run costs one start of the host.
// Prints the median and the range of RUNS runs per row.
import { spawn } from "node:child_process";
import { readFile } from "node:fs/promises";
import { dirname } from "node:path";
import { BROWSERS } from "./lib/browsers.mjs";
import { startSession, until } from "./lib/session.mjs";
import { readRecord } from "./lib/windows.mjs";

// Ends the Wine server of the win32 prefix, and with it every Windows program in that prefix.
function stopWine(config) {
  const root = dirname(dirname(config.wineRun32));
  return new Promise((resolve, reject) => {
    const child = spawn("bash", ["-c", 'root=$0; . "$root/cmake/wine-env.sh" && kestrand_wine_stop && "$KESTRAND_WINESERVER" -w', root], {
      env: { ...process.env, KESTRAND_WINE_ARCH: "win32" },
      stdio: "ignore",
    });
    child.on("error", reject);
    child.on("close", resolve);
  });
}

const count = (lines, prefix) => lines.filter((line) => line.startsWith(prefix)).length;

// One download by a click; -> milliseconds until the stand-in has recorded one more `prefix` line.
async function timeOneDownload(session, file, prefix) {
  const before = count(await readRecord(session.manager), prefix);
  const page = await session.browser.newPage();
  await page.goto(`${session.server.origin}/page/${file}?type=application%2Fzip&pace=fast`);
  const start = performance.now();
  await page.click("#link");
  await until(`the stand-in to record ${file}`, async () => count(await readRecord(session.manager), prefix) > before, 60000, 5);
  const elapsed = performance.now() - start;
  await until("the extension to finish with it", () =>
    session.popup.$eval("#last", (element) => element.textContent).then((text) => text.includes(file)));
  await page.close();
  return elapsed;
}

// Opening the popup again asks the host for the declared pairs, so that the next download need not.
async function freshDeclared(session) {
  await session.popup.reload().catch(() => {});
  await until("the popup to show the declared pairs", () =>
    session.popup.$eval("#declared", (element) => element.textContent.startsWith("Kestrand takes")).catch(() => false));
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  return `${median.toFixed(0).padStart(6)} ms  (${sorted[0].toFixed(0)} to ${sorted.at(-1).toFixed(0)})`;
}

const [configPath, runsText = "5"] = process.argv.slice(2);
const config = JSON.parse(await readFile(configPath, "utf8"));
const runs = Math.max(1, Number.parseInt(runsText, 10) || 5);
console.log(`download start -> the manager has the URL, median of ${runs} (range)`);
for (const browserName of Object.keys(BROWSERS)) {
  const session = await startSession(config, browserName, `bench-${browserName}`);
  try {
    const warm = [];
    for (let run = 0; run < runs; run++) {
      await freshDeclared(session);
      warm.push(await timeOneDownload(session, `warm-${run}.zip`, "message"));
    }
    console.log(`  ${browserName.padEnd(9)} warm ${summary(warm)}`);
    await session.setManager("started");
    const cold = [];
    for (let run = 0; run < runs; run++) {
      await freshDeclared(session);
      await stopWine(config);
      cold.push(await timeOneDownload(session, `cold-${run}.zip`, "started"));
    }
    console.log(`  ${browserName.padEnd(9)} cold ${summary(cold)}`);
  } finally {
    await session.close();
  }
}

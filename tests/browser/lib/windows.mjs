// The Windows side of a browser test, all in the win32 build's Wine prefix (the one its other tests
// use, with one Wine server kept up): a scratch copy of the shipped plug-in that "Plug-In" names,
// the download-manager stand-in, the shipped restool, and the launcher through which the browser
// starts the shipped KestrandHost.exe under the 32-bit Wine.
import { spawn } from "node:child_process";
import { chmod, copyFile, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";

const CONSOLE_KEY = "HKEY_CURRENT_USER\\Software\\Brannwick\\Kestrand\\Console";

// A Linux path as the Windows programs see it: Wine's drive Z: is the root folder.
export function windowsPath(path) {
  return "Z:" + path.replaceAll("/", "\\");
}

function shellQuoted(text) {
  return `'${text.replaceAll("'", "'\\''")}'`;
}

// Runs a Windows program of the build to its end; -> its output. A failure throws with its output.
export function runWindowsProgram(config, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(config.wineRun32, args, { stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (data) => (output += data));
    child.stderr.on("data", (data) => (output += data));
    child.on("error", reject);
    child.on("close", (code) => (code === 0 ? resolve(output) : reject(new Error(`${args.join(" ")} failed (${code}): ${output}`))));
  });
}

// The console key's values for one test: a value given as null is removed, "Parameter" always is.
export async function setConsoleValues(config, folder, values) {
  const escaped = (text) => text.replaceAll("\\", "\\\\").replaceAll('"', '\\"');
  const lines = ["REGEDIT4", "", `[${CONSOLE_KEY}]`, '"Parameter"=-'];
  for (const [name, value] of Object.entries(values)) {
    lines.push(value === null ? `"${name}"=-` : `"${name}"="${escaped(value)}"`);
  }
  const file = join(folder, "console.reg");
  await writeFile(file, lines.join("\r\n") + "\r\n");
  await runWindowsProgram(config, ["regedit", "/S", windowsPath(file)]);
}

// A copy of the shipped plug-in for this test alone.
export async function scratchPlugin(config, folder) {
  const plugin = join(folder, "NPKestrand.dll");
  await copyFile(config.plugin, plugin);
  return plugin;
}

export function declare(config, plugin, args) {
  return runWindowsProgram(config, [config.restool, "declare", windowsPath(plugin), ...args]);
}

// The download-manager stand-in, copied into the test's folder so that its record
// ("<program>.record") is the test's own.
export async function scratchManager(config, folder) {
  const program = join(folder, "manager.exe");
  await copyFile(config.managerStandIn, program);
  return { program, record: `${program}.record` };
}

export async function readRecord(manager) {
  try {
    return (await readFile(manager.record, "latin1")).split("\n").filter(Boolean);
  } catch {
    return [];
  }
}

// Starts the stand-in with its window "TfrmKSMain"; -> a function that ends it.
export async function startManagerWindow(config, manager, timeoutMs = 60000) {
  const child = spawn(config.wineRun32, [manager.program], { stdio: "ignore" });
  const deadline = Date.now() + timeoutMs;
  while (!(await readRecord(manager)).includes("running")) {
    if (child.exitCode !== null || Date.now() > deadline) {
      child.kill("SIGKILL");
      throw new Error(`the download-manager stand-in did not start (${(await readRecord(manager)).join(" | ")})`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return () => {
    child.kill("SIGKILL");
  };
}

// The program the browser starts as the native host: the shipped host under the 32-bit Wine, with
// the real HOME (Firefox runs with the test's own) and the test run's display.
export async function hostLauncher(config, folder) {
  const launcher = join(folder, "kestrand-host.sh");
  const environment = ["HOME", "DISPLAY", "KESTRAND_XVFB_DISPLAY"]
    .filter((name) => process.env[name] !== undefined)
    .map((name) => `export ${name}=${shellQuoted(process.env[name])}`);
  await writeFile(launcher, ["#!/bin/sh", ...environment, `exec ${shellQuoted(config.wineRun32)} ${shellQuoted(config.host)} "$@"`, ""].join("\n"));
  await chmod(launcher, 0o755);
  return launcher;
}

// A text as the stand-ins write it into their records (tests/plugin/RecordText.h): in double
// quotes, with CR, LF, tab, quote and backslash escaped, and every other byte outside printable
// ASCII as \xHH.
function recordQuoted(text) {
  const named = { "\r": "\\r", "\n": "\\n", "\t": "\\t", '"': '\\"', "\\": "\\\\" };
  const escape = (ch) => {
    if (named[ch]) return named[ch];
    const code = ch.charCodeAt(0);
    return code < 0x20 || code >= 0x7f ? `\\x${code.toString(16).toUpperCase().padStart(2, "0")}` : ch;
  };
  return `"${[...text].map(escape).join("")}"`;
}

// The lines by which the stand-in shows that it received the URL: the message with the hand-off
// text when it was running (Wine stores the value with its terminating zero), or its command line
// when the host started it.
export function handOffLines(url) {
  const stored = `-ieclick\r${url}\r\0`;
  return {
    message: `message 1038 wParam 246 lParam 0 Parameter ${recordQuoted(stored)} (${stored.length} bytes)`,
    started: ["argument 1 \"-ieclick\"", `argument 2 ${recordQuoted(url)}`],
  };
}

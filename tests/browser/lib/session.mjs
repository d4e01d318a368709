// One browser with the extension, the local server and the Windows side set up as a case asks:
// what run-case.mjs judges and bench.mjs times.
import { mkdir, rm } from "node:fs/promises";
import { join } from "node:path";
import { launchBrowser } from "./browsers.mjs";
import { startServer } from "./server.mjs";
import { declare, hostLauncher, scratchManager, scratchPlugin, setConsoleValues, startManagerWindow, windowsPath } from "./windows.mjs";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// -> check()'s first true value, polled until timeoutMs.
export async function until(what, check, timeoutMs = 60000, pollMs = 200) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(pollMs);
  }
}

// The extension's popup in a tab of its own; it shows what became of the last download.
// Firefox reports no load event for an extension page to the driver, so the page itself is waited
// for; and a navigation to the extension right after its install may end with the frame replaced
// (the page moves to the extension's process), which fails the wait at once. Such a start is
// tried again, in the same tab, until the time is up.
async function openPopup(browser, extensionOrigin, timeoutMs = 30000) {
  const popup = await browser.newPage();
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    popup.goto(`${extensionOrigin}/popup.html`).catch(() => {});
    try {
      await popup.waitForSelector("#enabled", { timeout: Math.max(1000, deadline - Date.now()) });
      return popup;
    } catch (error) {
      if (Date.now() >= deadline) throw error;
      console.error(`the popup did not open (${describeError(error)}); trying again`);
      await sleep(500);
    }
  }
}

// An error with the chain of its causes, which the driver's wrapping errors hide.
export function describeError(error) {
  const parts = [];
  for (let current = error; current; current = current.cause) parts.push(current.message ?? String(current));
  return parts.join(" <- ");
}

// setup: {declare: restool declare's options, plugin: "none" for a file that is no plug-in,
//         manager: "window" (default) | "started" | "absent", host: "missing" for none}
// -> {folder, downloads, manager, server, browser, popup, setManager(mode), close()}
export async function startSession(config, browserName, folderName, setup = {}) {
  const folder = join(config.scratchDir, folderName);
  await rm(folder, { recursive: true, force: true });
  await mkdir(folder, { recursive: true });
  const downloads = join(folder, "downloads");
  const cleanups = [];
  const close = async () => {
    for (const cleanup of cleanups.reverse()) {
      try {
        await cleanup();
      } catch {
        // Ending what the session started; a browser that has gone already is fine.
      }
    }
  };
  try {
    const plugin = await scratchPlugin(config, folder);
    const manager = await scratchManager(config, folder);
    let stopManager = null;
    cleanups.push(() => stopManager?.());
    // The stand-in runs with its window, or is named by "KestrandPath" for the host to start, or
    // neither. Each Wine program takes seconds to start on a loaded machine: what does not depend
    // on another runs beside it.
    const setManager = async (mode) => {
      stopManager?.();
      stopManager = null;
      const [values, started] = await Promise.allSettled([
        setConsoleValues(config, folder, {
          "Plug-In": windowsPath(setup.plugin === "none" ? manager.program : plugin),
          KestrandPath: mode === "started" ? windowsPath(manager.program) : null,
        }),
        mode === "window" ? startManagerWindow(config, manager) : null,
      ]);
      if (started.status === "fulfilled") stopManager = started.value;
      for (const result of [values, started]) if (result.status === "rejected") throw result.reason;
    };
    await Promise.all([setup.declare ? declare(config, plugin, setup.declare) : null, setManager(setup.manager ?? "window")]);
    const launcher = setup.host === "missing" ? null : await hostLauncher(config, folder);
    const server = await startServer();
    cleanups.push(server.close);
    const { browser, extensionOrigin } = await launchBrowser(browserName, { config, folder, downloads, launcher });
    cleanups.push(() => browser.close());
    const popup = await openPopup(browser, extensionOrigin);
    return { folder, downloads, manager, server, browser, popup, setManager, close };
  } catch (error) {
    await close();
    throw error;
  }
}

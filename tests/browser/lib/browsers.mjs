// Debian's chromium and firefox-esr, headless, each with a profile of the test's own: the unpacked
// extension from dist/extension, the native host registered where that browser looks for it (a
// Chromium profile's NativeMessagingHosts folder; ~/.mozilla/native-messaging-hosts of the HOME
// Firefox runs with), and downloads going to the test's folder without asking.
import { access, constants, mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

export const BROWSERS = {
  chromium: { executable: "/usr/bin/chromium", launch: launchChromium },
  firefox: { executable: "/usr/bin/firefox-esr", launch: launchFirefox },
};

// A fixed address for the extension's pages in Firefox, which otherwise picks one per profile.
const FIREFOX_EXTENSION_UUID = "6d1e3a52-5b0c-4f3e-9a57-7c2b9e4d1f08";

// Without these, a headless Chromium run as root does not start, or tries to reach the network.
const CHROMIUM_FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The shipped host manifest of a browser family (config.hostManifests, beside the host), pointing
// at the test's launcher instead of the host itself.
async function hostRegistration(config, family, launcher) {
  const shipped = JSON.parse(await readFile(config.hostManifests[family], "utf8"));
  return JSON.stringify({ ...shipped, path: launcher });
}

async function launchChromium({ config, folder, downloads, launcher }) {
  const profile = join(folder, "chromium-profile");
  await mkdir(join(profile, "Default"), { recursive: true });
  await writeFile(join(profile, "Default", "Preferences"),
    JSON.stringify({ download: { default_directory: downloads, prompt_for_download: false, directory_upgrade: true } }));
  if (launcher) {
    await mkdir(join(profile, "NativeMessagingHosts"), { recursive: true });
    await writeFile(join(profile, "NativeMessagingHosts", `${config.hostName}.json`),
      await hostRegistration(config, "chromium", launcher));
  }
  const extension = join(config.extensionDir, "chromium");
  const browser = await puppeteer.launch({
    browser: "chrome",
    executablePath: BROWSERS.chromium.executable,
    headless: true,
    userDataDir: profile,
    args: [...CHROMIUM_FLAGS, `--load-extension=${extension}`, `--disable-extensions-except=${extension}`],
    ignoreDefaultArgs: ["--disable-extensions"],
  });
  return { browser, extensionOrigin: `chrome-extension://${config.chromiumExtensionId}` };
}

async function launchFirefox({ config, folder, downloads, launcher }) {
  const home = join(folder, "firefox-home");
  await mkdir(home, { recursive: true });
  if (launcher) {
    const hosts = join(home, ".mozilla", "native-messaging-hosts");
    await mkdir(hosts, { recursive: true });
    await writeFile(join(hosts, `${config.hostName}.json`), await hostRegistration(config, "firefox", launcher));
  }
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: BROWSERS.firefox.executable,
    headless: true,
    userDataDir: join(folder, "firefox-profile"),
    // Lets the test open the extension's own pages (the popup) in a tab.
    args: ["--remote-allow-system-access"],
    env: { ...process.env, HOME: home },
    extraPrefsFirefox: {
      "browser.download.dir": downloads,
      "browser.download.folderList": 2,
      "browser.download.useDownloadDir": true,
      "browser.download.always_ask_before_handling_new_types": false,
      "extensions.webextensions.uuids": JSON.stringify({ [config.firefoxExtensionId]: FIREFOX_EXTENSION_UUID }),
    },
  });
  await browser.installExtension(join(config.extensionDir, "firefox"));
  return { browser, extensionOrigin: `moz-extension://${FIREFOX_EXTENSION_UUID}` };
}

// -> {browser, extensionOrigin}; the caller closes the browser.
export async function launchBrowser(name, options) {
  const entry = BROWSERS[name];
  if (!entry) throw new Error(`no browser named ${name}`);
  await access(entry.executable, constants.X_OK).catch(() => {
    throw new Error(`${entry.executable} is missing: scripts/setup.sh installs Debian's ${name === "firefox" ? "firefox-esr" : name}`);
  });
  await mkdir(options.downloads, { recursive: true });
  return entry.launch(options);
}

// One download's way: judged by the declared pairs, offered to the host, and told to the user.
// Whatever goes wrong leaves the download to the browser; only the host's plain "taken" hands it
// over.
import { readHandOffAnswer } from "./answers.js";
import { currentDeclared } from "./declared.js";
import { baseName, canHandOver, isDeclared } from "./decide.js";
import { askHost } from "./host.js";
import { tellNotTaken, tellTaken } from "./notify.js";
import { firstTimeTold, forgetTold, handOverEnabled, storeLastDownload } from "./state.js";
import { DECLARED_UNKNOWN, HAND_OVER_OFF, LEFT_TO_BROWSER, LINK_NOT_TAKEN, NOT_DECLARED, NOT_FETCHABLE } from "./texts.js";

// download: {url, mimeType, fileName, referrer}, the browser's view of it.
function remember(download, outcome, message = "") {
  return storeLastDownload({ fileName: download.fileName, url: download.url, outcome, message });
}

async function handOff(download) {
  const request = { request: "handOff", url: download.url };
  for (const field of ["mimeType", "fileName", "referrer"]) {
    if (typeof download[field] === "string" && download[field] !== "") request[field] = download[field];
  }
  return readHandOffAnswer(await askHost(request));
}

// True when the download manager took the download: the caller then removes the browser's own
// download and calls downloadTaken.
export async function offerDownload(download) {
  if (!(await handOverEnabled())) {
    await remember(download, "left", HAND_OVER_OFF);
    return false;
  }
  if (!canHandOver(download.url)) {
    await remember(download, "left", NOT_FETCHABLE);
    return false;
  }
  const declared = await currentDeclared();
  if (!declared.ok) {
    await remember(download, "failed", declared.message);
    if (await firstTimeTold(declared.error)) await tellNotTaken(declared.message, DECLARED_UNKNOWN);
    return false;
  }
  await forgetTold();
  if (!isDeclared(declared.pairs, download)) {
    await remember(download, "left", NOT_DECLARED);
    return false;
  }
  const result = await handOff(download);
  if (!result.taken) {
    await remember(download, "failed", result.message);
    await tellNotTaken(result.message, LEFT_TO_BROWSER);
  }
  return result.taken;
}

export async function downloadTaken(download) {
  await remember(download, "taken");
  await tellTaken();
}

// The link menu's item: any link, whatever its type, and whether or not hand-over is on.
export async function handLinkOver(url, referrer) {
  let fileName = "";
  try {
    fileName = baseName(decodeURIComponent(new URL(url).pathname));
  } catch {
    // A name is only for the record; the URL goes over as it is.
  }
  const link = { url, referrer, fileName };
  const result = await handOff(link);
  if (result.taken) {
    await downloadTaken(link);
  } else {
    await remember(link, "failed", result.message);
    await tellNotTaken(result.message, LINK_NOT_TAKEN);
  }
}

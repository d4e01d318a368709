// The extension's background: sees each download start, hands the declared ones to the download
// manager through the native host, and offers any link to it from the link menu.
import { api, holdsDownloads } from "./api.js";
import { baseName } from "./decide.js";
import { refreshDeclared } from "./declared.js";
import { downloadTaken, handLinkOver, offerDownload } from "./handover.js";
import { listenForClicks } from "./notify.js";
import { MENU_TITLE } from "./texts.js";

const MENU_ID = "kestrand-download-link";

function viewOf(item) {
  return { url: item.finalUrl || item.url, mimeType: item.mime, fileName: baseName(item.filename), referrer: item.referrer };
}

// Stops the browser's own download and leaves no file of it: a running download is cancelled
// (the browser deletes its partial file), a finished one deleted; then it leaves the list.
async function removeBrowserDownload(id) {
  try {
    await api.downloads.cancel(id);
  } catch {
    // Finished before it could be cancelled: deleted below.
  }
  const [item] = await api.downloads.search({ id });
  if (item?.state === "complete") {
    try {
      await api.downloads.removeFile(id);
    } catch (error) {
      console.warn("Kestrand: the finished download could not be deleted:", error);
    }
  }
  await api.downloads.erase({ id });
}

async function offer(item) {
  const download = viewOf(item);
  try {
    return (await offerDownload(download)) ? download : null;
  } catch (error) {
    console.error("Kestrand: the download stays with the browser:", error);
    return null;
  }
}

async function takeOver(item, download) {
  try {
    await removeBrowserDownload(item.id);
    await downloadTaken(download);
    return true;
  } catch (error) {
    console.error("Kestrand: the browser's download could not be removed:", error);
    return false;
  }
}

if (holdsDownloads) {
  // The Chromium family waits with the download's file until suggest() is called: nothing is
  // written under the download's name before the host has answered. A download that could not be
  // removed after all is let go on rather than held for ever.
  api.downloads.onDeterminingFilename.addListener((item, suggest) => {
    offer(item)
      .then((download) => download && takeOver(item, download))
      .then((removed) => removed || suggest());
    return true;
  });
} else {
  // Firefox has no such hold: the download runs while the host is asked, and may even be finished
  // when it answers.
  api.downloads.onCreated.addListener((item) => {
    if (item.state === "interrupted") return;
    offer(item).then((download) => download && takeOver(item, download));
  });
}

async function createMenu() {
  await api.contextMenus.removeAll();
  api.contextMenus.create({ id: MENU_ID, title: MENU_TITLE, contexts: ["link"] });
}

api.contextMenus.onClicked.addListener((info) => {
  if (info.menuItemId === MENU_ID && info.linkUrl) handLinkOver(info.linkUrl, info.pageUrl);
});

api.runtime.onInstalled.addListener(() => {
  createMenu();
  refreshDeclared();
});
api.runtime.onStartup.addListener(() => {
  createMenu();
  refreshDeclared();
});
listenForClicks();

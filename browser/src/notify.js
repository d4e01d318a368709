// Notifications. One that says a download was not taken leads to the maker's support page when
// clicked. A notification that cannot be shown changes nothing about the download.
import { api } from "./api.js";
import { SUPPORT_PAGE_URL } from "./settings.js";
import { CLICK_FOR_HELP, NOT_TAKEN_TITLE, TAKEN_MESSAGE, TAKEN_TITLE } from "./texts.js";

const ICON = "icons/48.png";
const FAILURE_PREFIX = "kestrand-failure-";

let counter = 0;

async function show(id, title, message) {
  try {
    await api.notifications.create(id, { type: "basic", iconUrl: api.runtime.getURL(ICON), title, message });
  } catch (error) {
    console.warn("Kestrand: a notification could not be shown:", error);
  }
}

export function tellTaken() {
  return show(`kestrand-taken-${Date.now()}-${counter++}`, TAKEN_TITLE, TAKEN_MESSAGE);
}

// reason: the host's or the extension's sentence; consequence: what happens now.
export function tellNotTaken(reason, consequence) {
  return show(`${FAILURE_PREFIX}${Date.now()}-${counter++}`, NOT_TAKEN_TITLE, `${reason} ${consequence} ${CLICK_FOR_HELP}`);
}

export function listenForClicks() {
  api.notifications.onClicked.addListener((id) => {
    if (id.startsWith(FAILURE_PREFIX)) {
      api.tabs.create({ url: SUPPORT_PAGE_URL }).catch(() => {});
    }
    api.notifications.clear(id).catch(() => {});
  });
}

// What the extension remembers. storage.local outlives a restart of the browser (the switch, the
// declared pairs, the last download's outcome); storage.session lasts until the browser ends.
import { api } from "./api.js";

const local = api.storage.local;
const session = api.storage.session;

export async function handOverEnabled() {
  const { enabled } = await local.get("enabled");
  return enabled !== false;
}

export function setHandOverEnabled(enabled) {
  return local.set({ enabled: Boolean(enabled) });
}

// {ok, pairs, plugin} or {ok: false, error, message}, with the time it was asked (fetchedAt).
export async function storedDeclared() {
  const { declared } = await local.get("declared");
  return declared ?? null;
}

export function storeDeclared(declared) {
  return local.set({ declared: { ...declared, fetchedAt: Date.now() } });
}

// {fileName, url, outcome: "taken" | "left" | "failed", message, at}
export async function lastDownload() {
  const { last } = await local.get("last");
  return last ?? null;
}

export function storeLastDownload(last) {
  return local.set({ last: { ...last, at: Date.now() } });
}

// A failure to learn the declared pairs is told once per browser session and cause, not at
// every download; a later success forgets it.
export async function firstTimeTold(error) {
  const { told = [] } = await session.get("told");
  if (told.includes(error)) return false;
  await session.set({ told: [...told, error] });
  return true;
}

export function forgetTold() {
  return session.remove("told");
}

// Wakes the popup's view when anything it shows changes.
export function onChanged(listener) {
  api.storage.onChanged.addListener((changes, area) => {
    if (area === "local") listener(changes);
  });
}

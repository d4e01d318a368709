// The extension API: `browser` in Firefox, `chrome` in the Chromium family. Both return promises
// under Manifest V3.
export const api = globalThis.browser ?? globalThis.chrome;

// Only the Chromium family lets an extension hold a download before its file is named.
export const holdsDownloads = Boolean(api.downloads?.onDeterminingFilename);

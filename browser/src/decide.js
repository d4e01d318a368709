// Which downloads go to the download manager: the same rule by which a browser gives a stream to
// the plug-in. The type the server sent decides; only a download without one is judged by its
// file name's extension. Both compare without regard to case. Plain functions, no browser API, so
// that node tests them as they are.

// What both browser families report for a response that named no type.
const NO_TYPE = "application/octet-stream";

// The schemes the download manager can fetch; anything else (blob:, data:, file:) stays with the
// browser, which alone can read it.
const HANDED_OVER_SCHEMES = new Set(["http:", "https:", "ftp:"]);

export function canHandOver(url) {
  try {
    return HANDED_OVER_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

// "Application/ZIP; charset=binary" -> "application/zip"; no type -> "".
export function mimeEssence(mimeType) {
  if (typeof mimeType !== "string") return "";
  return mimeType.split(";")[0].trim().toLowerCase();
}

// The name's last part, for a path from either family of systems.
export function baseName(path) {
  if (typeof path !== "string") return "";
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

// True when the name ends with "." and the extension ("tar.gz" matches "a.tar.gz"). An empty
// extension, which a pair may hold, matches no name.
export function hasExtension(fileName, extension) {
  const wanted = typeof extension === "string" ? extension.trim().toLowerCase() : "";
  if (wanted === "") return false;
  const name = baseName(fileName).toLowerCase();
  return name.length > wanted.length + 1 && name.endsWith("." + wanted);
}

// pairs: [{extension, mimeType}] as the plug-in declares them.
// A declared NO_TYPE is taken as a type like any other; undeclared, it counts as no type.
export function isDeclared(pairs, { mimeType, fileName }) {
  const type = mimeEssence(mimeType);
  if (type !== "" && pairs.some((pair) => mimeEssence(pair.mimeType) === type)) return true;
  if (type !== "" && type !== NO_TYPE) return false;
  return pairs.some((pair) => hasExtension(fileName, pair.extension));
}

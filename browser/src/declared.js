// The pairs the installed plug-in declares, as the host reads them. They are kept and asked again
// when they may have changed: at the browser's start, when the popup opens, and once they are a
// minute old (PlugTuner may have set others meanwhile). A failure is stored for the popup but
// never relied on: the next download asks again.
import { readDeclaredAnswer } from "./answers.js";
import { askHost } from "./host.js";
import { storeDeclared, storedDeclared } from "./state.js";

export const DECLARED_MAX_AGE_MS = 60 * 1000;

let asking = null;

// Asks the host now; concurrent callers share one request.
export function refreshDeclared() {
  if (!asking) {
    asking = (async () => {
      const declared = readDeclaredAnswer(await askHost({ request: "declared" }));
      await storeDeclared(declared);
      return declared;
    })().finally(() => {
      asking = null;
    });
  }
  return asking;
}

export async function currentDeclared() {
  const stored = await storedDeclared();
  if (stored?.ok && Date.now() - stored.fetchedAt < DECLARED_MAX_AGE_MS) return stored;
  return refreshDeclared();
}

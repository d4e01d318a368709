// The toolbar button's popup: the switch, what the plug-in declares (asked anew at each opening)
// and what became of the last download.
import { refreshDeclared } from "./declared.js";
import { HELP_PAGE_URL } from "./settings.js";
import { handOverEnabled, lastDownload, onChanged, setHandOverEnabled, storedDeclared } from "./state.js";

const OUTCOMES = {
  taken: "handed over to Kestrand",
  left: "left to the browser",
  failed: "left to the browser",
};

function show(id, text, problem = false) {
  const element = document.getElementById(id);
  element.textContent = text;
  element.classList.toggle("problem", problem);
}

function showDeclared(declared) {
  if (!declared) return;
  if (!declared.ok) {
    show("declared", declared.message, true);
    return;
  }
  const extensions = [...new Set(declared.pairs.map((pair) => pair.extension).filter(Boolean))];
  show("declared", declared.pairs.length === 0
    ? "The plug-in declares no types: every download stays with the browser."
    : `Kestrand takes ${declared.pairs.length} types (${extensions.join(", ")}).`);
}

function showLast(last) {
  if (!last) return;
  const reason = last.message ? ` ${last.message}` : "";
  show("last", `Last download: ${last.fileName || last.url}, ${OUTCOMES[last.outcome] ?? last.outcome}.${reason}`,
    last.outcome === "failed");
}

async function start() {
  const enabled = document.getElementById("enabled");
  enabled.checked = await handOverEnabled();
  enabled.addEventListener("change", () => setHandOverEnabled(enabled.checked));
  document.getElementById("help").href = HELP_PAGE_URL;
  showLast(await lastDownload());
  onChanged((changes) => {
    if (changes.declared) showDeclared(changes.declared.newValue);
    if (changes.last) showLast(changes.last.newValue);
  });
  showDeclared(await refreshDeclared());
}

start();

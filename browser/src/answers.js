// What the host's answers mean. Only an answer that says so plainly counts as a hand-off: the
// browser's download is cancelled on `ok: true, taken: true` and on nothing else. Plain functions,
// no browser API.

export const HOST_MISSING = "host-missing";
export const HOST_FAILED = "host-failed";
export const HOST_TIMEOUT = "host-timeout";
export const BAD_ANSWER = "bad-answer";

const OWN_MESSAGES = {
  [HOST_MISSING]: "The Kestrand host is not installed for this browser.",
  [HOST_TIMEOUT]: "The Kestrand host did not answer in time.",
  [BAD_ANSWER]: "The Kestrand host gave an answer this extension does not understand.",
};

function isObject(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A failure in the shape of the host's own error answers.
export function failure(error, message) {
  return { ok: false, error, message: message || OWN_MESSAGES[error] || OWN_MESSAGES[BAD_ANSWER] };
}

// A refusal as the host words it; a malformed one counts as not understood.
function refusal(answer) {
  if (answer.ok === false && typeof answer.error === "string" && typeof answer.message === "string") {
    return failure(answer.error, answer.message);
  }
  return failure(BAD_ANSWER);
}

// -> {ok: true, pairs, plugin} or {ok: false, error, message}
export function readDeclaredAnswer(answer) {
  if (!isObject(answer)) return failure(BAD_ANSWER);
  if (answer.ok !== true) return refusal(answer);
  const pairs = answer.pairs;
  const wellFormed =
    Array.isArray(pairs) &&
    pairs.every((pair) => isObject(pair) && typeof pair.extension === "string" && typeof pair.mimeType === "string");
  if (!wellFormed) return failure(BAD_ANSWER);
  return {
    ok: true,
    plugin: typeof answer.plugin === "string" ? answer.plugin : "",
    pairs: pairs.map(({ extension, mimeType }) => ({ extension, mimeType })),
  };
}

function notTaken({ error, message }) {
  return { taken: false, error, message };
}

// -> {taken: true} or {taken: false, error, message}
export function readHandOffAnswer(answer) {
  if (!isObject(answer)) return notTaken(failure(BAD_ANSWER));
  if (answer.ok === true && answer.taken === true) return { taken: true };
  if (answer.ok === true) return notTaken(failure(BAD_ANSWER));
  return notTaken(refusal(answer));
}

// A request that got no answer: the browser's error when it could not start or talk to the host.
// The two families word a missing host differently.
export function hostFailure(error) {
  const text = error instanceof Error ? error.message : String(error);
  if (/not found|no such native application/i.test(text)) return failure(HOST_MISSING);
  return failure(HOST_FAILED, `The Kestrand host could not be used: ${text.replace(/\.?$/, ".")}`);
}

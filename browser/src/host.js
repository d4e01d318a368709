// Requests to the native host. The browser starts the host for each request and ends it when the
// answer is in; a request that gets no answer in time counts as failed, and the caller leaves
// the download to the browser.
import { api } from "./api.js";
import { BAD_ANSWER, HOST_TIMEOUT, failure, hostFailure } from "./answers.js";
import { NATIVE_HOST_NAME } from "./settings.js";

// Long enough for a host that starts cold under load; the browser's download waits meanwhile.
export const ANSWER_TIMEOUT_MS = 30000;

let nextId = 1;
const TIMED_OUT = Symbol("timed out");

// -> the host's answer, or a failure of the same shape when there is none.
export async function askHost(request, timeoutMs = ANSWER_TIMEOUT_MS) {
  const id = nextId++;
  let timer;
  const timeout = new Promise((resolve) => {
    timer = setTimeout(() => resolve(TIMED_OUT), timeoutMs);
  });
  try {
    const answer = await Promise.race([api.runtime.sendNativeMessage(NATIVE_HOST_NAME, { ...request, id }), timeout]);
    if (answer === TIMED_OUT) return failure(HOST_TIMEOUT);
    // An answer to another request is no answer. One without an id is the host's refusal of a
    // request it could not read; the browser started this host for this request alone.
    if (answer !== null && typeof answer === "object" && "id" in answer && answer.id !== id) return failure(BAD_ANSWER);
    return answer;
  } catch (error) {
    return hostFailure(error);
  } finally {
    clearTimeout(timer);
  }
}

// Asking the explorer. Every answer comes back as
//   {ok: true, answer} or {ok: false, status, error, field}
// and never as a rejection: a network failure is status 0, "the explorer
// is not answering". A failure that may pass (no answer, 503) is asked
// once more after a second.

const notAnswering = 'the explorer is not answering';

function pause(ms) {
  return new Promise((resolve) => { setTimeout(resolve, ms); });
}

async function askOnce(path, query) {
  let reply;
  try {
    reply = await fetch(path + '?' + query);
  } catch {
    return { ok: false, status: 0, error: notAnswering, field: null };
  }
  let answer = null;
  try {
    answer = await reply.json();
  } catch {
    answer = { error: `the explorer answered ${reply.status} without its figures` };
  }
  if (reply.ok) return { ok: true, answer };
  return { ok: false, status: reply.status, error: answer.error || `the explorer answered ${reply.status}`, field: answer.field || null };
}

export function passing(got) {
  return !got.ok && (got.status === 0 || got.status === 503);
}

export async function ask(path, query) {
  const got = await askOnce(path, query);
  if (!passing(got)) return got;
  await pause(1000);
  return askOnce(path, query);
}

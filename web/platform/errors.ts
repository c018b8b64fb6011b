// What a failure says to the person, and what it means to the code.
//
// A host failure is one text written for the person: a system failure is the
// system's own message, in the language of the user's locale, followed by
// " (os error N)" ("Arquivo ou diretório inexistente (os error 2)" on a
// Brazilian PC); the host's own refusals are short fixed forms
// ("forbidden path: <path>"). Show `errorText` to the person unchanged, and
// decide on `errorCode`, never on the words: the same failure reads
// differently under every locale, and only the number and the fixed forms
// stay put.
//
// Easy to get wrong:
// - N is Linux's errno (the host runs on Linux only). A text that wraps a
//   system failure ("create secure dir error: … (os error 17)") has that
//   failure's code.
// - The host's own forms come first: "data key unavailable: … (os error 2)"
//   is DATA_KEY_UNAVAILABLE (the bulk read had no key; the page reads by
//   itself), not a missing file.
// - SQLite's failures end in " (sqlite error N)", N its extended result
//   code, and, where the system call under it failed, " (os error N)" after
//   that: the system's code then wins ("database or disk is full (sqlite
//   error 13) (os error 28)" is ENOSPC), else the SQLite one names it
//   (SQLITE_FULL, SQLITE_READONLY, …, by its primary code).
// - A failure without a code (our own thrown Errors, SQLite's refusals of a
//   statement) answers null: it is shown, not classified.
// - Each form below is pinned by the cases of tests/contract/*.json that
//   carry a "code", which the host and the Node double both pass: change a
//   host text there and here together.

type SystemErrorCode =
  | 'EPERM'
  | 'ENOENT'
  | 'EINTR'
  | 'EIO'
  | 'EBADF'
  | 'EAGAIN'
  | 'ENOMEM'
  | 'EACCES'
  | 'EBUSY'
  | 'EEXIST'
  | 'EXDEV'
  | 'ENOTDIR'
  | 'EISDIR'
  | 'EINVAL'
  | 'ENFILE'
  | 'EMFILE'
  | 'ETXTBSY'
  | 'EFBIG'
  | 'ENOSPC'
  | 'EROFS'
  | 'EMLINK'
  | 'ENAMETOOLONG'
  | 'ENOTEMPTY'
  | 'ELOOP'
  | 'ETIMEDOUT'
  | 'ECONNREFUSED'
  | 'EDQUOT';

// The host's own refusals that callers tell apart.
type HostRefusalCode =
  // a path outside the granted folders (the file scope)
  | 'FORBIDDEN_PATH'
  // a command the grant does not list, or a call from another page or frame
  | 'NOT_ALLOWED'
  // a granted command this system does not carry out
  | 'NOT_SUPPORTED'
  // a name no one answers to
  | 'UNKNOWN_COMMAND'
  // the host's bulk read found no usable key file
  | 'DATA_KEY_UNAVAILABLE'
  // a write to a store file that was deleted or replaced since it was opened
  | 'STORE_FILE_GONE'
  // a call the host answers only to a signed-in page
  | 'SIGNED_OUT';

// SQLite's primary result codes of a failing storage, the only ones the host
// marks (src/ext/sql.cpp); another would keep its number: `SQLITE_<N>`.
type SqliteErrorCode = 'SQLITE_PERM' | 'SQLITE_READONLY' | 'SQLITE_IOERR' | 'SQLITE_CORRUPT' | 'SQLITE_FULL' | 'SQLITE_CANTOPEN' | 'SQLITE_NOTADB';

// An errno without a name here keeps its number: `ERRNO_<N>`.
export type ErrorCode = SystemErrorCode | HostRefusalCode | SqliteErrorCode | `ERRNO_${number}` | `SQLITE_${number}`;

const ERRNO_NAMES: Record<number, SystemErrorCode> = {
  1: 'EPERM',
  2: 'ENOENT',
  4: 'EINTR',
  5: 'EIO',
  9: 'EBADF',
  11: 'EAGAIN',
  12: 'ENOMEM',
  13: 'EACCES',
  16: 'EBUSY',
  17: 'EEXIST',
  18: 'EXDEV',
  20: 'ENOTDIR',
  21: 'EISDIR',
  22: 'EINVAL',
  23: 'ENFILE',
  24: 'EMFILE',
  26: 'ETXTBSY',
  27: 'EFBIG',
  28: 'ENOSPC',
  30: 'EROFS',
  31: 'EMLINK',
  36: 'ENAMETOOLONG',
  39: 'ENOTEMPTY',
  40: 'ELOOP',
  110: 'ETIMEDOUT',
  111: 'ECONNREFUSED',
  122: 'EDQUOT',
};

// The host builds each of these in one place (src/shell/scope.cpp,
// src/shell/bridge.cpp, src/ext/sql.cpp, src/ext/session_gate.h); command
// names carry no blank.
const HOST_FORMS: ReadonlyArray<readonly [HostRefusalCode, RegExp]> = [
  ['FORBIDDEN_PATH', /^forbidden path: /],
  ['DATA_KEY_UNAVAILABLE', /^data key unavailable(?:: |$)/],
  ['NOT_SUPPORTED', /^command \S+ is not supported on this system$/],
  ['NOT_ALLOWED', /^\S+\|\S* not allowed$|^command \S+ not allowed(?: from this frame|: calls are accepted only from the application's own page)$/],
  ['UNKNOWN_COMMAND', /^command \S+ not found$/],
  ['STORE_FILE_GONE', /^store file removed or replaced: /],
  ['SIGNED_OUT', /^Acesso negado: entre com seu usuário e senha para continuar\.$/],
];

const SQLITE_NAMES: Record<number, SqliteErrorCode> = {
  3: 'SQLITE_PERM',
  8: 'SQLITE_READONLY',
  10: 'SQLITE_IOERR',
  11: 'SQLITE_CORRUPT',
  13: 'SQLITE_FULL',
  14: 'SQLITE_CANTOPEN',
  26: 'SQLITE_NOTADB',
};

const OS_ERROR_SUFFIX = / \(os error (\d+)\)$/;
const SQLITE_ERROR_SUFFIX = / \(sqlite error (\d+)\)(?: \(os error \d+\))?$/;

// For a failure that must read as one even when it carries no text (a
// thrown undefined, an empty rejection): `errorText(err, NO_MESSAGE)`.
export const NO_MESSAGE = 'falha sem mensagem';

/**
 * The text of whatever a failure threw, for the person and the log: the
 * host's string as it is, an Error's message (WebKit's rejection, a script
 * error), else a readable form; `fallback` when that comes out empty
 * (nothing, null, an empty text or message).
 */
export function errorText(err: unknown, fallback = ''): string {
  let text: string;
  if (typeof err === 'string') text = err;
  else if (err instanceof Error) text = err.message;
  else if (err === undefined || err === null) text = '';
  else if (typeof err === 'object') text = objectText(err, fallback);
  else text = String(err);
  return text || fallback;
}

// A rejected object that is not an Error: its `message` (or `reason`, as an
// event of a refused promise carries it) when that is a text. Without one,
// the caller's fallback says more to the person than the object's JSON
// ("{}"); only a caller without a fallback (a log line) gets the JSON.
function objectText(err: object, fallback: string): string {
  for (const key of ['message', 'reason'] as const) {
    const value = (err as Record<string, unknown>)[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  if (fallback) return fallback;
  let json: string | undefined;
  try {
    json = JSON.stringify(err);
  } catch {
    json = undefined;
  }
  return json === undefined || json === '{}' || json === '[]' ? '' : json;
}

/** The stable code of a failure, whatever the language of its text; null when it has none. */
export function errorCode(err: unknown): ErrorCode | null {
  const text = errorText(err);
  for (const [code, form] of HOST_FORMS) if (form.test(text)) return code;
  const errno = OS_ERROR_SUFFIX.exec(text);
  if (errno) {
    const n = Number(errno[1]);
    return ERRNO_NAMES[n] ?? `ERRNO_${n}`;
  }
  const sqlite = SQLITE_ERROR_SUFFIX.exec(text);
  if (!sqlite) return null;
  // The extended code's low byte is its primary code.
  const primary = Number(sqlite[1]) & 0xff;
  return SQLITE_NAMES[primary] ?? `SQLITE_${primary}`;
}

/** Whether a failure has one of these codes. */
export function hasErrorCode(err: unknown, ...codes: ErrorCode[]): boolean {
  const code = errorCode(err);
  return code !== null && codes.includes(code);
}

// The web application's only door to the host.
//
// Owns: `invoke(name, args)` and the thin typed wrappers per extension (sql,
// fs, dialog, shell, path, events, window, app, log) and for the program's
// own commands; and the page's other ways out: the never-throwing local
// storage accessor (storage.ts) and handing a file to the user (save.ts).
// Nothing else in web/ touches `window.__kestrovaIpc`; the wire table
// is src/ext/README.md and the exact answers are the cases in
// tests/contract/. Tests put the Node double of web/test-support/ in
// `__kestrovaIpc`'s place (`test-support/transport.ts`).
//
// Easy to get wrong:
// - Failures reach callers as plain strings, never error objects: WebKit
//   rejects with an Error whose message is the host's text and `invoke`
//   unwraps it, so `err.message` is undefined in page code. `errorText` is
//   the one way to turn anything caught into text (errors.ts).
// - The host's text is for the person and comes in the user's language
//   (the system's messages are translated under pt_BR): decide on
//   `errorCode`, never on the words.
// - Arguments cross as one JSON text: `undefined` keys vanish, typed arrays
//   would arrive as objects (bytes go as base64, see base64.ts), and integers
//   beyond ±(2^53 − 1) come back from SQL as decimal text.
export { invoke, hasHostBridge, setSessionToken, hasSessionToken, whenSignedIn } from './invoke';
export { errorText, errorCode, hasErrorCode, NO_MESSAGE } from './errors';
export type { ErrorCode } from './errors';
export type { Transport } from './invoke';
export * as sql from './sql';
export * as fs from './fs';
export * as dialog from './dialog';
export * as shell from './shell';
export * as path from './path';
export * as events from './events';
export * as appWindow from './window';
export { hostLog } from './log';
export { getOrCreateDeviceId, hostSessionAlive, hostSignIn, hostSignOut } from './commands';
export { bytesToBase64, base64ToBytes } from './base64';
export { storage } from './storage';
export { downloadBlob, saveBlobWithDialog, trySaveBlobWithDialog, validatePickedPath, FILE_SAVE_TEXTS } from './save';
export type { BlobSaveOptions } from './save';

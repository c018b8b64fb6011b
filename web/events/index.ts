// Window events: the names the shell and the services announce changes
// under, the one `emitEvent`, and the storage-key test the collections use to
// tell their own cross-window changes apart.
//
// Sits right above web/platform so that the logger and the data store can
// announce without reaching up into the UI kit. Plain TypeScript, no DOM
// beyond `window.dispatchEvent`, safe to import in Node.
//
// Easy to get wrong: `emitEvent` never throws (listeners run synchronously
// inside dispatchEvent), and a key that merely starts with a collection's
// name is not that collection's.
export { EVENTS, emitEvent, matchesStorageKey } from './events';
export { dispatchStorageEvent, emitChangeEvent, emitStorageEvent } from './change-events';

// The UI kit's shared pieces. Services may use events.ts and toast.ts (plain
// TypeScript); components live beside them.
//
// Easy to get wrong: emitEvent and showToast never throw and never wait; a
// toast shown before the boot mounts ToastHost only reaches the console.
export { EVENTS, emitEvent, matchesStorageKey } from './events';
export type { EventName } from './events';
export { showToast, DEFAULT_TOAST_DURATION_MS } from './toast';
export type { Toast, ToastType } from './toast';
export { ToastHost, TOAST_CLOSE_LABEL } from './ToastHost';

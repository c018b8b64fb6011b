// The web application's only door to the host. See invoke.ts.
export { invoke, setTransport, errorText, hasHostBridge } from './invoke';
export type { Transport } from './invoke';
export * as sql from './sql';
export * as fs from './fs';
export * as dialog from './dialog';
export * as shell from './shell';
export * as path from './path';
export * as events from './events';
export * as appWindow from './window';
export * as app from './app';
export { hostLog } from './log';
export { getOrCreateDeviceId } from './commands';
export { bytesToBase64, base64ToBytes } from './base64';

// Business change events: `kestrova-<entity>-<action>` with the record's id,
// then a synthetic storage event `kestrova-<plural>-updated` whose new value
// is the time in milliseconds as text. Open pages reload on either. A
// failing listener or a missing window never reaches the service.
import { emitEvent } from './events';

/** A synthetic `storage` event on this window; never throws. */
export function dispatchStorageEvent(key: string, newValue: string): void {
  try {
    if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
    const event =
      typeof StorageEvent === 'function' ? new StorageEvent('storage', { key, newValue }) : Object.assign(new Event('storage'), { key, newValue });
    window.dispatchEvent(event);
  } catch {
    // ignored
  }
}

export function emitStorageEvent(key: string): void {
  dispatchStorageEvent(key, String(Date.now()));
}

export function emitChangeEvent(name: string, detail: unknown, storageKey: string): void {
  emitEvent(name, detail);
  emitStorageEvent(storageKey);
}

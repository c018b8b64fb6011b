// Business change events: `kestrova-<entity>-<action>` with the record's id,
// then a synthetic storage event `kestrova-<plural>-updated` whose new value
// is the time in milliseconds as text. Open pages reload on either. A
// failing listener or a missing window never reaches the service.
import { emitEvent } from '../events';

export function emitStorageEvent(key: string): void {
  try {
    if (typeof window === 'undefined' || typeof window.dispatchEvent !== 'function') return;
    const newValue = String(Date.now());
    const event =
      typeof StorageEvent === 'function'
        ? new StorageEvent('storage', { key, newValue })
        : Object.assign(new Event('storage'), { key, newValue });
    window.dispatchEvent(event);
  } catch {
    // ignored
  }
}

export function emitChangeEvent(name: string, detail: unknown, storageKey: string): void {
  emitEvent(name, detail);
  emitStorageEvent(storageKey);
}

// What the updater keeps in the web view's local storage: the update log,
// the pending-update record (read by the close guard too) and the
// last-seen markers. Installation-wide keys, not scoped to the store; a
// failing read counts as absent and a failing write is skipped.
import { storageGet, storageGetJson, storageRemove, storageSet } from '../access/storage';
import type { DesktopUpdateInfo, DesktopUpdatePending, UpdateLogEntry, UpdateLogType } from './types';

export const UPDATE_PENDING_KEY = 'kestrova:desktop-update-pending';
const UPDATE_LOG_KEY = 'kestrova:update-log';
export const LAST_SEEN_VERSION_KEY = 'kestrova-last-seen-version';
export const LAST_SEEN_COMMIT_KEY = 'kestrova-last-seen-commit';
export const VERSION_CACHE_KEY = 'kestrova-update-cache';
export const CHANGELOG_CACHE_KEY = 'kestrova-changelog-cache';
const UPDATE_LOG_LIMIT = 50;

export function getUpdateLog(): UpdateLogEntry[] {
  const list = storageGetJson<unknown>(UPDATE_LOG_KEY);
  if (!Array.isArray(list)) return [];
  return (list.filter((e) => e !== null && e !== undefined && e !== '') as UpdateLogEntry[]).slice(-UPDATE_LOG_LIMIT);
}

export function appendUpdateLog(type: UpdateLogType, message: string, now: Date = new Date()): void {
  const next = [...getUpdateLog(), { ts: now.toISOString(), type, message }].slice(-UPDATE_LOG_LIMIT);
  storageSet(UPDATE_LOG_KEY, JSON.stringify(next));
}

export function getDesktopUpdatePending(): DesktopUpdatePending | null {
  const record = storageGetJson<DesktopUpdatePending>(UPDATE_PENDING_KEY);
  return record && typeof record === 'object' && record.pending === true ? record : null;
}

/** An available result is recorded as pending; anything else removes the record. */
export function setDesktopUpdatePending(info: DesktopUpdateInfo | null, now: Date = new Date()): DesktopUpdatePending | null {
  if (!info?.available) {
    storageRemove(UPDATE_PENDING_KEY);
    return null;
  }
  const record: DesktopUpdatePending = {
    pending: true,
    version: info.version ?? null,
    date: info.date ?? null,
    downloadUrl: info.downloadUrl ?? null,
    savedAt: now.toISOString(),
  };
  storageSet(UPDATE_PENDING_KEY, JSON.stringify(record));
  return record;
}

/**
 * Marks the stored record as failed to install: it stays for diagnostics and
 * for the next check, but the close guard no longer holds the window for it.
 */
export function markDesktopUpdateInstallFailed(): void {
  const record = getDesktopUpdatePending();
  if (!record) return;
  storageSet(UPDATE_PENDING_KEY, JSON.stringify({ ...record, installFailed: true }));
}

export const readMarker = (key: string): string | null => storageGet(key);
export const writeMarker = (key: string, value: string): void => void storageSet(key, value);

// Interface preferences: small texts that pages remember. Each lives in
// local storage under the caller's key (plain text, not store-scoped) and is
// mirrored to `kv` under "ui_pref:<key>", so it survives a cleared web
// storage. Reads never fail; only `setPref` reports a failed `kv` write.
// The first-run wizard flag lives here too: it is always set, so the wizard
// never blocks a route.

import { kvGet, kvRemove, kvSet } from '../data';
import { storageGet, storageRemove, storageSet } from './storage';

const PREF_KV_PREFIX = 'ui_pref:';
const WIZARD_LOCAL_KEY = 'kestrova:wizard-done';
const WIZARD_KV_KEY = 'wizard_done';
const WIZARD_DONE = '1';

function prefKvKey(key: string): string {
  return `${PREF_KV_PREFIX}${key}`;
}

export function readPrefString(key: string, fallback = ''): string {
  const value = storageGet(key);
  return value === null ? fallback : value;
}

export function readPrefBool(key: string, fallback = false): boolean {
  const value = storageGet(key);
  if (value === null) return fallback;
  return value === '1' || value === 'true';
}

export function readPrefNumber(key: string, fallback = 0): number {
  const value = storageGet(key);
  if (value === null || value.trim() === '') return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

export async function hydratePref(key: string): Promise<string | null> {
  const local = storageGet(key);
  try {
    const stored = await kvGet(prefKvKey(key));
    const hasLocal = local !== null && local !== '';
    if (hasLocal && stored === null) {
      await kvSet(prefKvKey(key), local);
      return local;
    }
    if (!hasLocal && stored !== null) {
      storageSet(key, stored);
      return stored;
    }
    // Both present and different: `kv` is answered, local storage is left as it is.
    return stored !== null ? stored : local;
  } catch {
    return local;
  }
}

export async function setPref(key: string, value: string | null | undefined): Promise<void> {
  if (value === null || value === undefined) {
    storageRemove(key);
    await kvRemove(prefKvKey(key));
    return;
  }
  storageSet(key, value);
  await kvSet(prefKvKey(key), value);
}

export function isWizardDone(): boolean {
  storageSet(WIZARD_LOCAL_KEY, WIZARD_DONE);
  return true;
}

export async function markWizardDone(): Promise<void> {
  storageSet(WIZARD_LOCAL_KEY, WIZARD_DONE);
  try {
    await kvSet(WIZARD_KV_KEY, WIZARD_DONE);
  } catch {
    // The flag is only informative; the wizard never blocks.
  }
}

let wizardFlagEnsured = false;

export function ensureWizardFlag(): void {
  if (wizardFlagEnsured) return;
  wizardFlagEnsured = true;
  storageSet(WIZARD_LOCAL_KEY, WIZARD_DONE);
  kvSet(WIZARD_KV_KEY, WIZARD_DONE).catch(() => {});
  kvGet(WIZARD_KV_KEY)
    .then((value) => {
      if (value) storageSet(WIZARD_LOCAL_KEY, WIZARD_DONE);
    })
    .catch(() => {});
}

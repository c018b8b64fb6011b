// The installation's client identifier, the store prefix of local storage,
// the web application's copies of the device identifier, and the start-up
// alignment of the identifier copies between local storage and `kv`.
//
// At start the `kv` mirrors win over local storage, so a cleared web storage
// does not lose the store. A failed `kv` read ends the alignment: inventing a
// new store identifier then would move the shop onto an empty database.
import { getOrCreateDeviceId as hostDeviceId } from '../platform';
import { logger } from '../diagnostics/logger';
import { kvGet, kvSet } from './kv';
import { generateId, readScopedJson, writeScopedJson } from './scoped-storage';
import { getActiveStoreId, isValidStoreId, persistStoreId, readStoredStoreId } from './store-id';
import { storage } from '../platform/storage';

const CLIENT_ID_KEY = 'kestrova-client-id';
const DEVICE_ID_LOCAL_KEY = 'kestrova-device-id';
const DEVICE_ID_KV_KEY = 'device_id';
const STORE_ID_KV_KEYS = ['single_store_id', 'store_id'] as const;
const PRINT_PROFILE_LOCAL_KEY = 'kspdv_print_profile_v1';
const PRINT_PROFILE_KV_KEY = 'print_profile_v1';
const DEFAULT_CLIENT_ID = 'local';

const TENANT_TEXTS = {
  emptyClientId: '[Tenant] CLIENT_ID não pode ser vazio',
  normalised: '[Tenant] CLIENT_ID normalizado:',
  defined: (value: string) => `[Tenant] CLIENT_ID definido: ${value}`,
  cleared: (n: number, prefix: string) => `[Tenant] ${n} chaves removidas (prefixo ${prefix})`,
  clearFailed: '[Tenant] Erro ao limpar dados do tenant:',
} as const;

// ---------------------------------------------------------------------------
// Client identifier and store prefix

export function getClientId(): string {
  const read = readScopedJson<unknown>(CLIENT_ID_KEY, null);
  const value = read.success ? read.data : null;
  return typeof value === 'string' && value.trim() ? value.trim() : DEFAULT_CLIENT_ID;
}

export function isClientIdConfigured(): boolean {
  return typeof getClientId() === 'string';
}

export function setClientId(value: string): boolean {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  if (!trimmed) {
    logger.error(TENANT_TEXTS.emptyClientId);
    return false;
  }
  const lower = trimmed.toLowerCase();
  const normalised = lower.replace(/[^a-z0-9_-]/g, '_');
  if (normalised !== lower) logger.warn(TENANT_TEXTS.normalised, `"${value}" → "${normalised}"`);
  const stored = writeScopedJson(CLIENT_ID_KEY, normalised).success;
  if (stored) {
    logger.info(TENANT_TEXTS.defined(normalised));
    try {
      globalThis.location?.reload();
    } catch {
      // no page to reload
    }
  }
  return stored;
}

export function getStoragePrefix(): string {
  const storeId = (getActiveStoreId() ?? '').trim();
  return storeId ? `kestrova:${storeId}:` : '';
}

export function clearTenantData(): boolean {
  const prefix = getStoragePrefix();
  if (!prefix) return false;
  try {
    const s = storage();
    if (!s) throw new Error('LocalStorage não está disponível');
    const keys: string[] = [];
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (key && key.startsWith(prefix)) keys.push(key);
    }
    for (const key of keys) s.removeItem(key);
    logger.info(TENANT_TEXTS.cleared(keys.length, prefix));
    return true;
  } catch (err) {
    logger.error(TENANT_TEXTS.clearFailed, err);
    return false;
  }
}

// ---------------------------------------------------------------------------
// Device identifier copies

function readLocalDeviceId(): string {
  const read = readScopedJson<unknown>(DEVICE_ID_LOCAL_KEY, null);
  const value = read.success ? read.data : null;
  return typeof value === 'string' ? value.trim() : '';
}

function writeLocalDeviceId(deviceId: string): void {
  writeScopedJson(DEVICE_ID_LOCAL_KEY, deviceId);
}

function newDeviceId(): string {
  return `device-${generateId()}`;
}

async function getOrCreateDeviceId(): Promise<string | null> {
  const answer = await hostDeviceId();
  const text = typeof answer === 'string' ? answer.trim() : '';
  return text || null;
}

let deviceIdFinished = false;
let deviceIdRunning = false;

export async function ensureDeviceId(): Promise<string> {
  if (deviceIdFinished || deviceIdRunning) {
    const local = readLocalDeviceId();
    if (local) return local;
  }
  deviceIdRunning = true;
  try {
    const local = readLocalDeviceId();
    if (local) {
      deviceIdFinished = true;
      return local;
    }
    try {
      const fromKv = (await kvGet(DEVICE_ID_KV_KEY))?.trim();
      if (fromKv) {
        writeLocalDeviceId(fromKv);
        deviceIdFinished = true;
        return fromKv;
      }
    } catch {
      // ignored: the host is asked instead
    }
    const deviceId = (await getOrCreateDeviceId()) ?? newDeviceId();
    writeLocalDeviceId(deviceId);
    void kvSet(DEVICE_ID_KV_KEY, deviceId).catch(() => undefined);
    deviceIdFinished = true;
    return deviceId;
  } finally {
    deviceIdRunning = false;
  }
}

export function getDeviceId(): string {
  const local = readLocalDeviceId();
  if (local || !deviceIdFinished) return local;
  const deviceId = newDeviceId();
  writeLocalDeviceId(deviceId);
  void kvSet(DEVICE_ID_KV_KEY, deviceId).catch(() => undefined);
  return deviceId;
}

// ---------------------------------------------------------------------------
// Start-up alignment

export async function hydrateDesktopIds(): Promise<void> {
  try {
    const local = readLocalDeviceId();
    const fromKv = ((await kvGet(DEVICE_ID_KV_KEY)) ?? '').trim();
    if (local && !fromKv) await kvSet(DEVICE_ID_KV_KEY, local);
    else if (fromKv && fromKv !== local) writeLocalDeviceId(fromKv);

    // A failing read here throws and ends the alignment.
    const single = await kvGet(STORE_ID_KV_KEYS[0]);
    const mirror = await kvGet(STORE_ID_KV_KEYS[1]);
    const candidates = [single, mirror, readStoredStoreId()].map((value) => (value ?? '').trim());
    const storeId = candidates.find((value) => isValidStoreId(value)) ?? generateId();
    persistStoreId(storeId, { force: true, reason: 'desktop-hydrate-single-store' });
    for (const key of STORE_ID_KV_KEYS) {
      try {
        await kvSet(key, storeId);
      } catch {
        // ignored
      }
    }

    const s = storage();
    const localProfile = s?.getItem(PRINT_PROFILE_LOCAL_KEY) ?? null;
    const kvProfile = await kvGet(PRINT_PROFILE_KV_KEY);
    if (localProfile && !kvProfile) await kvSet(PRINT_PROFILE_KV_KEY, localProfile);
    else if (kvProfile && !localProfile) s?.setItem(PRINT_PROFILE_LOCAL_KEY, kvProfile);
  } catch {
    // any failure ends the alignment silently
  }
}

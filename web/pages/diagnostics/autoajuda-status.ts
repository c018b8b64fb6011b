// What the self-help page shows of this PC and sends to support: the status
// (every read guarded, a signed-out page still opens), the text report, the
// support message and the copy with its fallback.
import { getActiveStoreId, getClientId, getCurrentSession, getDeviceId, isOnline } from '../../access';
import { storage } from '../../platform/storage';
import { showToast } from '../../ui';
import { APP_BUILD_DATE, APP_VERSION } from '../../updates';
import { AUTOAJUDA_TEXTS } from './autoajuda-texts';

function storageBytes(): number {
  const store = storage();
  if (!store) return 0;
  try {
    let total = 0;
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i) ?? '';
      total += (key.length + (store.getItem(key)?.length ?? 0)) * 2;
    }
    return total;
  } catch {
    return 0;
  }
}

export function storageSizeText(bytes: number): string {
  if (!bytes || bytes < 1024) return `${bytes || 0} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function safe<T>(read: () => T, fallback: T): T {
  try {
    return read();
  } catch {
    return fallback;
  }
}

export interface Status {
  online: boolean;
  size: string;
  user: string;
  role: string;
  store: string;
  client: string;
  device: string;
}

export function readStatus(): Status {
  const session = safe(() => getCurrentSession(), null);
  return {
    online: safe(() => isOnline(), true),
    size: storageSizeText(storageBytes()),
    user: session?.username || '—',
    role: session?.role || '—',
    store: safe(() => getActiveStoreId(), null) || '—',
    client: safe(() => getClientId(), '') || '—',
    device: safe(() => getDeviceId(), '') || '—',
  };
}

export function supportReport(s: Status, now: Date = new Date()): string {
  return [
    'Kestrova PDV - Relatório Rápido',
    `Versão: ${APP_VERSION}`,
    `Build: ${APP_BUILD_DATE}`,
    `Online: ${s.online ? 'SIM' : 'NÃO'}`,
    `Usuário: ${s.user}`,
    `Role: ${s.role}`,
    `StoreId: ${s.store}`,
    `ClientId: ${s.client}`,
    `DeviceId: ${s.device}`,
    `LocalStorage aprox: ${s.size}`,
    `Navegador: ${safe(() => navigator.userAgent, '') || '—'}`,
    `Data: ${now.toISOString()}`,
  ].join('\n');
}

export function supportMessage(s: Status): string {
  return [
    'Olá! Preciso de ajuda no Kestrova PDV.',
    `Versão: ${APP_VERSION}`,
    `Online: ${s.online ? 'SIM' : 'NÃO'}`,
    `Usuário: ${s.user} (${s.role})`,
    `StoreId: ${s.store}`,
    `ClientId: ${s.client}`,
    `LocalStorage: ${s.size}`,
    'Descreva o problema:',
  ].join('\n');
}

export async function copyReport(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    showToast(AUTOAJUDA_TEXTS.copied, 'success');
    return;
  } catch {
    // the copy command below
  }
  try {
    const area = document.createElement('textarea');
    area.value = text;
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.focus();
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    if (!ok) throw new Error('copy');
    showToast(AUTOAJUDA_TEXTS.copied, 'success');
  } catch {
    showToast(AUTOAJUDA_TEXTS.copyFailed, 'warning', 6000);
  }
}

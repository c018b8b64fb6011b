// The store's deletion-confirmation code: four digits set by an
// administrator, kept in `kv` only as a password hash. Every answer is
// asynchronous; callers must await it, since a pending promise is truthy and
// would otherwise pass for a right code.

import { getActiveStoreId, kvGet, kvSet } from '../data';
import { logger } from '../diagnostics';
import { createPasswordHash, verifyPasswordHash } from './passwordHash';
import { hasFullAccess } from './permissions';

const DELETION_CODE_KV_PREFIX = 'deletion_code:';

export const DELETION_CODE_TEXTS = {
  notAdmin: 'Apenas administradores podem definir a senha de exclusão.',
  notFourDigits: 'A senha de exclusão deve ter exatamente 4 dígitos.',
  noStore: 'Loja não configurada (store_id ausente/ inválido)',
  saveFailed: 'Falha ao salvar a senha de exclusão no banco local do desktop.',
} as const;

function deletionCodeKey(storeId: string): string {
  return `${DELETION_CODE_KV_PREFIX}${storeId}`;
}

async function readStoredHash(): Promise<string | null> {
  const storeId = getActiveStoreId();
  if (!storeId) return null;
  try {
    const value = await kvGet(deletionCodeKey(storeId));
    return typeof value === 'string' && value.trim() !== '' ? value : null;
  } catch (err) {
    // An unreadable store counts as one without a code: nothing can be deleted.
    logger.warn('[DeletionCode] Falha ao ler a senha de exclusão:', err);
    return null;
  }
}

export async function hasDeletionCode(): Promise<boolean> {
  return (await readStoredHash()) !== null;
}

export async function verifyDeletionCode(code: string): Promise<boolean> {
  const stored = await readStoredHash();
  if (stored === null) return false;
  return verifyPasswordHash(String(code ?? ''), stored);
}

export async function setDeletionCode(code: string): Promise<{ success: boolean; error?: string }> {
  if (!hasFullAccess()) return { success: false, error: DELETION_CODE_TEXTS.notAdmin };
  const typed = String(code ?? '');
  if (!/^[0-9]{4}$/.test(typed)) return { success: false, error: DELETION_CODE_TEXTS.notFourDigits };
  const storeId = getActiveStoreId();
  if (!storeId) return { success: false, error: DELETION_CODE_TEXTS.noStore };
  try {
    await kvSet(deletionCodeKey(storeId), await createPasswordHash(typed));
    return { success: true };
  } catch (err) {
    logger.error('[DeletionCode] Falha ao salvar a senha de exclusão:', err);
    return { success: false, error: DELETION_CODE_TEXTS.saveFailed };
  }
}

// Opens an outside address in the system's default browser through the
// host's opener, whose address rule decides what may open. Nothing else is
// tried: a new browsing context or a location change would put a foreign
// page inside our window, beside the host bridge, and lose unsaved input.
import { shell } from '../platform';
import { logger } from '../diagnostics';
import { showToast } from './toast';

export const OPEN_EXTERNAL_TEXTS = {
  failed: '❌ Não foi possível abrir o endereço no navegador do sistema.',
  // The address may carry a customer's phone and message: it stays out of the log.
  log: '[openExternalUrl] O sistema recusou abrir o endereço.',
} as const;

// Answers whether the host opened it; never throws.
export async function openExternalUrl(address: string): Promise<boolean> {
  const target = String(address ?? '').trim();
  if (!target) return false;
  try {
    await shell.openWithDefault(target);
    return true;
  } catch {
    logger.warn(OPEN_EXTERNAL_TEXTS.log);
    showToast(OPEN_EXTERNAL_TEXTS.failed, 'error');
    return false;
  }
}

// The self-help page's state and actions: the status (read again when the
// session, store or device changes), the welcome toast on the first visit,
// one quick backup at a time and the two cache repairs.
import { useEffect, useMemo, useState } from 'react';
import { getActiveStoreId, getClientId, getCurrentSession, getDeviceId } from '../../access';
import { isGzipSupported, saveBackup } from '../../backup';
import { errorText } from '../../platform';
import { storage } from '../../platform/storage';
import { showToast } from '../../ui';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { readStatus, safe, supportReport, type Status } from './autoajuda-status';
import { AUTOAJUDA_TEXTS as t, LIGHT_REPAIR_LOCAL_KEYS, PENDING_RELOAD_KEY, VISITED_KEY } from './autoajuda-texts';

function forgetPendingReload(): void {
  try {
    sessionStorage.removeItem(PENDING_RELOAD_KEY);
  } catch {
    // ignored
  }
}

export function useAutoAjuda() {
  const [status, setStatus] = useState<Status>(() => readStatus());
  const { busy: backupRunning, run } = useSubmitOnce();
  const [dialog, setDialog] = useState<'light' | 'hard' | null>(null);
  const session = safe(() => getCurrentSession(), null);
  const watchKey = [
    session?.role,
    session?.username,
    safe(() => getActiveStoreId(), null),
    safe(() => getClientId(), ''),
    safe(() => getDeviceId(), ''),
  ].join('|');

  useEffect(() => {
    setStatus(readStatus());
  }, [watchKey]);

  useEffect(() => {
    const store = storage();
    if (!store) return;
    try {
      if (store.getItem(VISITED_KEY)) return;
      store.setItem(VISITED_KEY, new Date().toISOString());
      showToast(t.welcome, 'info', 5000);
    } catch {
      // ignored
    }
  }, []);

  const report = useMemo(() => supportReport(status), [status]);

  const onBackup = () =>
    run(async () => {
      try {
        const result = await saveBackup(true, { compress: isGzipSupported() });
        if (result.success) showToast(t.backupOk(result.method, result.filename), 'success');
        else showToast(t.backupRefused(result.error), 'error', 7000);
      } catch (error) {
        showToast(t.backupError(errorText(error)), 'error', 7000);
      }
    });

  const lightRepair = () => {
    setDialog(null);
    const store = storage();
    for (const key of LIGHT_REPAIR_LOCAL_KEYS) {
      try {
        store?.removeItem(key);
      } catch {
        // ignored
      }
    }
    forgetPendingReload();
    showToast(t.lightDone, 'success');
  };

  const hardRepair = async () => {
    setDialog(null);
    if (status.online) showToast(t.hardOnline, 'info', 4000);
    else showToast(t.hardOffline, 'warning', 9000);
    try {
      const registrations = (await navigator.serviceWorker?.getRegistrations?.()) ?? [];
      for (const r of registrations) await r.unregister().catch(() => false);
    } catch {
      // ignored
    }
    try {
      if (typeof caches !== 'undefined') for (const name of await caches.keys()) await caches.delete(name).catch(() => false);
    } catch {
      // ignored
    }
    forgetPendingReload();
    window.location.reload();
  };

  return { status, report, backupRunning, onBackup, dialog, setDialog, lightRepair, hardRepair };
}

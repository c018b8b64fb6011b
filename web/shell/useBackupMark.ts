// The sidebar's "!" on /backup while the backup alert says a backup is due.
import { useEffect, useMemo, useState } from 'react';
import { getBackupAlertState, onBackupAlertChange, type BackupAlertState } from '../backup';
import type { SidebarItemMark } from './Sidebar';

export function useBackupMark(): Readonly<Record<string, SidebarItemMark | undefined>> {
  const [alert, setAlert] = useState<BackupAlertState>(() => getBackupAlertState());
  useEffect(() => {
    const off = onBackupAlertChange(setAlert);
    // The age grows with the clock, not only with backups.
    const id = setInterval(() => setAlert(getBackupAlertState()), 60_000);
    return () => {
      off();
      clearInterval(id);
    };
  }, []);
  return useMemo(
    () => ({ '/backup': alert.showAlert ? { text: '!', label: alert.message, title: alert.message } : undefined }),
    [alert.showAlert, alert.message],
  );
}

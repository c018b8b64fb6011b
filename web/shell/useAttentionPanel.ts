// What the open attention panel watches besides the summary: the notices,
// the backup state, the window size, and Esc to close.
import { useEffect, useState } from 'react';
import { listSystemNotices, markCommonNoticesRead, onNoticesChange } from './attention';
import type { SystemNotice } from './attention';
import { onBackupAttentionChange, readBackupAttentionState } from './attention-backup';
import type { BackupAttentionState } from './attention-backup';
import type { AttentionMode } from './attention-panel-cards';
import { REFRESH_MS } from './useAttention';

export function useAttentionPanel(open: boolean, mode: AttentionMode, onClose: () => void) {
  const [backup, setBackup] = useState<BackupAttentionState>(() => readBackupAttentionState());
  const [notices, setNotices] = useState<SystemNotice[]>([]);
  const [size, setSize] = useState(() => ({ w: window.innerWidth, h: window.innerHeight }));

  useEffect(() => {
    if (!open) return;
    if (mode === 'notifications') markCommonNoticesRead();
    const readNotices = () => {
      try {
        setNotices(listSystemNotices());
      } catch {
        setNotices([]);
      }
    };
    readNotices();
    const offNotices = onNoticesChange(readNotices);
    const readBackup = () => setBackup(readBackupAttentionState());
    const offBackup = onBackupAttentionChange(readBackup);
    const timer = setInterval(readBackup, REFRESH_MS);
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onClose();
    };
    const onResize = () => setSize({ w: window.innerWidth, h: window.innerHeight });
    window.addEventListener('keydown', onKey);
    window.addEventListener('resize', onResize);
    return () => {
      offNotices();
      offBackup();
      clearInterval(timer);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('resize', onResize);
    };
  }, [open, mode, onClose]);

  return { backup, notices, size };
}

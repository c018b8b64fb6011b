// What the backup page shows of the backup's state: the automatic runs, the
// schedule being edited, the pinned folder and the persistence diagnostic,
// read on mount and again on the store's events (newest read wins).
import { useCallback, useEffect, useState } from 'react';
import {
  DEFAULT_BACKUP_TIME,
  getAutoBackupRuntimeState,
  getAutoBackupSchedule,
  getBackupFolder,
  onAutoBackupRuntimeChange,
  type AutoBackupRuntimeState,
  type AutoBackupSchedule,
} from '../../backup';
import { collectBackupDiagnostic, type BackupDiagnostic } from '../../backup/diagnostic';
import { useLatestLoad } from '../../ui/useLatestLoad';

export interface PinnedFolder {
  name: string | null;
  writable: boolean;
}

export interface BackupStatus {
  runtime: AutoBackupRuntimeState;
  refreshRuntime: () => void;
  schedule: AutoBackupSchedule;
  editSchedule: (change: Partial<AutoBackupSchedule>) => void;
  folder: PinnedFolder;
  readFolder: () => Promise<void>;
  diagnostic: BackupDiagnostic | null;
  setDiagnostic: (diagnostic: BackupDiagnostic) => void;
  /** The first read answered (with or without a diagnostic). */
  firstRead: boolean;
}

export function useBackupStatus(): BackupStatus {
  const [runtime, setRuntime] = useState<AutoBackupRuntimeState>(() => getAutoBackupRuntimeState());
  const [schedule, setSchedule] = useState<AutoBackupSchedule>({ enabled: false, time: DEFAULT_BACKUP_TIME });
  const [folder, setFolder] = useState<PinnedFolder>({ name: null, writable: false });
  const [diagnostic, setDiagnostic] = useState<BackupDiagnostic | null>(null);
  const [firstRead, setFirstRead] = useState(false);

  const readFolder = useCallback(async () => {
    const info = await getBackupFolder();
    setFolder({ name: info.handle ? (info.name ?? null) : null, writable: Boolean(info.handle && info.writable) });
  }, []);

  useLatestLoad(
    async () => {
      setRuntime(getAutoBackupRuntimeState());
      const [nextSchedule, nextDiagnostic] = await Promise.all([
        getAutoBackupSchedule(),
        collectBackupDiagnostic().catch(() => null),
        readFolder().catch(() => undefined),
      ]);
      return { nextSchedule, nextDiagnostic };
    },
    (lido) => {
      setFirstRead(true);
      if (!lido) return;
      setSchedule(lido.nextSchedule);
      if (lido.nextDiagnostic) setDiagnostic(lido.nextDiagnostic);
    },
    ['kestrova:sqlite-ready', 'kestrova:store-changed'],
    { storage: false, settleMs: 280 },
  );

  useEffect(() => onAutoBackupRuntimeChange(setRuntime), []);

  const refreshRuntime = useCallback(() => setRuntime(getAutoBackupRuntimeState()), []);
  const editSchedule = useCallback((change: Partial<AutoBackupSchedule>) => setSchedule((s) => ({ ...s, ...change })), []);

  return { runtime, refreshRuntime, schedule, editSchedule, folder, readFolder, diagnostic, setDiagnostic, firstRead };
}

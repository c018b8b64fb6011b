// "Backup Completo": the pinned folder, the full ZIP backup and the daily
// schedule, with their toasts.
import {
  chooseBackupFolder,
  exportBackupZip,
  forgetBackupFolder,
  recordManualBackup,
  setAutoBackupSchedule,
  supportsBackupFolder,
} from '../../backup';
import { showToast } from '../../ui/toast';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { BACKUP_PAGE_TEXTS as T } from './texts';
import type { BackupStatus } from './useBackupStatus';

export function FullBackupCard({
  status,
  busy,
  exporting,
  run,
}: {
  status: BackupStatus;
  /** Any of the page's actions runs: the buttons wait. */
  busy: boolean;
  /** The export itself runs (its save dialog included). */
  exporting: boolean;
  /** The page's one-at-a-time guard for the export (`useSubmitOnce`). */
  run: (work: () => Promise<void>) => Promise<void>;
}) {
  const scheduleSave = useSubmitOnce();
  const savingSchedule = scheduleSave.busy;
  const { folder, schedule } = status;

  const fullBackup = () => run(() => exportZip());

  const exportZip = async () => {
    const result = await exportBackupZip(true);
    if (!result.success) {
      showToast(result.error || T.exportFailed, 'error');
      return;
    }
    const suffix = result.filesCount ? T.attachmentsSuffix(result.filesCount) : '';
    showToast(result.method === 'folder' ? T.savedFolder(suffix) : T.savedZip(suffix), 'success');
    await recordManualBackup();
    status.refreshRuntime();
  };

  const chooseFolder = async () => {
    const result = await chooseBackupFolder();
    if (!result.success) {
      showToast(result.error || T.folderFailed, 'warning');
      return;
    }
    await status.readFolder();
    showToast(T.folderPinned(result.name || 'Selecionada'), 'success');
  };

  const removeFolder = async () => {
    const ok = await forgetBackupFolder();
    await status.readFolder();
    if (ok) showToast(T.folderRemoved, 'success');
    else showToast(T.folderRemoveFailed, 'warning');
  };

  const saveSchedule = () =>
    scheduleSave.run(async () => {
      try {
        await setAutoBackupSchedule(schedule);
        showToast(schedule.enabled ? T.scheduleOn(schedule.time) : T.scheduleOff, 'success');
        status.refreshRuntime();
      } catch {
        showToast(T.scheduleFailed, 'error');
      }
    });

  return (
    <section className="backup-card backup-card--primary">
      <div className="backup-icon" aria-hidden="true">
        💾
      </div>
      <h2>Backup Completo</h2>
      <p>Fluxo manual único recomendado: gera ZIP completo com integridade, dados da loja e anexos offline para restore rápido.</p>
      {supportsBackupFolder() && (
        <div className="backup-control-block backup-control-block--soft">
          <div className="backup-directory-head">
            <span>Pasta fixada</span>
            <span className={`backup-directory-badge ${folder.name ? (folder.writable ? 'ok' : 'warn') : 'neutral'}`}>
              {folder.name ? (folder.writable ? 'Pronta' : 'Sem permissão') : 'Não configurada'}
            </span>
          </div>
          <p className="backup-directory-name">{folder.name || 'Escolha uma pasta para automatizar os próximos backups.'}</p>
          <div className="backup-inline-actions">
            <button type="button" className="btn-secondary" disabled={busy} onClick={() => void chooseFolder()}>
              Escolher pasta
            </button>
            <button type="button" className="btn-secondary" disabled={busy || !folder.name} onClick={() => void removeFolder()}>
              Remover pasta
            </button>
          </div>
        </div>
      )}
      <div className="backup-action-stack">
        <button type="button" className="btn-primary" disabled={busy} onClick={() => void fullBackup()}>
          {exporting ? 'Exportando...' : 'Fazer Backup Completo'}
        </button>
      </div>
      <div className="backup-control-block backup-schedule-panel">
        <span className="backup-schedule-title">Backup automático por horário</span>
        <div className="backup-schedule-grid">
          <label className="backup-check-row">
            <input
              type="checkbox"
              checked={schedule.enabled}
              disabled={savingSchedule}
              onChange={(e) => status.editSchedule({ enabled: e.target.checked })}
            />
            Ativar diário
          </label>
          <label className="backup-time-row">
            Horário
            <input
              type="time"
              className="backup-time-input"
              value={schedule.time}
              disabled={!schedule.enabled || savingSchedule}
              onChange={(e) => status.editSchedule({ time: e.target.value })}
            />
          </label>
          <button type="button" className="btn-secondary" disabled={savingSchedule} onClick={() => void saveSchedule()}>
            {savingSchedule ? 'Salvando...' : 'Salvar agendamento'}
          </button>
        </div>
      </div>
      <p className="backup-caption">Dica: pasta fixada + horário diário = menor risco no reopen e em atualizações.</p>
    </section>
  );
}

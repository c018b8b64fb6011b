// The header's run pill and the four summary cards: last backup, next
// automatic run, pinned folder and the current store.
import type { AutoBackupRuntimeState, AutoBackupSchedule } from '../../backup';
import { BACKUP_PAGE_TEXTS as T, formatBackupDate } from './texts';
import type { PinnedFolder } from './useBackupStatus';

export function RuntimePill({ runtime }: { runtime: AutoBackupRuntimeState }) {
  let pill: { tone: string; text: string };
  if (runtime.running) pill = { tone: 'info', text: runtime.runningReason === 'close' ? T.runningClose : T.running };
  else if (runtime.lastRunOk === false) pill = { tone: 'danger', text: runtime.lastRunError || T.lastFailed };
  else if (runtime.lastBackupMs) pill = { tone: 'ok', text: T.recent };
  else pill = { tone: 'warn', text: T.none };
  return <span className={`backup-runtime-pill tone-${pill.tone}`}>{pill.text}</span>;
}

export function BackupSummary({
  runtime,
  schedule,
  folder,
  storeId,
}: {
  runtime: AutoBackupRuntimeState;
  schedule: AutoBackupSchedule;
  folder: PinnedFolder;
  storeId: string | null;
}) {
  return (
    <div className="backup-summary-grid">
      <div className="backup-summary-card" data-summary="last">
        <span className="backup-summary-label">Último backup</span>
        <strong className="backup-summary-value">{formatBackupDate(runtime.lastBackupMs)}</strong>
        <span className="backup-summary-hint">
          {runtime.lastRunReason === 'manual' ? 'Manual concluído com sucesso' : 'Pronto para restore seguro'}
        </span>
      </div>
      <div className="backup-summary-card" data-summary="next">
        <span className="backup-summary-label">Próximo auto-backup</span>
        <strong className="backup-summary-value">
          {runtime.nextScheduledRunAtMs ? formatBackupDate(runtime.nextScheduledRunAtMs) : 'Desativado'}
        </strong>
        <span className="backup-summary-hint">{schedule.enabled ? `Agendado diariamente às ${schedule.time}` : 'Ative o agendamento diário'}</span>
      </div>
      <div className="backup-summary-card" data-summary="folder">
        <span className="backup-summary-label">Pasta fixada</span>
        <strong className="backup-summary-value">{folder.name || 'Não configurada'}</strong>
        <span className="backup-summary-hint">
          {!folder.name ? 'Recomendado para fechar o fluxo premium' : folder.writable ? 'Pronta para uso automático' : 'Sem permissão de escrita'}
        </span>
      </div>
      <div className="backup-summary-card" data-summary="store">
        <span className="backup-summary-label">STORE_ID atual</span>
        <strong className="backup-summary-value">{storeId || '—'}</strong>
        <span className="backup-summary-hint">Confirma a restauração na loja correta</span>
      </div>
    </div>
  );
}

// /backup: how fresh the last backup is, the store's persistence
// diagnostic, the full ZIP backup, the daily schedule, and the restore of a
// .json, .json.gz or .zip after validating and previewing it.
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { getActiveStoreId, getClientId } from '../../data';
import { supportsBackupFolder } from '../../backup';
import { PageHeader } from '../../ui/PageHeader';
import { BackupDiagnosticPlaceholder } from './BackupDiagnosticPlaceholder';
import { BackupDiagnosticCard } from './BackupDiagnosticCard';
import { BackupSummary, RuntimePill } from './BackupSummary';
import { FullBackupCard } from './FullBackupCard';
import { RestoreConfirmModal } from './RestoreConfirmModal';
import { BACKUP_PAGE_TEXTS } from './texts';
import { useBackupStatus } from './useBackupStatus';
import { useRestoreFlow } from './useRestoreFlow';

export { BACKUP_PAGE_TEXTS, formatBackupDate, formatMegabytes } from './texts';

function RestoreCard({
  clientId,
  storeId,
  busy,
  loading,
  onPick,
}: {
  clientId: string;
  storeId: string | null;
  /** Any of the page's actions runs: the button waits. */
  busy: boolean;
  /** This card's own: the chooser is open or the picked file is being read. */
  loading: boolean;
  onPick: () => void;
}) {
  return (
    <section className="backup-card">
      <div className="backup-icon" aria-hidden="true">
        📥
      </div>
      <h2>Restaurar Backup</h2>
      <p>Importe um arquivo validado, confira CLIENT_ID e STORE_ID e restaure com previsibilidade.</p>
      <div className="backup-restore-status-grid">
        <div>
          <span>CLIENT_ID atual</span>
          <strong>{clientId || '—'}</strong>
        </div>
        <div>
          <span>STORE_ID atual</span>
          <strong>{storeId || '—'}</strong>
        </div>
      </div>
      {/* The host's chooser: the page never holds the file, only the host's token for it. */}
      <button type="button" className="btn-primary" disabled={busy} data-backup-pick="" onClick={onPick}>
        {loading ? 'Carregando...' : 'Restaurar Backup'}
      </button>
    </section>
  );
}

function SecurityCard() {
  return (
    <section className="backup-card media">
      <div className="backup-icon" aria-hidden="true">
        🔒
      </div>
      <h2>Segurança do Sistema</h2>
      <div className="backup-media">
        <img src="/backup-safe.svg" alt="Ilustração de segurança e backup" loading="lazy" />
      </div>
      <p className="backup-media-caption">
        Fechamento protegido + backup recente + restore validado = experiência premium com menos sustos no cliente final.
      </p>
    </section>
  );
}

function BackupInfo({ clientId, folderSupported }: { clientId: string; folderSupported: boolean }) {
  return (
    <ul className="backup-info">
      <li>
        O backup inclui <strong>TODOS os dados operacionais</strong>: clientes, produtos, vendas, ordens, financeiro, cobranças, devoluções,
        encomendas, recibos, pessoas, usados, fornecedores, aparelhos vendidos, taxas, configurações e anexos.
      </li>
      <li>
        O fluxo manual principal agora gera <strong>ZIP completo com verificação de integridade</strong>. A restauração continua compatível com
        backups legados em JSON/JSON.GZ.
      </li>
      {folderSupported && <li>Fixar uma pasta deixa o fluxo mais confiável para rotina diária e para o fechamento protegido.</li>}
      <li>A restauração substitui todos os dados atuais do cliente.</li>
      <li>
        <strong>Total de tabelas no backup:</strong> 18 coleções completas + estado global seguro + anexos offline.
      </li>
      {clientId && (
        <li>
          <strong>CLIENT_ID atual:</strong> {clientId}
        </li>
      )}
    </ul>
  );
}

export function BackupPage() {
  // Only one of the export, the file's loading and the restore runs at a
  // time (`any`), but each button says only what its own action is doing:
  // an open chooser is not an export.
  const any = useSubmitOnce();
  const exporting = useSubmitOnce();
  const picking = useSubmitOnce();
  const restoring = useSubmitOnce();
  const busy = any.busy;
  const within =
    (own: ReturnType<typeof useSubmitOnce>) =>
    (work: () => Promise<void>): Promise<void> =>
      any.run(() => own.run(work));
  const clientId = getClientId();
  const storeId = getActiveStoreId();
  const status = useBackupStatus();
  const restore = useRestoreFlow(clientId, storeId, within(picking), within(restoring));

  return (
    <div className="backup-page page-container">
      <PageHeader
        kicker={BACKUP_PAGE_TEXTS.kicker}
        title={BACKUP_PAGE_TEXTS.title}
        subtitle={BACKUP_PAGE_TEXTS.subtitle}
        right={<RuntimePill runtime={status.runtime} />}
      />
      <BackupSummary runtime={status.runtime} schedule={status.schedule} folder={status.folder} storeId={storeId} />
      {!status.diagnostic && !status.firstRead ? <BackupDiagnosticPlaceholder /> : null}
      {status.diagnostic && <BackupDiagnosticCard diagnostic={status.diagnostic} clientId={clientId} onReloaded={status.setDiagnostic} />}
      <div className="backup-cards">
        <FullBackupCard status={status} busy={busy} exporting={exporting.busy} run={within(exporting)} />
        <RestoreCard clientId={clientId} storeId={storeId} busy={busy} loading={picking.busy} onPick={() => void restore.start()} />
        <SecurityCard />
      </div>
      <BackupInfo clientId={clientId} folderSupported={supportsBackupFolder()} />
      <RestoreConfirmModal flow={restore} storeId={storeId} busy={restoring.busy} />
    </div>
  );
}

export default BackupPage;

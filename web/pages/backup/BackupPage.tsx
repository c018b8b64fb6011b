// /backup: how fresh the last backup is, the store's persistence
// diagnostic, the full ZIP backup, the daily schedule, and the restore of a
// .json, .json.gz or .zip after validating and previewing it.
import { useRef, useState } from 'react';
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
  onFile,
}: {
  clientId: string;
  storeId: string | null;
  busy: boolean;
  onFile: (file: File | undefined) => void;
}) {
  const fileInput = useRef<HTMLInputElement | null>(null);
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
      <button type="button" className="btn-primary" disabled={busy} onClick={() => fileInput.current?.click()}>
        {busy ? 'Carregando...' : 'Restaurar Backup'}
      </button>
      <input
        ref={fileInput}
        type="file"
        accept=".json,.json.gz,.zip"
        hidden
        data-backup-file=""
        onChange={(e) => {
          const file = e.target.files?.[0];
          // The same file may be picked again after a refusal.
          e.target.value = '';
          onFile(file);
        }}
      />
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
  // One flag for the export, the file's loading and the restore: only one runs at a time.
  const [busy, setBusy] = useState(false);
  const clientId = getClientId();
  const storeId = getActiveStoreId();
  const status = useBackupStatus();
  const restore = useRestoreFlow(clientId, storeId, setBusy);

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
        <FullBackupCard status={status} busy={busy} setBusy={setBusy} />
        <RestoreCard clientId={clientId} storeId={storeId} busy={busy} onFile={(file) => void restore.start(file)} />
        <SecurityCard />
      </div>
      <BackupInfo clientId={clientId} folderSupported={supportsBackupFolder()} />
      <RestoreConfirmModal flow={restore} storeId={storeId} busy={busy} />
    </div>
  );
}

export default BackupPage;

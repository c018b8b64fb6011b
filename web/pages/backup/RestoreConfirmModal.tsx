// "Confirmar Restauração de Backup": the loaded file's facts, the other-store
// and integrity warnings, the preview figures, and the two buttons.
import { Modal } from '../../ui/Modal';
import { BACKUP_PAGE_TEXTS as T, formatBackupDate, formatMegabytes } from './texts';
import { previewFigures, storeOf, type RestoreFlow } from './useRestoreFlow';

export function RestoreConfirmModal({ flow, storeId, busy }: { flow: RestoreFlow; storeId: string | null; busy: boolean }) {
  const { loaded } = flow;
  const loadedStore = storeOf(loaded?.doc);
  const otherStore = Boolean(loadedStore && storeId && loadedStore.toLowerCase() !== storeId.toLowerCase());
  const integrity = loaded?.integrity ?? null;
  const figures = loaded ? previewFigures(loaded) : [];
  return (
    <Modal
      isOpen={flow.confirmOpen}
      onClose={() => {
        if (!busy) flow.cancel();
      }}
      title={T.modalTitle}
      size="md"
      autoDetectFormDirty={false}
    >
      <p className="backup-modal-lead">{T.modalLead}</p>
      {loaded && (
        <div className="backup-restore-preview">
          <dl className="backup-preview-meta-grid">
            <dt>CLIENT_ID:</dt>
            <dd>{loaded.doc.clientId}</dd>
            <dt>STORE_ID do backup:</dt>
            <dd>{loadedStore || '—'}</dd>
            <dt>STORE_ID atual:</dt>
            <dd>{storeId || '—'}</dd>
            <dt>Exportado em:</dt>
            <dd>{formatBackupDate(loaded.doc.exportedAt)}</dd>
            <dt>Versão:</dt>
            <dd>{loaded.doc.version}</dd>
            <dt>Tamanho do arquivo:</dt>
            <dd>{formatMegabytes(loaded.fileSize)}</dd>
            <dt>Integridade:</dt>
            <dd data-integrity="">{integrity ? (integrity.ok ? 'OK' : 'FALHA') : '—'}</dd>
            {loaded.zipCtx && (
              <>
                <dt>Anexos no ZIP:</dt>
                <dd>{loaded.zipCtx.manifest.length}</dd>
              </>
            )}
          </dl>
          {otherStore && <div className="backup-warning-box">{T.otherStoreBox}</div>}
          {integrity?.warning && <div className="backup-warning-box backup-warning-box--soft">⚠️ {integrity.warning}</div>}
          {figures.length > 0 && (
            <div className="backup-preview-stats">
              {figures.map(([label, n]) => (
                <div key={label} className="backup-preview-stat">
                  <strong>{n}</strong>
                  <span>{label}</span>
                </div>
              ))}
            </div>
          )}
        </div>
      )}
      <div className="backup-modal-actions">
        <button type="button" className="btn-secondary" disabled={busy} onClick={flow.cancel}>
          {T.cancel}
        </button>
        <button type="button" className="btn-primary" disabled={busy} onClick={() => void flow.confirm()}>
          {busy ? T.restoring : T.confirm}
        </button>
      </div>
    </Modal>
  );
}

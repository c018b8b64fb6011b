// The persistence diagnostic's card: status, figures, the first warning,
// copy/reload/details, the module mini grid and the details.
import { useState } from 'react';
import { getDeviceId } from '../../data';
import { collectBackupDiagnostic, diagnosticClipboardText, type BackupDiagnostic } from '../../backup/diagnostic';
import { showToast } from '../../ui/toast';
import { BACKUP_PAGE_TEXTS as T, MINI_MODULES } from './texts';

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    try {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.appendChild(area);
      area.select();
      const ok = document.execCommand('copy');
      area.remove();
      return ok;
    } catch {
      return false;
    }
  }
}

export function BackupDiagnosticCard({
  diagnostic,
  clientId,
  onReloaded,
}: {
  diagnostic: BackupDiagnostic;
  clientId: string;
  onReloaded: (diagnostic: BackupDiagnostic) => void;
}) {
  const [showDetails, setShowDetails] = useState(false);
  const status = ['critical', 'warning', 'ok'].includes(diagnostic.databaseStatus) ? diagnostic.databaseStatus : 'unknown';
  const title =
    status === 'critical'
      ? 'Atenção: banco em estado crítico'
      : status === 'warning'
        ? 'Banco precisa de conferência'
        : 'Persistência local conferida';

  const copyDiagnostic = async () => {
    const ok = await copyText(diagnosticClipboardText(diagnostic, clientId));
    showToast(ok ? T.copied : T.copyFailed, ok ? 'success' : 'warning');
  };

  const reloadDiagnostic = async () => {
    try {
      onReloaded(await collectBackupDiagnostic());
      showToast(T.reloaded, 'success');
    } catch {
      showToast(T.reloadFailed, 'error');
    }
  };

  return (
    <section className={`backup-diagnostic-card backup-diagnostic-card--${status}`}>
      <div className="backup-diagnostic-main">
        <div className="backup-diagnostic-head">
          <span className="backup-diagnostic-kicker">Diagnóstico do banco</span>
          <h2>{title}</h2>
          <p>Confira se o sistema está usando o banco correto antes de fazer backup, restaurar ou atualizar.</p>
        </div>
        <div className="backup-diagnostic-status">
          <div>
            <span>Banco</span>
            <strong>{diagnostic.databaseStatus.toUpperCase()}</strong>
          </div>
          <div>
            <span>Registros</span>
            <strong>{diagnostic.totalRecords}</strong>
          </div>
          <div>
            <span>Store</span>
            <strong title={diagnostic.storeId || undefined}>{diagnostic.storeId ? `${diagnostic.storeId.slice(0, 8)}...` : '—'}</strong>
          </div>
        </div>
        {diagnostic.warnings[0] && <p className="backup-diagnostic-warning">{diagnostic.warnings[0]}</p>}
        <div className="backup-diagnostic-actions">
          <button type="button" className="btn-secondary" onClick={() => void copyDiagnostic()}>
            Copiar diagnóstico
          </button>
          <button type="button" className="btn-secondary" onClick={() => void reloadDiagnostic()}>
            Recarregar
          </button>
          <button type="button" className="btn-secondary" onClick={() => setShowDetails((v) => !v)}>
            {showDetails ? 'Ocultar detalhes' : 'Ver detalhes'}
          </button>
        </div>
      </div>
      <div className="backup-diagnostic-mini-grid">
        {diagnostic.modules
          .filter((m) => MINI_MODULES.includes(m.key))
          .map((m) => (
            <div key={m.key} className={`backup-diagnostic-mini backup-diagnostic-mini--${m.status.toLowerCase()}`}>
              <span>{m.label}</span>
              <strong>{m.count}</strong>
            </div>
          ))}
      </div>
      {showDetails && (
        <div className="backup-diagnostic-details">
          {diagnostic.databasePath && (
            <p className="backup-diagnostic-path">
              <strong>Banco atual</strong> {diagnostic.databasePath}
            </p>
          )}
          <p className="backup-diagnostic-ids">
            <strong>Modo</strong> Desktop offline · <strong>CLIENT_ID</strong> {diagnostic.clientId || clientId || '—'} · <strong>Device ID</strong>{' '}
            {diagnostic.deviceId || getDeviceId() || '—'}
          </p>
          {diagnostic.warnings.length > 1 && <p className="backup-diagnostic-warning">{diagnostic.warnings.join(' • ')}</p>}
          <div className="backup-diagnostic-media">
            <h3>Fotos e anexos no backup</h3>
            <div className="backup-diagnostic-media-grid">
              {diagnostic.media.map((m) => (
                <div key={m.key} className={`backup-diagnostic-media-item backup-diagnostic-media-item--${m.status.toLowerCase()}`}>
                  <strong>{m.label}</strong>
                  <span>{m.detail}</span>
                  <span>
                    {m.saved}/{m.total}
                  </span>
                </div>
              ))}
            </div>
          </div>
          <ul>
            {diagnostic.modules.map((m) => (
              <li key={m.key}>
                {m.label}: {m.count}
              </li>
            ))}
          </ul>
        </div>
      )}
    </section>
  );
}

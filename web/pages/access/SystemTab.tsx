// The system tab: this installation's client id, the way to the users page,
// the deletion code, backup, the maintenance cleanups (only in maintenance
// mode), sounds, performance, the diagnostics panel and a summary.
import { Link, useLocation } from 'react-router';
import { Guard, canManageUsers, getClientId, hasFullAccess } from '../../access';
import { saveBackup } from '../../backup';
import { showToast } from '../../ui';
import { SettingsDiagnosticsPanel } from '../diagnostics/SettingsDiagnosticsPanel';
import { CleanupCard, isMaintenanceMode } from './CleanupCard';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { DeletionCodeCard } from './DeletionCodeCard';
import type { PaperSize } from './paper-size';
import { PerformanceCard, useDiagnosticsSwitch } from './PerformanceCard';
import { SoundsCard, useSounds } from './SoundsCard';
import { SystemInfoCard } from './SystemInfoCard';

function readClientId(): string {
  try {
    return getClientId() || '';
  } catch {
    return '';
  }
}

export function SystemTab({ paper, compact, adjustable }: { paper: PaperSize; compact: boolean; adjustable: boolean }) {
  const clientId = readClientId();
  const { sounds, setSounds, presetLabel } = useSounds();
  const diagnostics = useDiagnosticsSwitch();
  const { search } = useLocation();
  const maintenance = isMaintenanceMode(search);

  return (
    <>
      <div className="config-card">
        <h2>{CONFIG_TEXTS.clientCard}</h2>
        <p>
          CLIENT_ID: <code>{clientId || CONFIG_TEXTS.notConfigured}</code>
        </p>
        <p>Status: {clientId ? <span className="config-ok">✅ Configurado</span> : <span className="config-bad">❌ Não configurado</span>}</p>
        {!clientId && (
          <Link to="/setup" className="btn-primary">
            Configurar CLIENT_ID
          </Link>
        )}
      </div>

      <div className="config-card">
        <h2>{CONFIG_TEXTS.usersCard}</h2>
        <p className="config-hint">{CONFIG_TEXTS.usersHint}</p>
        <Guard allowed={canManageUsers()} mode="disable" reason={CONFIG_TEXTS.usersReason}>
          <Link to="/usuarios" className="btn-primary">
            {CONFIG_TEXTS.usersButton}
          </Link>
        </Guard>
      </div>

      <Guard allowed={hasFullAccess()} mode="disable" reason={CONFIG_TEXTS.codeReason}>
        <DeletionCodeCard />
      </Guard>

      <div className="config-card">
        <h2>{CONFIG_TEXTS.backupCard}</h2>
        <p className="config-hint">{CONFIG_TEXTS.backupHint}</p>
        <div className="config-actions">
          <button
            type="button"
            className="btn-primary"
            onClick={async () => {
              let ok = false;
              try {
                // The host writes the .json; the save dialog says where it goes.
                ok = (await saveBackup(false, { compress: false })).success;
              } catch {
                ok = false;
              }
              showToast(ok ? CONFIG_TEXTS.backupOk : CONFIG_TEXTS.backupFailed, ok ? 'success' : 'error');
            }}
          >
            {CONFIG_TEXTS.backupExport}
          </button>
          <Link to="/backup">{CONFIG_TEXTS.backupGo}</Link>
        </div>
      </div>

      {maintenance && <CleanupCard />}

      <SoundsCard sounds={sounds} setSounds={setSounds} />
      <PerformanceCard diagnostics={diagnostics} />
      <SettingsDiagnosticsPanel />
      <SystemInfoCard paper={paper} compact={compact} adjustable={adjustable} sounds={sounds} presetLabel={presetLabel} diagnostics={diagnostics} />
    </>
  );
}

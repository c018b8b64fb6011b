// "Autoajuda": one-click actions for a shop user in trouble — a quick
// backup, a short status, a text report for support, two cache repairs and
// a reload, and the support contact. Nothing here deletes business data.
//
// Easy to get wrong: the status is computed in an effect (storage sizing
// reads every key), and a second press of "Fazer backup agora" while one
// runs is ignored (useSubmitOnce), not only by the disabled button.
import { useNavigate } from 'react-router';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { APP_VERSION } from '../../updates';
import { SUPPORT_WHATSAPP_NUMBER } from './ajuda-content';
import { copyReport, supportMessage } from './autoajuda-status';
import { AUTOAJUDA_TEXTS } from './autoajuda-texts';
import { RepairDialogs } from './RepairDialogs';
import { useAutoAjuda } from './useAutoAjuda';

export { storageSizeText, supportReport } from './autoajuda-status';

export function AutoAjudaPage() {
  const t = AUTOAJUDA_TEXTS;
  const navigate = useNavigate();
  const { status, report, backupRunning, onBackup, dialog, setDialog, lightRepair, hardRepair } = useAutoAjuda();

  return (
    <div className="autoajuda-page">
      <header>
        <h1>{t.title}</h1>
        <p>{t.lead}</p>
      </header>

      <section className="autoajuda-card autoajuda-status">
        <div>
          <span>Versão</span>
          <strong>{APP_VERSION}</strong>
        </div>
        <div>
          <span>Online</span>
          <strong className={status.online ? 'is-good' : 'is-bad'}>{status.online ? 'SIM' : 'NÃO'}</strong>
        </div>
        <div>
          <span>Usuário</span>
          <strong>{status.user}</strong>
        </div>
        <div>
          <span>Perfil</span>
          <strong>{status.role}</strong>
        </div>
        <div>
          <span>Store</span>
          <strong className="autoajuda-mono">{status.store}</strong>
        </div>
        <div>
          <span>Armazenamento</span>
          <strong>{status.size}</strong>
        </div>
      </section>

      <section className="autoajuda-card">
        <h2>{t.backupTitle}</h2>
        <p>{t.backupText}</p>
        <div className="autoajuda-actions">
          <button type="button" className="btn btn-primary" disabled={backupRunning} onClick={() => void onBackup()}>
            {backupRunning ? t.backupRunning : t.backupNow}
          </button>
          <button type="button" className="btn" onClick={() => navigate('/backup')}>
            {t.backupAdvanced}
          </button>
        </div>
        <p className="autoajuda-hint">
          <strong>Dica:</strong>
          {t.backupHint}
        </p>
      </section>

      <section className="autoajuda-card">
        <h2>{t.diagTitle}</h2>
        <p>{t.diagText}</p>
        <div className="autoajuda-actions">
          <button type="button" className="btn" onClick={() => navigate('/diagnostico-tecnico')}>
            {t.diagQuick}
          </button>
          <button type="button" className="btn" onClick={() => navigate('/diagnostico-tecnico')}>
            {t.diagData}
          </button>
          <button type="button" className="btn" onClick={() => navigate('/diagnostico-tecnico')}>
            {t.diagRoutes}
          </button>
          <button type="button" className="btn" onClick={() => navigate('/atualizacoes')}>
            {t.updates}
          </button>
        </div>
        <button type="button" className="btn" onClick={() => void copyReport(report)}>
          {t.copyReport}
        </button>
      </section>

      <section className="autoajuda-card">
        <h2>{t.repairTitle}</h2>
        <p>{t.repairText}</p>
        <div className="autoajuda-actions">
          <button type="button" className="btn" onClick={() => setDialog('light')}>
            {t.lightRepair}
          </button>
          <button type="button" className="btn" onClick={() => window.location.reload()}>
            {t.restart}
          </button>
          <button type="button" className="btn" onClick={() => setDialog('hard')}>
            {t.hardRepair}
          </button>
        </div>
        <p className="autoajuda-hint">
          <strong>Atenção:</strong>
          {t.repairHint}
        </p>
      </section>

      <section className="autoajuda-card">
        <h2>{t.supportTitle}</h2>
        <p>{t.supportText}</p>
        <div className="autoajuda-actions">
          <WhatsAppButton telefone={SUPPORT_WHATSAPP_NUMBER} mensagem={supportMessage(status)} />
          <button type="button" className="btn" onClick={() => void copyReport(report)}>
            {t.copy}
          </button>
        </div>
        <p className="autoajuda-hint">
          <strong>Checklist pra suporte:</strong>
          {t.supportHint}
        </p>
      </section>

      <RepairDialogs dialog={dialog} onCancel={() => setDialog(null)} onLight={lightRepair} onHard={() => void hardRepair()} />
    </div>
  );
}

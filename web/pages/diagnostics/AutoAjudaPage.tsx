// "Autoajuda": one-click actions for a shop user in trouble — a quick
// backup, a short status, a text report for support, two cache repairs and
// a reload, and the support contact. Nothing here deletes business data.
//
// Easy to get wrong: the status is computed in an effect (storage sizing
// reads every key), and a second press of "Fazer backup agora" while one
// runs is ignored through a ref, not only the disabled button.
import { errorText } from '../../platform';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { getActiveStoreId, getClientId, getCurrentSession, getDeviceId, isOnline } from '../../access';
import { isGzipSupported, saveBackup } from '../../backup';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { Modal } from '../../ui/Modal';
import { showToast } from '../../ui';
import { APP_BUILD_DATE, APP_VERSION } from '../../updates';
import { SUPPORT_WHATSAPP_NUMBER } from './ajuda-content';

export const VISITED_KEY = 'kestrova:autoajuda:visited';
export const LIGHT_REPAIR_LOCAL_KEYS = ['kestrova-sidebar-collapsed', 'kestrova-last-sync', 'kestrova-last-sync-error', 'kestrova-tema'];
export const PENDING_RELOAD_KEY = 'kestrova:pending-update-reload';

export const AUTOAJUDA_TEXTS = {
  welcome: '🛟 Autoajuda: aqui você faz Backup, Diagnóstico e Reparo rápido em 1 clique.',
  title: '🛟 Autoajuda',
  lead: 'Botões rápidos para resolver problemas sem complicação (sem apagar seus dados).',
  backupTitle: '💾 Backup rápido',
  backupText: 'Recomendado fazer backup antes de qualquer reparo. (Inclui anexos offline.)',
  backupNow: 'Fazer backup agora',
  backupRunning: 'Criando backup...',
  backupAdvanced: 'Abrir backup avançado',
  backupHint: ' Faça backup todo dia antes de fechar o caixa.',
  backupOk: (method: string, file?: string) => `✅ Backup criado (${method === 'folder' ? 'pasta' : 'download'})${file ? `: ${file}` : ''}`,
  backupRefused: (error?: string) => `❌ Falha ao criar backup: ${error || 'erro desconhecido'}`,
  backupError: (message: string) => `❌ Erro ao criar backup: ${message}`,
  diagTitle: '🧪 Diagnóstico',
  diagText: 'Quando algo “some” (OS, vendas) ou o sistema fica lento, use os diagnósticos.',
  diagQuick: 'Diagnóstico rápido',
  diagData: 'Diagnóstico de dados',
  diagRoutes: 'Diagnóstico de rotas',
  updates: 'Atualizações do app',
  copyReport: '📋 Copiar relatório pro suporte',
  repairTitle: '🛠️ Reparo rápido',
  repairText: 'Essas ações não apagam seus dados do sistema. Só limpam cache e reiniciam o app.',
  lightRepair: '🧹 Limpar cache temporário (UI)',
  restart: '🔁 Reiniciar app',
  hardRepair: '🧨 Limpar cache PWA (recomendado)',
  repairHint: ' “Limpar cache PWA” pode exigir internet para abrir novamente.',
  supportTitle: '📞 Suporte',
  supportText: 'Se continuar com problemas, envie uma mensagem com o relatório.',
  copy: 'Copiar relatório',
  supportHint: ' diga a tela, o passo a passo e mande print do erro.',
  copied: '📋 Relatório copiado. Cole no WhatsApp do suporte.',
  copyFailed: '⚠️ Não consegui copiar. Tente manualmente ou use o Diagnóstico.',
  lightTitle: 'Limpar cache temporário',
  lightBody: 'Remove apenas caches leves (UI/estado). Não apaga dados do sistema. Recomendado se o menu “bugar” ou ficar lento.',
  lightDone: '🧹 Cache temporário limpo. Recomendado reiniciar o app.',
  hardTitle: 'Limpar cache do app (PWA)',
  hardBody: 'Isso faz um “reparo hard”: remove Service Worker + limpa caches + reinicia o app.',
  hardBold: 'Se estiver sem internet, pode precisar conectar para abrir novamente.',
  hardSafe: '✅ Seus dados locais (clientes, produtos, OS, vendas) não são apagados.',
  hardOnline: '🔄 Limpando cache do app e reiniciando...',
  hardOffline: '⚠️ Você está sem internet. Limpar cache PWA pode impedir abrir o app até voltar a conexão.',
  cancel: 'Cancelar',
  clearNow: 'Limpar agora',
  clearRestart: 'Limpar cache e reiniciar',
} as const;

function storageBytes(): number {
  try {
    let total = 0;
    for (let i = 0; i < localStorage.length; i += 1) {
      const key = localStorage.key(i) ?? '';
      total += (key.length + (localStorage.getItem(key)?.length ?? 0)) * 2;
    }
    return total;
  } catch {
    return 0;
  }
}

export function storageSizeText(bytes: number): string {
  if (!bytes || bytes < 1024) return `${bytes || 0} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

function safe<T>(read: () => T, fallback: T): T {
  try {
    return read();
  } catch {
    return fallback;
  }
}

interface Status {
  online: boolean;
  size: string;
  user: string;
  role: string;
  store: string;
  client: string;
  device: string;
}

function readStatus(): Status {
  const session = safe(() => getCurrentSession(), null);
  return {
    online: safe(() => isOnline(), true),
    size: storageSizeText(storageBytes()),
    user: session?.username || '—',
    role: session?.role || '—',
    store: safe(() => getActiveStoreId(), null) || '—',
    client: safe(() => getClientId(), '') || '—',
    device: safe(() => getDeviceId(), '') || '—',
  };
}

export function supportReport(s: Status, now: Date = new Date()): string {
  return [
    'Kestrova PDV - Relatório Rápido',
    `Versão: ${APP_VERSION}`,
    `Build: ${APP_BUILD_DATE}`,
    `Online: ${s.online ? 'SIM' : 'NÃO'}`,
    `Usuário: ${s.user}`,
    `Role: ${s.role}`,
    `StoreId: ${s.store}`,
    `ClientId: ${s.client}`,
    `DeviceId: ${s.device}`,
    `LocalStorage aprox: ${s.size}`,
    `Navegador: ${safe(() => navigator.userAgent, '') || '—'}`,
    `Data: ${now.toISOString()}`,
  ].join('\n');
}

export function supportMessage(s: Status): string {
  return [
    'Olá! Preciso de ajuda no Kestrova PDV.',
    `Versão: ${APP_VERSION}`,
    `Online: ${s.online ? 'SIM' : 'NÃO'}`,
    `Usuário: ${s.user} (${s.role})`,
    `StoreId: ${s.store}`,
    `ClientId: ${s.client}`,
    `LocalStorage: ${s.size}`,
    'Descreva o problema:',
  ].join('\n');
}

async function copyReport(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    showToast(AUTOAJUDA_TEXTS.copied, 'success');
    return;
  } catch {
    // the copy command below
  }
  try {
    const area = document.createElement('textarea');
    area.value = text;
    area.style.position = 'fixed';
    area.style.opacity = '0';
    document.body.appendChild(area);
    area.focus();
    area.select();
    const ok = document.execCommand('copy');
    area.remove();
    if (!ok) throw new Error('copy');
    showToast(AUTOAJUDA_TEXTS.copied, 'success');
  } catch {
    showToast(AUTOAJUDA_TEXTS.copyFailed, 'warning', 6000);
  }
}

export function AutoAjudaPage() {
  const t = AUTOAJUDA_TEXTS;
  const navigate = useNavigate();
  const [status, setStatus] = useState<Status>(() => readStatus());
  const [backupRunning, setBackupRunning] = useState(false);
  const running = useRef(false);
  const [dialog, setDialog] = useState<'light' | 'hard' | null>(null);
  const session = safe(() => getCurrentSession(), null);
  const watchKey = [
    session?.role,
    session?.username,
    safe(() => getActiveStoreId(), null),
    safe(() => getClientId(), ''),
    safe(() => getDeviceId(), ''),
  ].join('|');

  useEffect(() => {
    setStatus(readStatus());
  }, [watchKey]);

  useEffect(() => {
    try {
      if (localStorage.getItem(VISITED_KEY)) return;
      localStorage.setItem(VISITED_KEY, new Date().toISOString());
      showToast(t.welcome, 'info', 5000);
    } catch {
      // ignored
    }
  }, [t]);

  const report = useMemo(() => supportReport(status), [status]);

  const onBackup = async () => {
    if (running.current) return;
    running.current = true;
    setBackupRunning(true);
    try {
      const result = await saveBackup(true, { compress: isGzipSupported() });
      if (result.success) showToast(t.backupOk(result.method, result.filename), 'success');
      else showToast(t.backupRefused(result.error), 'error', 7000);
    } catch (error) {
      showToast(t.backupError(errorText(error)), 'error', 7000);
    } finally {
      running.current = false;
      setBackupRunning(false);
    }
  };

  const lightRepair = () => {
    setDialog(null);
    for (const key of LIGHT_REPAIR_LOCAL_KEYS) {
      try {
        localStorage.removeItem(key);
      } catch {
        // ignored
      }
    }
    try {
      sessionStorage.removeItem(PENDING_RELOAD_KEY);
    } catch {
      // ignored
    }
    showToast(t.lightDone, 'success');
  };

  const hardRepair = async () => {
    setDialog(null);
    if (status.online) showToast(t.hardOnline, 'info', 4000);
    else showToast(t.hardOffline, 'warning', 9000);
    try {
      const registrations = (await navigator.serviceWorker?.getRegistrations?.()) ?? [];
      for (const r of registrations) await r.unregister().catch(() => false);
    } catch {
      // ignored
    }
    try {
      if (typeof caches !== 'undefined') for (const name of await caches.keys()) await caches.delete(name).catch(() => false);
    } catch {
      // ignored
    }
    try {
      sessionStorage.removeItem(PENDING_RELOAD_KEY);
    } catch {
      // ignored
    }
    window.location.reload();
  };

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

      <Modal
        isOpen={dialog === 'light'}
        onClose={() => setDialog(null)}
        title={t.lightTitle}
        size="sm"
        footer={
          <>
            <button type="button" className="btn" onClick={() => setDialog(null)}>
              {t.cancel}
            </button>
            <button type="button" className="btn btn-primary" onClick={lightRepair}>
              {t.clearNow}
            </button>
          </>
        }
      >
        <p>{t.lightBody}</p>
      </Modal>
      <Modal
        isOpen={dialog === 'hard'}
        onClose={() => setDialog(null)}
        title={t.hardTitle}
        size="md"
        footer={
          <>
            <button type="button" className="btn" onClick={() => setDialog(null)}>
              {t.cancel}
            </button>
            <button type="button" className="btn btn-danger" onClick={() => void hardRepair()}>
              {t.clearRestart}
            </button>
          </>
        }
      >
        <p>
          {t.hardBody}
          <br />
          <strong>{t.hardBold}</strong>
        </p>
        <p>{t.hardSafe}</p>
      </Modal>
    </div>
  );
}

export default AutoAjudaPage;

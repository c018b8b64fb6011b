// /backup: how fresh the last backup is, the store's persistence
// diagnostic, the full ZIP backup, the daily schedule, and the restore of a
// .json, .json.gz or .zip after validating and previewing it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { getActiveStoreId, getClientId, getDeviceId } from '../../data';
import { getCurrentSession } from '../../access/session';
import {
  DEFAULT_BACKUP_TIME,
  chooseBackupFolder,
  exportBackupZip,
  forgetBackupFolder,
  getAutoBackupRuntimeState,
  getAutoBackupSchedule,
  getBackupFolder,
  onAutoBackupRuntimeChange,
  openBackupFile,
  recordManualBackup,
  restoreBackup,
  restoreZipAttachments,
  setAutoBackupSchedule,
  supportsBackupFolder,
  validateBackup,
  verifyBackupIntegrity,
  type AutoBackupRuntimeState,
  type BackupDocument,
  type BackupFileOpen,
  type BackupVerification,
  type BackupZipContext,
  type ZipAttachmentRestoreResult,
  backupLength,
  forgetOpenedBackup,
} from '../../backup';
import { collectBackupDiagnostic, diagnosticClipboardText, type BackupDiagnostic } from '../../backup/diagnostic';
import { showToast } from '../../ui/toast';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { pluralCount } from '../../format';
import { BackupDiagnosticPlaceholder } from './BackupDiagnosticPlaceholder';

export const BACKUP_PAGE_TEXTS = {
  kicker: 'Sistema e segurança',
  title: 'Backup e restauração',
  subtitle: 'Feche o ciclo premium de segurança: backup recente, pasta fixada e restauração validada antes de qualquer manutenção.',
  runningClose: 'Executando backup no fechamento',
  running: 'Executando backup automático',
  lastFailed: 'Falha no último backup automático',
  recent: 'Backup recente disponível',
  none: 'Nenhum backup manual encontrado ainda',
  exportFailed: 'Erro ao exportar backup ZIP',
  savedFolder: (suffix: string) => `Backup completo salvo na pasta fixada${suffix}!`,
  savedZip: (suffix: string) => `Backup completo ZIP exportado${suffix}!`,
  attachmentsSuffix: (n: number) => ` (${pluralCount(n, 'anexo', 'anexos')})`,
  folderFailed: 'Não foi possível fixar a pasta',
  folderPinned: (name: string) => `Pasta fixada para backups: ${name}`,
  folderRemoved: 'Pasta fixada removida.',
  folderRemoveFailed: 'Não foi possível remover a pasta fixada.',
  scheduleOn: (time: string) => `Backup automático diário ativado (${time}).`,
  scheduleOff: 'Backup automático diário desativado.',
  scheduleFailed: 'Não foi possível salvar o agendamento.',
  copied: 'Diagnóstico copiado para a área de transferência.',
  copyFailed: 'Não foi possível copiar automaticamente. Abra os detalhes e copie manualmente.',
  reloaded: 'Diagnóstico de persistência atualizado.',
  reloadFailed: 'Não foi possível atualizar o diagnóstico agora.',
  integrityFailed: 'Falha na integridade do backup',
  integrityQuestion: 'ATENÇÃO: O backup pode estar corrompido/modificado. Deseja continuar mesmo assim?',
  otherClient: 'Este backup pertence a outro CLIENT_ID. Somente a conta principal pode continuar.',
  otherClientPrincipal: (backup: string, current: string) =>
    `CLIENT_ID do backup (${backup}) nao corresponde ao atual (${current}). Como SuperAdmin, revise com cuidado.`,
  otherStore: 'Por seguranca, apenas a conta principal pode restaurar backup de outra loja.',
  rescueNotice: 'Será criado um backup automático de resgate antes de restaurar. Nenhum dado será apagado sem tentativa de cópia de segurança.',
  zipRestored: (restored: number, n: number) =>
    `Anexos do ZIP restaurados: ${restored}/${n}. Os arquivos locais foram restaurados para uso offline e entram no backup local.`,
  zipFailedWarning: 'Dados restaurados, mas falha ao restaurar anexos do ZIP neste dispositivo.',
  zipFailedToast: 'Dados restaurados, mas os anexos do ZIP nao puderam ser recuperados neste dispositivo.',
  restoredWithWarnings: (w: string) => `Backup restaurado com alertas: ${w}`,
  restored: 'Restauração concluída. Feche e abra o sistema para validar todos os dados antes de vender.',
  restoreFailed: (e: string) => `Erro ao restaurar: ${e}`,
  modalTitle: 'Confirmar Restauração de Backup',
  modalLead: 'Você está prestes a restaurar um backup. Todos os dados atuais serão substituídos após a confirmação.',
  otherStoreBox: '⚠️ Este backup parece ser de outra loja. Como conta principal, revise com cuidado antes de continuar.',
  cancel: 'Cancelar',
  confirm: 'Confirmar Restauração',
  restoring: 'Restaurando...',
} as const;

const PREVIEW: ReadonlyArray<[string, string]> = [
  ['Clientes', 'clientes'],
  ['Produtos', 'produtos'],
  ['Vendas', 'vendas'],
  ['Ordens', 'ordens'],
  ['Financeiro', 'financeiro'],
  ['Cobranças', 'cobrancas'],
  ['Devoluções', 'devolucoes'],
  ['Encomendas', 'encomendas'],
  ['Recibos', 'recibos'],
  ['Pessoas', 'pessoas'],
  ['Usados', 'usados'],
  ['Vendas usados', 'usadosVendas'],
  ['Configurações', 'settings'],
  ['Fornecedores', 'fornecedores'],
  ['Taxas de pagamento', 'taxasPagamento'],
  ['Arquivos (refs)', 'usadosArquivos'],
  ['Anexos offline', 'usadosFiles'],
];

const MINI_MODULES = ['clientes', 'produtos', 'vendas', 'ordens', 'financeiro', 'usados', 'usadosVendas', 'cobrancas'];

export function formatBackupDate(value: number | string | undefined | null): string {
  if (value === undefined || value === null || value === '' || value === 0) return '—';
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? '—' : date.toLocaleString('pt-BR');
}

export function formatMegabytes(bytes: number): string {
  if (!bytes) return '—';
  return `${(bytes / (1024 * 1024)).toFixed(2)} MB`;
}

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

function storeOf(doc: BackupDocument | null): string | undefined {
  if (!doc) return undefined;
  if (typeof doc.storeId === 'string' && doc.storeId) return doc.storeId;
  return typeof doc.integrity?.storeId === 'string' ? doc.integrity.storeId : undefined;
}

export function BackupPage() {
  const [confirmOpen, setConfirmOpen] = useState(false);
  const [loaded, setLoaded] = useState<BackupDocument | null>(null);
  const [busy, setBusy] = useState(false);
  const [folder, setFolder] = useState<{ name: string | null; writable: boolean }>({ name: null, writable: false });
  const [integrity, setIntegrity] = useState<BackupVerification | null>(null);
  const [fileSize, setFileSize] = useState(0);
  const [zipCtx, setZipCtx] = useState<BackupZipContext | null>(null);
  const [schedule, setSchedule] = useState({ enabled: false, time: DEFAULT_BACKUP_TIME });
  const [savingSchedule, setSavingSchedule] = useState(false);
  const [runtime, setRuntime] = useState<AutoBackupRuntimeState>(() => getAutoBackupRuntimeState());
  const [diagnostic, setDiagnostic] = useState<BackupDiagnostic | null>(null);
  const [showDetails, setShowDetails] = useState(false);
  const [firstRead, setFirstRead] = useState(false);

  const clientId = getClientId();
  const storeId = getActiveStoreId();
  const folderSupported = supportsBackupFolder();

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

  const clearLoaded = () => {
    forgetOpenedBackup(loaded);
    setLoaded(null);
    setZipCtx(null);
    setIntegrity(null);
    setFileSize(0);
  };

  const fullBackup = async () => {
    setBusy(true);
    const result = await exportBackupZip(true);
    setBusy(false);
    if (!result.success) {
      showToast(result.error || BACKUP_PAGE_TEXTS.exportFailed, 'error');
      return;
    }
    const suffix = result.filesCount ? BACKUP_PAGE_TEXTS.attachmentsSuffix(result.filesCount) : '';
    showToast(result.method === 'folder' ? BACKUP_PAGE_TEXTS.savedFolder(suffix) : BACKUP_PAGE_TEXTS.savedZip(suffix), 'success');
    await recordManualBackup();
    setRuntime(getAutoBackupRuntimeState());
  };

  const chooseFolder = async () => {
    const result = await chooseBackupFolder();
    if (!result.success) {
      showToast(result.error || BACKUP_PAGE_TEXTS.folderFailed, 'warning');
      return;
    }
    await readFolder();
    showToast(BACKUP_PAGE_TEXTS.folderPinned(result.name || 'Selecionada'), 'success');
  };

  const removeFolder = async () => {
    const ok = await forgetBackupFolder();
    await readFolder();
    if (ok) showToast(BACKUP_PAGE_TEXTS.folderRemoved, 'success');
    else showToast(BACKUP_PAGE_TEXTS.folderRemoveFailed, 'warning');
  };

  const saveSchedule = async () => {
    setSavingSchedule(true);
    try {
      await setAutoBackupSchedule(schedule);
      showToast(schedule.enabled ? BACKUP_PAGE_TEXTS.scheduleOn(schedule.time) : BACKUP_PAGE_TEXTS.scheduleOff, 'success');
      setRuntime(getAutoBackupRuntimeState());
    } catch {
      showToast(BACKUP_PAGE_TEXTS.scheduleFailed, 'error');
    } finally {
      setSavingSchedule(false);
    }
  };

  const copyDiagnostic = async () => {
    if (!diagnostic) return;
    const ok = await copyText(diagnosticClipboardText(diagnostic, clientId));
    showToast(ok ? BACKUP_PAGE_TEXTS.copied : BACKUP_PAGE_TEXTS.copyFailed, ok ? 'success' : 'warning');
  };

  const reloadDiagnostic = async () => {
    try {
      setDiagnostic(await collectBackupDiagnostic());
      showToast(BACKUP_PAGE_TEXTS.reloaded, 'success');
    } catch {
      showToast(BACKUP_PAGE_TEXTS.reloadFailed, 'error');
    }
  };

  const fileInput = useRef<HTMLInputElement | null>(null);

  const startRestore = async (file: File | null | undefined) => {
    if (fileInput.current) fileInput.current.value = '';
    if (!file) return;
    setBusy(true);
    let opened: BackupFileOpen;
    try {
      opened = await openBackupFile(file);
    } finally {
      setBusy(false);
    }
    if (!opened.ok) {
      showToast(opened.message, 'error', 8000);
      return;
    }
    const { backup: doc, ctx } = opened;
    setFileSize(file.size);
    if (ctx && ctx.warnings.length > 0) showToast(ctx.warnings[0], 'warning', 7000);
    const verification = await verifyBackupIntegrity(doc);
    setIntegrity(verification);
    if (verification.ok && verification.warning) showToast(verification.warning, 'warning', 7000);
    if (!verification.ok) {
      showToast(verification.warning || BACKUP_PAGE_TEXTS.integrityFailed, 'error', 8000);
      if (!window.confirm(BACKUP_PAGE_TEXTS.integrityQuestion)) {
        clearLoaded();
        return;
      }
    }
    const validation = validateBackup(doc);
    if (!validation.valid) {
      showToast(validation.error, 'error');
      return;
    }
    const principal = getCurrentSession()?.isSuperAdmin === true;
    if (doc.clientId !== clientId) {
      if (!principal) {
        showToast(BACKUP_PAGE_TEXTS.otherClient, 'error', 8000);
        return;
      }
      showToast(BACKUP_PAGE_TEXTS.otherClientPrincipal(doc.clientId, clientId), 'warning', 8000);
    }
    if (doc.storeId && storeId && doc.storeId.toLowerCase() !== storeId.toLowerCase() && !principal) {
      showToast(BACKUP_PAGE_TEXTS.otherStore, 'error', 8000);
      return;
    }
    setLoaded(doc);
    setZipCtx(ctx);
    setConfirmOpen(true);
  };

  const confirmRestore = async () => {
    if (!loaded) return;
    showToast(BACKUP_PAGE_TEXTS.rescueNotice, 'info', 7000);
    setBusy(true);
    // A ZIP's attachments go in once the records are committed, before the
    // pages reload them.
    const zip: { attached?: ZipAttachmentRestoreResult; failed?: boolean } = {};
    const ctx = zipCtx;
    const afterRecords = ctx
      ? async () => {
          try {
            zip.attached = await restoreZipAttachments(ctx);
          } catch {
            zip.failed = true;
          }
        }
      : undefined;
    const result = await restoreBackup(loaded, true, { allowIntegrityMismatch: integrity?.ok === false, afterRecords });
    const warnings: string[] = result.success ? [...result.warnings] : [];
    if (result.success && zip.attached) {
      const attached = zip.attached;
      warnings.push(...attached.warnings);
      const n = attached.totalExpected || attached.totalManifest;
      if (n > 0) {
        const clean = attached.restored === n && attached.warnings.length === 0;
        showToast(BACKUP_PAGE_TEXTS.zipRestored(attached.restored, n), clean ? 'success' : 'warning', 7000);
      }
    }
    if (result.success && zip.failed) {
      warnings.push(BACKUP_PAGE_TEXTS.zipFailedWarning);
      showToast(BACKUP_PAGE_TEXTS.zipFailedToast, 'warning', 7000);
    }
    setBusy(false);
    if (!result.success) {
      showToast(BACKUP_PAGE_TEXTS.restoreFailed(result.error), 'error');
      return;
    }
    if (warnings.length > 0) showToast(BACKUP_PAGE_TEXTS.restoredWithWarnings(warnings[0]), 'warning', 8500);
    else showToast(BACKUP_PAGE_TEXTS.restored, 'success', 8000);
    setConfirmOpen(false);
    clearLoaded();
    setTimeout(() => window.location.reload(), 2000);
  };

  let pill: { tone: string; text: string };
  if (runtime.running) pill = { tone: 'info', text: runtime.runningReason === 'close' ? BACKUP_PAGE_TEXTS.runningClose : BACKUP_PAGE_TEXTS.running };
  else if (runtime.lastRunOk === false) pill = { tone: 'danger', text: runtime.lastRunError || BACKUP_PAGE_TEXTS.lastFailed };
  else if (runtime.lastBackupMs) pill = { tone: 'ok', text: BACKUP_PAGE_TEXTS.recent };
  else pill = { tone: 'warn', text: BACKUP_PAGE_TEXTS.none };

  const status = diagnostic && ['critical', 'warning', 'ok'].includes(diagnostic.databaseStatus) ? diagnostic.databaseStatus : 'unknown';
  const diagnosticTitle =
    status === 'critical'
      ? 'Atenção: banco em estado crítico'
      : status === 'warning'
        ? 'Banco precisa de conferência'
        : 'Persistência local conferida';
  const loadedStore = storeOf(loaded);
  const otherStore = Boolean(loadedStore && storeId && loadedStore.toLowerCase() !== storeId.toLowerCase());
  const countOf = (key: string) => (loaded ? backupLength(loaded, key) : 0);
  const previewFigures = [
    ...PREVIEW.map(([label, key]) => [label, countOf(key)] as const),
    ['Anexos no ZIP', zipCtx?.manifest.length ?? 0] as const,
  ].filter(([, n]) => n > 0);

  return (
    <div className="backup-page page-container">
      <PageHeader
        kicker={BACKUP_PAGE_TEXTS.kicker}
        title={BACKUP_PAGE_TEXTS.title}
        subtitle={BACKUP_PAGE_TEXTS.subtitle}
        right={<span className={`backup-runtime-pill tone-${pill.tone}`}>{pill.text}</span>}
      />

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

      {!diagnostic && !firstRead ? <BackupDiagnosticPlaceholder /> : null}
      {diagnostic && (
        <section className={`backup-diagnostic-card backup-diagnostic-card--${status}`}>
          <div className="backup-diagnostic-main">
            <div className="backup-diagnostic-head">
              <span className="backup-diagnostic-kicker">Diagnóstico do banco</span>
              <h2>{diagnosticTitle}</h2>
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
                <strong>Modo</strong> Desktop offline · <strong>CLIENT_ID</strong> {diagnostic.clientId || clientId || '—'} ·{' '}
                <strong>Device ID</strong> {diagnostic.deviceId || getDeviceId() || '—'}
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
      )}

      <div className="backup-cards">
        <section className="backup-card backup-card--primary">
          <div className="backup-icon" aria-hidden="true">
            💾
          </div>
          <h2>Backup Completo</h2>
          <p>Fluxo manual único recomendado: gera ZIP completo com integridade, dados da loja e anexos offline para restore rápido.</p>
          {folderSupported && (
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
              {busy ? 'Exportando...' : 'Fazer Backup Completo'}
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
                  onChange={(e) => setSchedule((s) => ({ ...s, enabled: e.target.checked }))}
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
                  onChange={(e) => setSchedule((s) => ({ ...s, time: e.target.value }))}
                />
              </label>
              <button type="button" className="btn-secondary" disabled={savingSchedule} onClick={() => void saveSchedule()}>
                {savingSchedule ? 'Salvando...' : 'Salvar agendamento'}
              </button>
            </div>
          </div>
          <p className="backup-caption">Dica: pasta fixada + horário diário = menor risco no reopen e em atualizações.</p>
        </section>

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
            onChange={(e) => void startRestore(e.target.files?.[0])}
          />
        </section>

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
      </div>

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

      <Modal
        isOpen={confirmOpen}
        onClose={() => {
          if (busy) return;
          setConfirmOpen(false);
          clearLoaded();
        }}
        title={BACKUP_PAGE_TEXTS.modalTitle}
        size="md"
        autoDetectFormDirty={false}
      >
        <p className="backup-modal-lead">{BACKUP_PAGE_TEXTS.modalLead}</p>
        {loaded && (
          <div className="backup-restore-preview">
            <dl className="backup-preview-meta-grid">
              <dt>CLIENT_ID:</dt>
              <dd>{loaded.clientId}</dd>
              <dt>STORE_ID do backup:</dt>
              <dd>{loadedStore || '—'}</dd>
              <dt>STORE_ID atual:</dt>
              <dd>{storeId || '—'}</dd>
              <dt>Exportado em:</dt>
              <dd>{formatBackupDate(loaded.exportedAt)}</dd>
              <dt>Versão:</dt>
              <dd>{loaded.version}</dd>
              <dt>Tamanho do arquivo:</dt>
              <dd>{formatMegabytes(fileSize)}</dd>
              <dt>Integridade:</dt>
              <dd data-integrity="">{integrity ? (integrity.ok ? 'OK' : 'FALHA') : '—'}</dd>
              {zipCtx && (
                <>
                  <dt>Anexos no ZIP:</dt>
                  <dd>{zipCtx.manifest.length}</dd>
                </>
              )}
            </dl>
            {otherStore && <div className="backup-warning-box">{BACKUP_PAGE_TEXTS.otherStoreBox}</div>}
            {integrity?.warning && <div className="backup-warning-box backup-warning-box--soft">⚠️ {integrity.warning}</div>}
            {previewFigures.length > 0 && (
              <div className="backup-preview-stats">
                {previewFigures.map(([label, n]) => (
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
          <button
            type="button"
            className="btn-secondary"
            disabled={busy}
            onClick={() => {
              setConfirmOpen(false);
              clearLoaded();
            }}
          >
            {BACKUP_PAGE_TEXTS.cancel}
          </button>
          <button type="button" className="btn-primary" disabled={busy} onClick={() => void confirmRestore()}>
            {busy ? BACKUP_PAGE_TEXTS.restoring : BACKUP_PAGE_TEXTS.confirm}
          </button>
        </div>
      </Modal>
    </div>
  );
}

export default BackupPage;

// The update page: installed and available version, unread change-log
// entries, the signed online update with its install button, the offline
// package, the full change log and the last update-log lines. Administrators
// only (route guard). The start-up overlay covers it too while the host has
// confirmed an update.
import { errorText } from '../../platform';
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useUpdates } from '../../updates/UpdateProvider';
import {
  APP_BASE_VERSION,
  APP_BUILD_COMMIT,
  APP_BUILD_DATE,
  APP_VERSION,
  DESKTOP_UPDATE_ENDPOINTS,
  countEntries,
  unreadChangelogSections,
  type ChangelogEntry,
} from '../../updates';
import type { VerifiedUpdatePackage } from '../../updates/offline-package';

export const loadOfflinePackage = () => import('../../updates/offline-package');

const EDITION = 'Kestrova PDV Desktop (Linux)';

export const ATUALIZACOES_TEXTS = {
  title: '🆕 Atualizações',
  newVersion: 'Nova versão disponível',
  newBuild: 'Novo build disponível',
  sentenceVersion: (installed: string, label: string) => `Você está em ${installed} e há ${label} pronta para instalar.`,
  sentenceBuild: (installed: string, label: string) =>
    `Você está no build ${installed} e há um build de manutenção mais novo ${label} pronto para aplicar.`,
  subtitleIdle: `${EDITION}: confira versão, novidades e `,
  subtitleOnline: 'update online assinado.',
  subtitleOffline: 'pacote offline/instalador.',
  installed: 'Instalado',
  available: 'Disponível',
  lastRead: 'Última leitura: ',
  tipOnline: 'online assinado ativo',
  tipOffline: 'use pacote offline ou novo instalador',
  cardTitle: 'Atualizações',
  newBadge: 'NOVO',
  onServerVersion: (installed: string) => `Você está em ${installed} e há uma nova versão no servidor.`,
  onServerBuild: (base: string) => `Sua base continua em ${base}, mas existe um build de manutenção mais novo no servidor.`,
  unreadCount: (n: number) => ` (${n} mudança(s) no changelog)`,
  howTo: 'Como atualizar:',
  criticalTitle: 'Alerta crítico antes de atualizar',
  recommendation: 'Recomendação alta: mantenha um backup recente antes de rodar qualquer atualização do desktop.',
  openBackup: 'Abrir backup',
  unreadTitle: 'Novidades não lidas',
  unreadSome: (n: number) => `Você tem ${n} mudança(s) novas no changelog.`,
  unreadNone: 'Há mudanças disponíveis. Veja a lista abaixo.',
  upToDate: 'Você já está atualizado e não há novidades não lidas.',
  markRead: '✅ Marcar como lido',
  markReadNote:
    'No desktop, você pode instalar agora pelo aviso ao abrir, usar o botão de instalação ou salvar o instalador para concluir manualmente.',
  onlineTitle: '🌐 Online assinado',
  onlineActive: 'Ativo: avisa ao abrir, prepara backup/checkpoint e instala update assinado.',
  onlineInactive: 'Não configurado neste build. Use pacote offline ou novo instalador.',
  server: 'Servidor',
  signature: 'Assinatura',
  pubkeyOk: 'Pubkey OK',
  pubkeyMissing: 'Ausente',
  update: 'Update',
  updateYes: (v: string) => `Sim · ${v}`,
  updateNo: 'Não',
  source: 'Fonte',
  sourceLatest: 'latest.json',
  sourceNative: 'Updater nativo (programa)',
  serverFoundTitle: 'Servidor encontrou versão nova',
  nativeErrorTitle: 'Updater nativo não confirmou a leitura',
  nativeErrorFallback: ' O app leu o latest.json como fallback para mostrar a versão disponível.',
  packageManagedTitle: 'Atualizado pelo sistema',
  notInstallableTitle: (version: string | null) =>
    version ? `A versão ${version} existe, mas não pode ser instalada aqui` : 'A atualização não pode ser instalada aqui',
  check: '🔄 Verificar',
  install: '⬇️ Instalar com backup',
  installing: 'Instalando…',
  feedNote: (host: string) => `Feed ${host} com assinatura minisign (Ed25519), conferida pelo programa. `,
  whenUpdate: 'Quando houver update, o app avisa ao abrir e instala somente com confirmação.',
  offlineTitle: '📦 Pacote offline',
  pickZip: '📦 Selecionar .zip',
  reading: 'Lendo…',
  saveInstaller: '💾 Salvar instalador',
  saving: 'Salvando…',
  invalidPackage: 'Pacote inválido',
  verifiedPackage: 'Pacote verificado',
  createdAt: 'Criado em: ',
  note: 'Nota: ',
  tipTitle: 'Dica',
  tipText: 'Use isso quando o PC do cliente não tem internet. Você pode enviar o pacote por pendrive e atualizar em minutos.',
  savedAt: '✅ Instalador salvo em: ',
  openFailed: 'Falha ao abrir pacote',
  saveFailed: 'Falha ao salvar o instalador',
  whatChangesVersion: 'O que muda na nova versão',
  whatChangesBuild: 'O que muda neste novo build',
  whatChanged: 'O que mudou desde a sua versão',
  items: (n: number) => `${n} item(s)`,
  fullChangelog: '📚 Changelog completo',
  emptySection: 'Sem itens nesta categoria.',
  logsTitle: '🧾 Logs de atualização',
  logsNote: 'Esses logs ajudam a diagnosticar quando o app detectou/instalou uma versão nova.',
} as const;

const SECTION_ICONS: Record<string, string> = {
  'Atualização de melhorias': '🧩',
  Correções: '🛠️',
  Performance: '⚡',
  Refatorações: '🧱',
  Interface: '🎨',
  Documentação: '📚',
  Manutenção: '🧰',
  Outros: '📝',
};

export const sectionIcon = (name: string): string => SECTION_ICONS[name] ?? '🆕';

const DATE_FORMAT = new Intl.DateTimeFormat('pt-BR', {
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

export function formatUpdateDate(value: string | null | undefined): string {
  if (!value) return '';
  const d = new Date(value);
  return Number.isNaN(d.getTime()) ? '' : DATE_FORMAT.format(d);
}

export function formatPackageSize(size: unknown): string {
  const n = typeof size === 'number' && Number.isFinite(size) ? size : 0;
  if (n < 1024) return `${n} B`;
  if (n < 1024 * 1024) return `${(n / 1024).toFixed(1)} KB`;
  if (n < 1024 * 1024 * 1024) return `${(n / (1024 * 1024)).toFixed(1)} MB`;
  return `${(n / (1024 * 1024 * 1024)).toFixed(2)} GB`;
}

/** Where the signed feed lives, as the page names it. */
export function serverLabel(endpoints: string): string {
  const text = String(endpoints ?? '').trim();
  if (!text) return 'Não configurado';
  if (/\.pages\.dev\b/i.test(text) || /cloudflare/i.test(text)) return 'Cloudflare Pages';
  try {
    return new URL(text.split(',')[0].trim()).hostname || 'Endpoint configurado';
  } catch {
    return 'Endpoint configurado';
  }
}

/** A new version when the first three parts differ from the installed base; else a maintenance build. */
export function isNewVersion(label: string, base: string = APP_BASE_VERSION): boolean {
  const head = (v: string) => v.trim().split('.').slice(0, 3).join('.');
  return !!label && !!base && head(label) !== head(base);
}

function Callout({ tone, icon, title, children }: { tone: string; icon: string; title?: ReactNode; children?: ReactNode }) {
  return (
    <div className={`upd-callout upd-callout--${tone}`} role={tone === 'danger' || tone === 'warning' ? 'alert' : undefined}>
      <span className="upd-callout-icon" aria-hidden="true">
        {icon}
      </span>
      <div className="upd-callout-body">
        {title ? <strong className="upd-callout-title">{title}</strong> : null}
        {children}
      </div>
    </div>
  );
}

function Figure({ label, value, children }: { label: string; value: ReactNode; children?: ReactNode }) {
  return (
    <div className="upd-figure">
      <span className="upd-figure-label">{label}</span>
      <strong className="upd-figure-value">{value}</strong>
      {children}
    </div>
  );
}

function SectionBoxes({ sections, showEmpty }: { sections: Record<string, ChangelogEntry[]>; showEmpty: boolean }) {
  return (
    <div className="upd-sections">
      {Object.entries(sections).map(([name, entries]) => (
        <div key={name} className="upd-section">
          <div className="upd-section-head">
            <span aria-hidden="true">{sectionIcon(name)}</span> <strong>{name}</strong>
            <span className="upd-pill">{entries.length}</span>
          </div>
          {entries.length === 0 && showEmpty ? <p className="upd-muted">{ATUALIZACOES_TEXTS.emptySection}</p> : null}
          <ul className="upd-entries">
            {entries.map((e, i) => (
              <li key={`${e.hash}-${i}`}>
                <span>{e.text}</span>
                <small className="upd-muted">
                  {e.hash} • {formatUpdateDate(e.date)}
                </small>
              </li>
            ))}
          </ul>
        </div>
      ))}
    </div>
  );
}

export function AtualizacoesPage() {
  const T = ATUALIZACOES_TEXTS;
  const navigate = useNavigate();
  const {
    manifest,
    changelog,
    updateAvailable,
    hasUpdate,
    logs,
    lastSeenVersion,
    lastSeenCommit,
    desktopAutoUpdateConfigured: configured,
    desktopNativeUpdate: info,
    desktopUpdateError,
    desktopInstallInProgress,
    desktopUpdateNotInstallable: notInstallable,
    checkNow,
    markAsRead,
    installDesktopUpdateNow,
  } = useUpdates();

  const [verified, setVerified] = useState<VerifiedUpdatePackage | null>(null);
  const [packageMessage, setPackageMessage] = useState<string | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  const [saving, setSaving] = useState(false);

  const checkRef = useRef(checkNow);
  checkRef.current = checkNow;
  useEffect(() => {
    checkRef.current();
  }, []);

  const availableLabel = manifest?.version || changelog?.version || '—';
  const newVersion = isNewVersion(availableLabel);
  const heading = newVersion ? T.newVersion : T.newBuild;
  const sentence = newVersion ? T.sentenceVersion(APP_VERSION, availableLabel) : T.sentenceBuild(APP_VERSION, availableLabel);
  const availableDate = formatUpdateDate(manifest?.date || changelog?.build);
  const availableIdentity = String(manifest?.commit || manifest?.build || changelog?.commit || '').trim();
  const unread = useMemo(() => unreadChangelogSections(changelog, APP_BUILD_COMMIT || lastSeenCommit), [changelog, lastSeenCommit]);
  const unreadCount = countEntries(unread);
  const server = serverLabel(DESKTOP_UPDATE_ENDPOINTS);
  const fromManifest = info?.source === 'latest-json';
  const allCount = changelog ? countEntries(changelog.sections ?? {}) : 0;
  const shownLogs = logs.slice(-8);

  const pickPackage = async () => {
    setPackageMessage(null);
    setSavedPath(null);
    setReading(true);
    try {
      const { pickAndVerifyUpdatePackage } = await loadOfflinePackage();
      const result = await pickAndVerifyUpdatePackage();
      if ('pkg' in result) setVerified(result.pkg);
      else if ('error' in result) {
        setVerified(null);
        setPackageMessage(result.error);
      }
    } catch (err) {
      setVerified(null);
      setPackageMessage(errorText(err, T.openFailed));
    } finally {
      setReading(false);
    }
  };

  const saveInstaller = async () => {
    if (!verified) return;
    setPackageMessage(null);
    setSaving(true);
    try {
      const { saveUpdatePayloadFile } = await loadOfflinePackage();
      const result = await saveUpdatePayloadFile(verified);
      if ('savedPath' in result) setSavedPath(result.savedPath);
      else if ('error' in result) setPackageMessage(result.error);
    } catch (err) {
      setPackageMessage(errorText(err, T.saveFailed));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="atualizacoes-page">
      <header className="upd-header">
        <div>
          <h1 className="upd-title">{T.title}</h1>
          <p className="upd-subtitle">
            {updateAvailable ? (
              <>
                {heading}. {sentence}
              </>
            ) : (
              <>
                {T.subtitleIdle}
                {configured ? T.subtitleOnline : T.subtitleOffline}
              </>
            )}
          </p>
        </div>
        <div className="upd-figures">
          <Figure label={T.installed} value={APP_VERSION}>
            {formatUpdateDate(APP_BUILD_DATE) ? <small className="upd-muted">{formatUpdateDate(APP_BUILD_DATE)}</small> : null}
            {APP_BUILD_COMMIT ? <small className="upd-muted">{APP_BUILD_COMMIT}</small> : null}
          </Figure>
          <Figure label={T.available} value={availableLabel}>
            {availableDate ? <small className="upd-muted">{availableDate}</small> : null}
            {availableIdentity ? <small className="upd-muted">{availableIdentity}</small> : null}
          </Figure>
        </div>
        <p className="upd-last-read">
          {T.lastRead}
          <strong>{lastSeenVersion ?? '—'}</strong>
          {lastSeenCommit ? ` • ${lastSeenCommit}` : null}
        </p>
        <p className="upd-tip">
          💻 {EDITION} · {configured ? T.tipOnline : T.tipOffline}
        </p>
      </header>

      <section className="card upd-main">
        <h2 className="upd-card-title">
          {manifest?.title?.trim() || T.cardTitle}
          {hasUpdate ? <span className="upd-badge">{T.newBadge}</span> : null}
        </h2>
        {updateAvailable ? (
          <>
            <Callout tone="warning" icon="⬆️" title={heading}>
              <p>
                {newVersion ? T.onServerVersion(APP_VERSION) : T.onServerBuild(APP_BASE_VERSION)}
                {unreadCount > 0 ? T.unreadCount(unreadCount) : null}
              </p>
              <p>{T.howTo}</p>
              <ol>
                <li>
                  Faça um <strong>backup</strong> antes de atualizar.
                </li>
                <li>
                  Clique em <strong>“Baixar e instalar”</strong>.
                </li>
                <li>
                  Aguarde de <strong>10 a 20 segundos</strong> enquanto o app atualiza e recarrega ou inicia o instalador.
                </li>
                <li>
                  Depois clique em <strong>“Marcar como lido”</strong>.
                </li>
              </ol>
            </Callout>
            <Callout tone="danger" icon="⚠️" title={T.criticalTitle}>
              <p>
                <strong>Faça backup antes de atualizar.</strong> Depois clique em <strong>Baixar e instalar</strong> e aguarde o processo. Assim que a
                atualização terminar, confira <strong>financeiro</strong>, <strong>fluxo de caixa</strong> e<strong> movimentações recentes</strong>.
                Se perceber falta de dados ou qualquer inconsistência,
                <strong> restaure imediatamente o backup mais recente</strong>.
              </p>
            </Callout>
            <p>{T.recommendation}</p>
            <button type="button" className="btn btn-secondary" onClick={() => navigate('/backup')}>
              {T.openBackup}
            </button>
          </>
        ) : hasUpdate ? (
          <Callout tone="info" icon="🔔" title={T.unreadTitle}>
            <p>{unreadCount > 0 ? T.unreadSome(unreadCount) : T.unreadNone}</p>
          </Callout>
        ) : (
          <p>{T.upToDate}</p>
        )}
        <div className="upd-card-footer">
          <button type="button" className="btn btn-secondary" disabled={!hasUpdate || updateAvailable} onClick={markAsRead}>
            {T.markRead}
          </button>
          <small className="upd-muted">{T.markReadNote}</small>
        </div>
      </section>

      <div className="upd-columns">
        <section className="card upd-online">
          <h2 className="upd-card-title">{T.onlineTitle}</h2>
          <p>{configured ? T.onlineActive : T.onlineInactive}</p>
          <div className="upd-figures upd-figures--four">
            <Figure label={T.server} value={server} />
            <Figure label={T.signature} value={configured ? T.pubkeyOk : T.pubkeyMissing} />
            <Figure label={T.update} value={info?.available ? T.updateYes(info.version ?? '') : T.updateNo} />
            <Figure label={T.source} value={fromManifest ? T.sourceLatest : T.sourceNative} />
          </div>
          {info?.available && fromManifest ? (
            <Callout tone="info" icon="ℹ️" title={T.serverFoundTitle}>
              <p>
                O <code>latest.json</code> publicou a versão {info.version}. Se a instalação nativa não iniciar, use o instalador assinado publicado
                no Cloudflare ou rode o instalador da pasta release.
              </p>
            </Callout>
          ) : null}
          {desktopUpdateError ? (
            <Callout tone="warning" icon="⚠️" title={T.nativeErrorTitle}>
              <p>
                {desktopUpdateError}
                {fromManifest ? T.nativeErrorFallback : null}
              </p>
            </Callout>
          ) : null}
          {notInstallable?.code === 'package-managed' ? (
            <Callout tone="info" icon="📦" title={T.packageManagedTitle}>
              <p>{notInstallable.reason}</p>
            </Callout>
          ) : notInstallable ? (
            <Callout tone="warning" icon="⚠️" title={T.notInstallableTitle(notInstallable.version)}>
              <p>{notInstallable.reason}</p>
            </Callout>
          ) : null}
          <div className="upd-actions">
            <button type="button" className="btn btn-secondary" disabled={!configured} onClick={checkNow}>
              {T.check}
            </button>
            <button
              type="button"
              className="btn btn-primary"
              disabled={!configured || !updateAvailable || desktopInstallInProgress}
              onClick={installDesktopUpdateNow}
            >
              {desktopInstallInProgress ? T.installing : T.install}
            </button>
          </div>
          <small className="upd-muted">
            {configured ? (
              <>
                {T.feedNote(server)}
                {T.whenUpdate}
              </>
            ) : (
              <>
                Requer <code>ENDPOINTS</code> + <code>PUBKEY</code> no build admin.
              </>
            )}
          </small>
        </section>

        <section className="card upd-offline">
          <h2 className="upd-card-title">{T.offlineTitle}</h2>
          <p>
            Selecione o <code>.zip</code> assinado recebido do admin e salve o instalador.
          </p>
          <div className="upd-actions">
            <button type="button" className="btn btn-secondary" disabled={reading} onClick={() => void pickPackage()}>
              {reading ? T.reading : T.pickZip}
            </button>
            <button type="button" className="btn btn-secondary" disabled={!verified || saving} onClick={() => void saveInstaller()}>
              {saving ? T.saving : T.saveInstaller}
            </button>
          </div>
          {packageMessage ? (
            <Callout tone="warning" icon="⚠️" title={T.invalidPackage}>
              <p>{packageMessage}</p>
            </Callout>
          ) : null}
          {verified ? (
            <Callout tone="ok" icon="✅" title={T.verifiedPackage}>
              <p>
                Versão {verified.payload.version} • {verified.payload.fileName} ({formatPackageSize(verified.payload.fileSize)})
              </p>
              <p>
                {T.createdAt}
                {formatUpdateDate(verified.payload.createdAt)}
              </p>
              {verified.payload.note ? (
                <p>
                  {T.note}
                  {verified.payload.note}
                </p>
              ) : null}
            </Callout>
          ) : (
            <Callout tone="info" icon="ℹ️" title={T.tipTitle}>
              <p>{T.tipText}</p>
            </Callout>
          )}
          {savedPath ? (
            <p className="upd-saved">
              {T.savedAt}
              {savedPath}
            </p>
          ) : null}
        </section>
      </div>

      {(updateAvailable || hasUpdate) && unreadCount > 0 ? (
        <section className="card upd-unread">
          <h2 className="upd-card-title">
            📌 {updateAvailable ? (newVersion ? T.whatChangesVersion : T.whatChangesBuild) : T.whatChanged}
            <span className="upd-pill">{T.items(unreadCount)}</span>
          </h2>
          <SectionBoxes sections={unread} showEmpty={false} />
        </section>
      ) : null}

      {changelog ? (
        <section className="card upd-changelog">
          <h2 className="upd-card-title">
            {T.fullChangelog}
            <span className="upd-pill">{T.items(allCount)}</span>
          </h2>
          <SectionBoxes sections={changelog.sections ?? {}} showEmpty />
          <small className="upd-muted">
            Gerado automaticamente a partir dos commits (padrão: <code>feat:</code>, <code>fix:</code>, <code>perf:</code>…).
          </small>
        </section>
      ) : null}

      {logs.length > 0 ? (
        <section className="card upd-logs">
          <h2 className="upd-card-title">
            {T.logsTitle}
            <span className="upd-pill">
              {shownLogs.length} / {logs.length}
            </span>
          </h2>
          <pre className="upd-log-lines">{shownLogs.map((l) => `• [${formatUpdateDate(l.ts)}] (${l.type}) ${l.message}`).join('\n')}</pre>
          <small className="upd-muted">{T.logsNote}</small>
        </section>
      ) : null}
    </div>
  );
}

export default AtualizacoesPage;

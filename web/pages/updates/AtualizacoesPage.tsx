// The update page: installed and available version, unread change-log
// entries, the signed online update with its install button, the offline
// package, the full change log and the last update-log lines. Administrators
// only (route guard). The start-up overlay covers it too while the host has
// confirmed an update.
import { useEffect, useMemo, useRef } from 'react';
import { useNavigate } from 'react-router';
import { useUpdates } from '../../updates/UpdateProvider';
import { APP_BASE_VERSION, APP_BUILD_COMMIT, APP_BUILD_DATE, APP_VERSION, countEntries, unreadChangelogSections } from '../../updates';
import { ATUALIZACOES_TEXTS, EDITION, formatUpdateDate, isNewVersion } from './atualizacoes-texts';
import { OfflinePackageCard } from './OfflinePackageCard';
import { OnlineUpdateCard } from './OnlineUpdateCard';
import { Callout, Figure, SectionBoxes } from './UpdateParts';

export { ATUALIZACOES_TEXTS, formatPackageSize, formatUpdateDate, isNewVersion, sectionIcon, serverLabel } from './atualizacoes-texts';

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
    checkNow,
    markAsRead,
  } = useUpdates();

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
  const allCount = changelog ? countEntries(changelog.sections ?? {}) : 0;
  const shownLogs = logs.slice(-8);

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
        <OnlineUpdateCard />
        <OfflinePackageCard />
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

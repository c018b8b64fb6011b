// The signed online update: where the feed is, whether this build can
// install, the host's answer and the install button.
import { DESKTOP_UPDATE_ENDPOINTS } from '../../updates';
import { useUpdates } from '../../updates/UpdateProvider';
import { ATUALIZACOES_TEXTS as T, serverLabel } from './atualizacoes-texts';
import { Callout, Figure } from './UpdateParts';

export function OnlineUpdateCard() {
  const {
    updateAvailable,
    desktopAutoUpdateConfigured: configured,
    desktopNativeUpdate: info,
    desktopUpdateError,
    desktopInstallInProgress,
    desktopUpdateNotInstallable: notInstallable,
    checkNow,
    installDesktopUpdateNow,
  } = useUpdates();
  const server = serverLabel(DESKTOP_UPDATE_ENDPOINTS);
  const fromManifest = info?.source === 'latest-json';
  return (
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
            O <code>latest.json</code> publicou a versão {info.version}. Se a instalação nativa não iniciar, use o instalador assinado publicado no
            Cloudflare ou rode o instalador da pasta release.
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
  );
}

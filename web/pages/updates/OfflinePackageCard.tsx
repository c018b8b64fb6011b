// The offline package: choose the signed .zip, see it verified, save the
// installer it carries.
import { ATUALIZACOES_TEXTS as T, formatPackageSize, formatUpdateDate } from './atualizacoes-texts';
import { Callout } from './UpdateParts';
import { useOfflinePackage } from './useOfflinePackage';

export function OfflinePackageCard() {
  const { verified, packageMessage, savedPath, reading, saving, pickPackage, saveInstaller } = useOfflinePackage();
  return (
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
  );
}

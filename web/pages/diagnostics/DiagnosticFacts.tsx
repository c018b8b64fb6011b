// The raw facts under the report: identity, the active database, safe
// close, table counts, database files and the combined text.
import { useMemo } from 'react';
import type { TechnicalDiagnosticSnapshot } from '../../diagnostics';
import { DIAGNOSTICO_TEXTS as t, dbTone } from './diagnostico-texts';

function Field({ label, value, mono }: { label: string; value: unknown; mono?: boolean }) {
  const text = value === undefined || value === null || value === '' ? 'n/a' : String(value);
  return (
    <div className="p10u-field">
      <span>{label}</span>
      <strong className={mono ? 'p10u-mono' : undefined}>{text}</strong>
    </div>
  );
}

export function DiagnosticFacts({ snapshot, combined }: { snapshot: TechnicalDiagnosticSnapshot | null; combined: string }) {
  const sortedCounts = useMemo(() => Object.entries(snapshot?.tableCounts ?? {}).sort(([a], [b]) => a.localeCompare(b)), [snapshot]);
  const current = snapshot?.persistence.currentStoreDb;
  const guardState = (snapshot?.guard.state ?? {}) as { closeDrainInProgress?: boolean };
  const flags = snapshot?.browserFlags ?? {};
  const dbFiles = snapshot?.persistence.dbFiles ?? [];
  return (
    <div className="p10u-grid">
      <div className="p10u-card">
        <h3>Identidade</h3>
        <Field label="Store ID" value={snapshot?.identity.storeId || 'ausente'} mono />
        <Field label="Origem" value={snapshot?.identity.storeIdSource} />
        <Field label="Store persistido" value={snapshot?.identity.persistedStoreId || 'ausente'} mono />
        <Field label="Device ID" value={snapshot?.identity.deviceId || 'ausente'} mono />
      </div>
      <div className="p10u-card">
        <h3>SQLite ativo</h3>
        <span className={`p10u-status ${dbTone(snapshot?.persistence.dbStatus)}`}>{snapshot?.persistence.dbStatus ?? 'coletando'}</span>
        <Field label="DB atual" value={current?.fileName} mono />
        <Field label="Origem" value={current?.pickedFrom} />
        <Field label="Caminho" value={current?.resolvedPath} mono />
        <Field label="KV" value={current?.kvCount} />
      </div>
      <div className="p10u-card">
        <h3>Fechamento seguro</h3>
        <Field label="Writes pendentes" value={snapshot?.guard.pendingWrites.length ?? 0} />
        <Field label="Drain ativo" value={guardState.closeDrainInProgress ? 'sim' : 'não'} />
        <Field label="Erro SQLite" value={flags.sqliteError ? String(flags.sqliteError) : 'sem erro'} />
        <Field label="DB corrompido" value={flags.dbCorrupted === true || flags.dbCorrupted === '1' ? 'sim' : 'não'} />
      </div>
      <div className="p10u-card p10u-wide">
        <h3>Contagens reais por tabela</h3>
        {sortedCounts.length > 0 ? (
          <div className="p10u-counts">
            {sortedCounts.map(([key, n]) => (
              <div key={key} className="p10u-count">
                <span>{key}</span>
                <strong>{Number.isFinite(Number(n)) ? n : 0}</strong>
              </div>
            ))}
          </div>
        ) : (
          <p>{t.noCounts}</p>
        )}
      </div>
      <div className="p10u-card p10u-wide">
        <h3>Arquivos de banco encontrados</h3>
        <div className="p10u-table-wrap">
          <table className="p10u-table">
            <thead>
              <tr>
                <th>Arquivo</th>
                <th>Tamanho</th>
                <th>Caminho</th>
              </tr>
            </thead>
            <tbody>
              {dbFiles.length > 0 ? (
                dbFiles.map((f) => (
                  <tr key={f.path}>
                    <td>{f.name}</td>
                    <td>{f.size}</td>
                    <td className="p10u-mono">{f.path}</td>
                  </tr>
                ))
              ) : (
                <tr>
                  <td colSpan={3}>{t.noDbFiles}</td>
                </tr>
              )}
            </tbody>
          </table>
        </div>
      </div>
      <div className="p10u-card p10u-wide">
        <h3>{t.logTitle}</h3>
        <textarea className="p10u-log" readOnly spellCheck={false} value={combined} />
      </div>
    </div>
  );
}

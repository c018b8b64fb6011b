// The system tab's summary: version, storage, paper, display flags and
// sounds, and, while diagnostics are on and asked for, where the data lives.
import type { PersistenceInfo } from '../../diagnostics';
import { CONFIG_TEXTS } from './configuracoes-texts';
import type { PaperSize } from './paper-size';
import type { DiagnosticsSwitch } from './PerformanceCard';

interface SystemInfoCardProps {
  paper: PaperSize;
  compact: boolean;
  adjustable: boolean;
  sounds: { enabled: boolean; volume: number };
  presetLabel: string;
  diagnostics: DiagnosticsSwitch;
}

export function SystemInfoCard({ paper, compact, adjustable, sounds, presetLabel, diagnostics }: SystemInfoCardProps) {
  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.infoCard}</h2>
      <dl className="config-info">
        <dt>Versão:</dt>
        <dd>1.0.0</dd>
        <dt>Armazenamento:</dt>
        <dd>SQLite local (Desktop / AppData)</dd>
        {diagnostics.on && diagnostics.persistenceOpen && <PersistenceRows info={diagnostics.persistence} />}
        <dt>Atualização:</dt>
        <dd>Instalador novo ou pacote offline</dd>
        <dt>Tamanho do Papel:</dt>
        <dd>{paper === '58mm' ? '58' : '80'}</dd>
        <dt>Tema Atual:</dt>
        <dd />
        <dt>Modo Compacto:</dt>
        <dd>{compact ? '📐 Ativado' : '📏 Desativado'}</dd>
        <dt>Modo Ajustável:</dt>
        <dd>{adjustable ? '📋 Ativado' : '📑 Desativado'}</dd>
        <dt>Sons do Sistema:</dt>
        <dd>{`${sounds.enabled ? 'Ativado' : 'Desativado'} · ${sounds.volume}% · ${presetLabel}`}</dd>
      </dl>
    </div>
  );
}

const kb = (bytes: number) => Math.round((Number(bytes) || 0) / 1024);

function PersistenceRows({ info }: { info: PersistenceInfo | null | 'loading' }) {
  if (info === 'loading' || info === null) {
    return (
      <>
        <dt>Persistência (Diagnóstico):</dt>
        <dd>{info === 'loading' ? 'Carregando…' : '—'}</dd>
      </>
    );
  }
  const files = info.dbFiles ?? [];
  return (
    <>
      <dt>Persistência (Diagnóstico):</dt>
      <dd />
      <dt>AppData:</dt>
      <dd>{info.appDataDir || '-'}</dd>
      {info.appLocalDataDir && (
        <>
          <dt>AppLocalData:</dt>
          <dd>{info.appLocalDataDir}</dd>
        </>
      )}
      <dt>DB dir:</dt>
      <dd>{info.dbDir || '-'}</dd>
      {typeof info.storeIdKv === 'string' && (
        <>
          <dt>store_id (KV):</dt>
          <dd>{info.storeIdKv}</dd>
        </>
      )}
      <dt>crypto.key:</dt>
      <dd>
        {info.cryptoKey
          ? `${info.cryptoKey.path} (${kb(info.cryptoKey.size)} KB) ${info.cryptoKey.hasBak ? '✅ bak' : '⚠️ sem .bak'}`
          : ' ⚠️ não encontrada'}
      </dd>
      {files.length > 0 ? (
        <>
          <dt />
          <dd>
            <details>
              <summary>{`Arquivos .db (${files.length})`}</summary>
              <ul>
                {files.slice(0, 8).map((f) => (
                  <li key={f.path || f.name}>{`${f.name} — ${kb(f.size)} KB`}</li>
                ))}
                {files.length > 8 && <li>{`… +${files.length - 8} arquivos`}</li>}
              </ul>
            </details>
          </dd>
        </>
      ) : (
        <>
          <dt>Arquivos .db:</dt>
          <dd> (nenhum encontrado)</dd>
        </>
      )}
    </>
  );
}

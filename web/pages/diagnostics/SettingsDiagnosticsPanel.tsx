// The settings page's "🧰 Diagnóstico do Sistema" panel: the support summary
// (masked, no secrets), its copy, and the support pack. The settings page
// mounts it in its system tab; it keeps nothing beyond its own life.
import { useCallback, useEffect, useRef, useState } from 'react';
import { buildSupportSummary, copyTextWithFallback, downloadSupportPack, formatSupportSummary, logger, SUPPORT_TEXTS } from '../../diagnostics';
import type { SupportSummary, SummaryTone } from '../../diagnostics';
import { showToast } from '../../ui';

const SETTINGS_DIAGNOSTICS_TEXTS = {
  title: '🧰 Diagnóstico do Sistema',
  subtitle: 'Resumo seguro para enviar ao suporte: identificadores mascarados, nenhum segredo.',
  refresh: 'Atualizar',
  refreshing: 'Atualizando...',
  copy: 'Copiar resumo',
  pack: 'Pacote de suporte',
  loadFailedLog: '[Diagnostics] Falha ao carregar diagnóstico:',
  loadFailed: 'Não foi possível carregar o diagnóstico agora.',
  copied: 'Diagnóstico copiado sem dados sensíveis.',
  copyFailed: 'Não foi possível copiar automaticamente.',
  showDetails: 'Ver detalhes técnicos seguros',
  hideDetails: 'Ocultar detalhes técnicos',
  toneLabels: { ok: 'OK', warn: 'ATENÇÃO', danger: 'CRÍTICO', info: 'INFO' } as Record<string, string>,
} as const;

interface Card {
  label: string;
  value: string;
  tone: SummaryTone;
}

export function summaryCards(summary: SupportSummary): Card[] {
  return [
    { label: 'Runtime', value: summary.runtime === 'desktop' ? SUPPORT_TEXTS.runtimeLabel : SUPPORT_TEXTS.runtimeWeb, tone: 'ok' },
    { label: 'Versão', value: summary.build.version, tone: 'info' },
    { label: 'Banco', value: summary.persistence.dbStatus || summary.persistence.storage, tone: summary.persistence.status },
    { label: 'Impressão', value: summary.printer.paper, tone: summary.printer.printerName === SUPPORT_TEXTS.noPrinter ? 'warn' : 'ok' },
    { label: 'PC lento', value: summary.support.lowEndMode ? 'Ativo' : 'Desativado', tone: summary.support.lowEndMode ? 'ok' : 'info' },
  ];
}

export function SettingsDiagnosticsPanel() {
  const t = SETTINGS_DIAGNOSTICS_TEXTS;
  const [summary, setSummary] = useState<SupportSummary | null>(null);
  const [loading, setLoading] = useState(false);
  const [details, setDetails] = useState(false);

  // The summary takes a while to build; a panel left before it is ready
  // (the settings tab changed) must not be updated afterwards.
  const mounted = useRef(true);
  const load = useCallback(async () => {
    setLoading(true);
    try {
      const built = await buildSupportSummary();
      if (mounted.current) setSummary(built);
    } catch (error) {
      if (!mounted.current) return;
      logger.error(t.loadFailedLog, error);
      showToast(t.loadFailed, 'error');
    } finally {
      if (mounted.current) setLoading(false);
    }
  }, [t]);

  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);

  const text = summary ? formatSupportSummary(summary) : '';
  const onCopy = async () => {
    if (await copyTextWithFallback(text)) showToast(t.copied, 'success');
    else showToast(t.copyFailed, 'warning');
  };

  return (
    <section className="settings-diagnostics">
      <header>
        <h3>{t.title}</h3>
        <p>{t.subtitle}</p>
        <div className="settings-diagnostics__actions">
          <button type="button" className="btn" disabled={loading} onClick={() => void load()}>
            {loading ? t.refreshing : t.refresh}
          </button>
          <button type="button" className="btn" disabled={!summary} onClick={() => void onCopy()}>
            {t.copy}
          </button>
          <button type="button" className="btn" onClick={() => void downloadSupportPack()}>
            {t.pack}
          </button>
        </div>
      </header>
      {summary && (
        <>
          <div className="settings-diagnostics__cards">
            {summaryCards(summary).map((card) => (
              <div key={card.label} className={`settings-diagnostics__card tone-${card.tone}`}>
                <span>{card.label}</span>
                <strong>{card.value || '—'}</strong>
                <small>{t.toneLabels[card.tone] ?? 'INFO'}</small>
              </div>
            ))}
          </div>
          <dl className="settings-diagnostics__list">
            <dt>STORE_ID</dt>
            <dd>{summary.identity.storeId}</dd>
            <dt>DEVICE_ID</dt>
            <dd>{summary.identity.deviceIdMasked}</dd>
            <dt>AppData</dt>
            <dd>{summary.persistence.appDataDir || '—'}</dd>
            <dt>DB dir</dt>
            <dd>{summary.persistence.dbDir || '—'}</dd>
            <dt>Impressora</dt>
            <dd>{summary.printer.printerName}</dd>
            {summary.persistence.lastWarning && (
              <>
                <dt>Aviso</dt>
                <dd>{summary.persistence.lastWarning}</dd>
              </>
            )}
          </dl>
          <button type="button" className="btn btn-link" onClick={() => setDetails((d) => !d)}>
            {details ? t.hideDetails : t.showDetails}
          </button>
          {details && <pre className="settings-diagnostics__details">{text}</pre>}
        </>
      )}
    </section>
  );
}

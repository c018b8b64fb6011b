// The diagnostic centre's data and actions: the snapshot (collected on
// opening and after every announced diagnostic event, newest load wins), the
// health report built from it, and copy, export and the baseline.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../platform';
import {
  buildHealthReport,
  clearBaseline,
  collectDiagnosticSnapshot,
  copyTextWithFallback,
  exportDiagnosticReport,
  formatDiagnosticReport,
  formatHealthReport,
  P10U_DIAGNOSTIC_UPDATED_EVENT,
  redactExportText,
  saveBaseline,
} from '../../diagnostics';
import type { TechnicalDiagnosticSnapshot } from '../../diagnostics';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { DIAGNOSTICO_TEXTS as t, canSaveBaseline, ptBr } from './diagnostico-texts';

const LIVE_REFRESH_MS = 400;

export function useDiagnosticoTecnico() {
  const [snapshot, setSnapshot] = useState<TechnicalDiagnosticSnapshot | null>(null);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState('');
  const reason = useRef('abertura');

  const recarregar = useLatestLoad(
    () => {
      setBusy(true);
      setMessage(t.refreshing(reason.current));
      return collectDiagnosticSnapshot();
    },
    (next, error) => {
      setBusy(false);
      if (next) {
        setSnapshot(next);
        setMessage(t.refreshed(ptBr(next.collectedAt)));
      } else {
        setMessage(t.refreshFailed(errorText(error)));
      }
    },
    [P10U_DIAGNOSTIC_UPDATED_EVENT],
    { debounceMs: LIVE_REFRESH_MS, storage: false, visibility: false },
  );

  const refresh = useCallback(
    (why: string) => {
      reason.current = why;
      return recarregar();
    },
    [recarregar],
  );

  // An update says why it came; the reload that follows names it.
  useEffect(() => {
    const onEvent = (event: Event) => {
      reason.current = (event as CustomEvent<{ reason?: string }>).detail?.reason || 'evento';
    };
    window.addEventListener(P10U_DIAGNOSTIC_UPDATED_EVENT, onEvent);
    return () => window.removeEventListener(P10U_DIAGNOSTIC_UPDATED_EVENT, onEvent);
  }, []);

  const report = useMemo(() => (snapshot ? buildHealthReport(snapshot) : null), [snapshot]);
  const allowed = canSaveBaseline(report);
  const combined = useMemo(
    () => (snapshot && report ? redactExportText(`${formatHealthReport(report)}\n\n${formatDiagnosticReport(snapshot)}`) : ''),
    [snapshot, report],
  );

  // A refused clipboard falls back to the copy command with the same combined
  // text, so the success message is true of both parts.
  const onCopy = async () => {
    if (!snapshot) return;
    setMessage((await copyTextWithFallback(combined)) ? t.copied : t.copyFailed);
  };

  const onExport = async () => {
    if (!snapshot) return;
    setBusy(true);
    try {
      const result = await exportDiagnosticReport(snapshot);
      setMessage(result.ok ? t.exported(result.textPath ?? '') : t.exportFallback(result.error || 'desconhecido'));
      await copyTextWithFallback(combined).catch(() => false);
    } finally {
      setBusy(false);
    }
  };

  const onSaveBaseline = () => {
    if (!snapshot) return;
    if (!allowed) {
      setMessage(t.baselineBlocked);
      return;
    }
    const saved = saveBaseline(snapshot);
    setMessage(t.baselineSaved(ptBr(saved.savedAt)));
    void refresh('linha-base-salva').then(() => setMessage(t.baselineSaved(ptBr(saved.savedAt))));
  };

  const onClearBaseline = () => {
    clearBaseline();
    setMessage(t.baselineCleared);
    void refresh('linha-base-removida').then(() => setMessage(t.baselineCleared));
  };

  return { snapshot, report, busy, message, allowed, combined, refresh, onCopy, onExport, onSaveBaseline, onClearBaseline };
}

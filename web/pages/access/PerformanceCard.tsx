// The performance card: the slow-PC mode (with the start's suggestion when
// the hardware looked limited) and the support diagnostics switch.
import { useCallback, useEffect, useState } from 'react';
import { EVENTS } from '../../events';
import { clearDiagLogs, getPersistenceInfo, isDiagnosticsEnabled, setDiagnosticsEnabled, type PersistenceInfo } from '../../diagnostics';
import { LOW_END_SUGGESTED_KEY, isLowEndMode, isLowEndSuggested, setLowEndMode } from '../../ui/theme';
import { pageReload } from './CleanupCard';
import { ConfigSwitch } from './ConfigSwitch';
import { CONFIG_TEXTS } from './configuracoes-texts';

/** The diagnostics switch and the persistence details it lets the system summary show. */
export function useDiagnosticsSwitch() {
  const [on, setOn] = useState(() => isDiagnosticsEnabled());
  const [persistenceOpen, setPersistenceOpen] = useState(false);
  const [persistence, setPersistence] = useState<PersistenceInfo | null | 'loading'>(null);
  const loadPersistence = useCallback(async () => {
    setPersistence('loading');
    try {
      setPersistence(await getPersistenceInfo());
    } catch {
      setPersistence(null);
    }
  }, []);
  const toggle = () => {
    setDiagnosticsEnabled(!on);
    setOn(!on);
  };
  const togglePersistence = () => {
    const open = !persistenceOpen;
    setPersistenceOpen(open);
    if (open) void loadPersistence();
  };
  return { on, toggle, persistenceOpen, togglePersistence, persistence };
}

export type DiagnosticsSwitch = ReturnType<typeof useDiagnosticsSwitch>;

export function PerformanceCard({ diagnostics }: { diagnostics: DiagnosticsSwitch }) {
  const [lowEnd, setLowEnd] = useState(() => isLowEndMode());
  const [suggested, setSuggested] = useState(() => isLowEndSuggested());

  useEffect(() => {
    const onLowEnd = () => {
      setLowEnd(isLowEndMode());
      setSuggested(isLowEndSuggested());
    };
    window.addEventListener(EVENTS.LOW_END_MODE_CHANGED, onLowEnd);
    window.addEventListener('storage', onLowEnd);
    return () => {
      window.removeEventListener(EVENTS.LOW_END_MODE_CHANGED, onLowEnd);
      window.removeEventListener('storage', onLowEnd);
    };
  }, []);

  const dropSuggestion = () => {
    try {
      sessionStorage.removeItem(LOW_END_SUGGESTED_KEY);
    } catch {
      // ignored
    }
    setSuggested(false);
  };

  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.perfCard}</h2>
      {suggested && !lowEnd && (
        <div className="config-banner">
          <span aria-hidden="true">🐢</span>
          <div>
            <strong>{CONFIG_TEXTS.lowEndBannerTitle}</strong> {CONFIG_TEXTS.lowEndBannerText}
          </div>
          <button
            type="button"
            onClick={() => {
              setLowEndMode(true);
              setLowEnd(true);
              dropSuggestion();
            }}
          >
            {CONFIG_TEXTS.lowEndNow}
          </button>
          <button
            type="button"
            onClick={() => {
              dropSuggestion();
              pageReload.reload();
            }}
          >
            {CONFIG_TEXTS.lowEndIgnore}
          </button>
        </div>
      )}
      <div className="config-switch-row">
        <div>
          <strong>
            {CONFIG_TEXTS.lowEndRow} {lowEnd && <span className="config-badge">{CONFIG_TEXTS.active}</span>}
          </strong>
          <small>{CONFIG_TEXTS.lowEndDescription}</small>
        </div>
        <ConfigSwitch
          on={lowEnd}
          label={CONFIG_TEXTS.lowEndRow}
          onToggle={() => {
            setLowEndMode(!lowEnd);
            setLowEnd(!lowEnd);
            dropSuggestion();
          }}
        />
      </div>
      <div className="config-switch-row">
        <div>
          <strong>
            {CONFIG_TEXTS.diagRow} {diagnostics.on && <span className="config-badge">{CONFIG_TEXTS.active}</span>}
          </strong>
          <small>
            Quando ativado, o sistema registra mais informações para o Pacote de Suporte (inclui <code>diag-log.json</code> e long tasks). Use só
            quando precisar.
          </small>
        </div>
        <ConfigSwitch
          on={diagnostics.on}
          label={CONFIG_TEXTS.diagRow}
          onToggle={() => {
            diagnostics.toggle();
          }}
        />
      </div>
      {diagnostics.on && (
        <div className="config-actions">
          <button type="button" onClick={diagnostics.togglePersistence}>
            {diagnostics.persistenceOpen ? CONFIG_TEXTS.hidePersistence : CONFIG_TEXTS.showPersistence}
          </button>
          <button
            type="button"
            onClick={() => {
              try {
                clearDiagLogs();
              } catch {
                // errors ignored: the reload shows what is left
              }
              pageReload.reload();
            }}
          >
            {CONFIG_TEXTS.clearDiag}
          </button>
        </div>
      )}
    </div>
  );
}

// The store's settings in three tabs: the company profile printed documents
// carry, the counter's printing choices and the system tab. The page owns no
// data: every value is read from, and written through, its owner.
//
// Easy to get wrong:
// - the company form must not be overwritten by a refresh while it holds an
//   unsaved edit, and `logo_url` (no input) is saved back unchanged; its state
//   lives here, above the tabs, so switching tabs keeps an edit;
// - the deletion code is only ever written through `setDeletionCode` (the
//   same hash the deletion prompts verify) and never shown back.
import { useState } from 'react';
import { useCompany } from '../../access';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { CompanyTab } from './CompanyTab';
import { CONFIG_TABS, CONFIG_TEXTS, type TabKey } from './configuracoes-texts';
import { PrintTab } from './PrintTab';
import { SystemTab } from './SystemTab';
import { useCompanyForm } from './useCompanyForm';
import { usePrintSettings } from './usePrintSettings';
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';

export function ConfiguracoesPage() {
  const { company, error: companyError, refresh: refreshCompany } = useCompany();
  const [tab, setTab] = useState<TabKey>('empresa');
  const companyForm = useCompanyForm(company, refreshCompany);
  const print = usePrintSettings();

  // Refresh: coalesced change events, visibility and one late pass after
  // opening. The company provider drops a load that a newer one overtook.
  useLatestLoad(
    async () => {
      print.reloadLocal();
      await refreshCompany();
    },
    () => undefined,
    [REPO_EVENTS.sqliteReady, STORE_CHANGED_EVENT],
    { debounceMs: 120, settleMs: 280 },
  );

  const messageOk = /sucesso|ativado|alterado|removida|desativado/.test(print.message);

  return (
    <div className="config-page">
      <header className="config-header">
        <h1>{CONFIG_TEXTS.title}</h1>
        <p>{CONFIG_TEXTS.subtitle}</p>
      </header>
      {print.message && (
        <div className={`mensagem ${messageOk ? 'sucesso' : 'erro'}`} role="alert">
          {print.message}
        </div>
      )}
      <div className="config-tabs" role="tablist" aria-label={CONFIG_TEXTS.tabsLabel}>
        {CONFIG_TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            id={`config-tab-${t.key}`}
            aria-controls={`config-panel-${t.key}`}
            aria-selected={tab === t.key}
            className={tab === t.key ? 'config-tab active' : 'config-tab'}
            onClick={() => setTab(t.key)}
          >
            {t.label}
          </button>
        ))}
      </div>
      <section role="tabpanel" id={`config-panel-${tab}`} aria-labelledby={`config-tab-${tab}`} className="config-panel">
        {tab === 'empresa' && <CompanyTab company={companyForm} loadError={companyError} />}
        {tab === 'impressao' && <PrintTab print={print} />}
        {tab === 'sistema' && <SystemTab paper={print.paper} compact={print.compact} adjustable={print.adjustable} />}
      </section>
    </div>
  );
}

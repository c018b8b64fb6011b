// The service-order page's data: the orders (a burst of change events within
// 120 ms makes one load; the newest load wins), the fixed technician (it
// follows the store; the customer picker asks the host's index itself, so no
// customer is read here), the warranty settings and
// the card fees (the form's totals read them from the fee cache, so a change
// of the fees renders the page again).
import { useCallback, useEffect, useRef, useState } from 'react';
import { getStoreSettings } from '../../access/settings';
import { REPO_EVENTS, RESTORE_FINISHED_STORAGE_KEY, STORE_CHANGED_EVENT } from '../../data';
import { carregarTaxasPagamento, TAXAS_UPDATED_EVENT } from '../../ledger/taxas';
import { GARANTIA_PADRAO, lerGarantiaSettings, lerTecnicoFixo, type GarantiaSettings, type TecnicoFixo } from '../../service-orders/formulario';
import { listarOrdensAsync } from '../../service-orders/ordens';
import type { OrdemServico } from '../../service-orders/types';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { ORDEM_EVENTS } from '../../service-orders/servico';

const RELOAD_DEBOUNCE_MS = 120;

const DEBOUNCED_EVENTS = ['storage', ORDEM_EVENTS.criada, ORDEM_EVENTS.atualizada, ORDEM_EVENTS.deletada, RESTORE_FINISHED_STORAGE_KEY];
const IMMEDIATE_EVENTS = [REPO_EVENTS.sqliteReady, STORE_CHANGED_EVENT];

interface OrdensDados {
  ordens: OrdemServico[];
  settings: GarantiaSettings;
  setSettings: (s: GarantiaSettings) => void;
  tecFixo: TecnicoFixo;
  setTecFixo: (t: TecnicoFixo) => void;
  /** Loads the orders now; settles once the list shows that load. */
  load: () => Promise<void>;
  /** Reads the settings again; null when they cannot be read. */
  readSettings: () => Promise<GarantiaSettings | null>;
}

/** `onFirstSettings` hears the settings read when the page opens. */
export function useOrdensDados(onFirstSettings: (s: GarantiaSettings) => void): OrdensDados {
  const [ordens, setOrdens] = useState<OrdemServico[]>([]);
  const [settings, setSettings] = useState<GarantiaSettings>(GARANTIA_PADRAO);
  const [tecFixo, setTecFixo] = useState<TecnicoFixo>(() => lerTecnicoFixo());
  const [, setTaxasTick] = useState(0);
  const alive = useRef({ alive: true });
  const firstSettings = useRef(onFirstSettings);
  firstSettings.current = onFirstSettings;

  const load = useLatestLoad(
    listarOrdensAsync,
    (list) => {
      if (list) setOrdens(list);
    },
    [...DEBOUNCED_EVENTS, ...IMMEDIATE_EVENTS],
    { debounceMs: RELOAD_DEBOUNCE_MS },
  );

  useLatestLoad(
    async () => lerTecnicoFixo(),
    (fixo) => {
      if (fixo) setTecFixo(fixo);
    },
    IMMEDIATE_EVENTS,
    { storage: false },
  );

  const readSettings = useCallback(async (): Promise<GarantiaSettings | null> => {
    try {
      const r = await getStoreSettings();
      if (!r.success) return null;
      const s = lerGarantiaSettings(r.data);
      if (alive.current.alive) setSettings(s);
      return s;
    } catch {
      return null;
    }
  }, []);

  useEffect(() => {
    const state = alive.current;
    state.alive = true;
    void readSettings().then((s) => {
      if (s && state.alive) firstSettings.current(s);
    });
    void carregarTaxasPagamento().then(() => setTaxasTick((n) => n + 1));
    const onTaxas = () => setTaxasTick((n) => n + 1);
    window.addEventListener(TAXAS_UPDATED_EVENT, onTaxas);
    return () => {
      state.alive = false;
      window.removeEventListener(TAXAS_UPDATED_EVENT, onTaxas);
    };
  }, [readSettings]);

  return { ordens, settings, setSettings, tecFixo, setTecFixo, load, readSettings };
}

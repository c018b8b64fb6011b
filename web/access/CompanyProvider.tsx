// Holds the store's company profile for the layout and the settings page.
// A load that finds no company keeps the one already shown; a load that was
// overtaken (store change, refresh) is dropped.

import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { STORE_CHANGED_EVENT, getValidStoreId } from '../data';
import { applyCompanyPreset, getCompany, type Company } from './company';

const COMPANY_PROVIDER_TEXTS = {
  noStore: 'Loja não configurada (store_id ausente/ inválido)',
} as const;

interface CompanyState {
  company: Company | null;
  loading: boolean;
  error: string | null;
  refresh: () => Promise<void>;
}

const CompanyContext = createContext<CompanyState | null>(null);

export function CompanyProvider({ children }: { children?: ReactNode }) {
  const [company, setCompany] = useState<Company | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const latestLoad = useRef(0);
  const mounted = useRef(true);

  const load = useCallback(async () => {
    const run = ++latestLoad.current;
    const current = () => mounted.current && run === latestLoad.current;
    setLoading(true);
    if (!getValidStoreId()) {
      if (!current()) return;
      setCompany(null);
      setError(COMPANY_PROVIDER_TEXTS.noStore);
      setLoading(false);
      return;
    }
    try {
      await applyCompanyPreset();
    } catch {
      // A preset that cannot be applied leaves the stored profile.
    }
    const { company: found } = await getCompany();
    if (!current()) return;
    if (found) setCompany(found);
    setError(null);
    setLoading(false);
  }, []);

  useEffect(() => {
    mounted.current = true;
    void load();
    const onStoreChanged = () => void load();
    window.addEventListener(STORE_CHANGED_EVENT, onStoreChanged);
    return () => {
      mounted.current = false;
      window.removeEventListener(STORE_CHANGED_EVENT, onStoreChanged);
    };
  }, [load]);

  const value = useMemo(() => ({ company, loading, error, refresh: load }), [company, loading, error, load]);
  return <CompanyContext.Provider value={value}>{children}</CompanyContext.Provider>;
}

export function useCompany(): CompanyState {
  const value = useContext(CompanyContext);
  if (!value) throw new Error('useCompany must be used within a CompanyProvider');
  return value;
}

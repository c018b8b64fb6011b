// Page state of the active store: "loading" until resolved, then "ready"
// with the identifier or "missing"; resolved again on every store change.

import { useEffect, useState } from 'react';
import { STORE_CHANGED_EVENT, isValidStoreId, resolveStoreId, type StoreIdSource } from '../data';
import { logger } from '../diagnostics';

interface StoreStatus {
  storeId: string | null;
  status: 'loading' | 'ready' | 'missing';
  source: StoreIdSource;
}

const LOADING: StoreStatus = { storeId: null, status: 'loading', source: 'missing' };

export function useStoreStatus(): StoreStatus {
  const [state, setState] = useState<StoreStatus>(LOADING);

  useEffect(() => {
    let alive = true;
    const resolve = () => {
      setState(LOADING);
      try {
        const { storeId, source } = resolveStoreId();
        if (!alive) return;
        setState(isValidStoreId(storeId) ? { storeId, status: 'ready', source } : { storeId: null, status: 'missing', source: 'missing' });
      } catch (err) {
        logger.error('[StoreResolver] Erro ao resolver store_id:', err);
        if (alive) setState({ storeId: null, status: 'missing', source: 'missing' });
      }
    };
    resolve();
    window.addEventListener(STORE_CHANGED_EVENT, resolve);
    return () => {
      alive = false;
      window.removeEventListener(STORE_CHANGED_EVENT, resolve);
    };
  }, []);

  return state;
}

// A page's subscription to a derived view of a collection (web/data/derived.ts):
// answers the view's version, which changes whenever what the view answers
// may have changed, so the page keys its memos on it:
//   const version = useCollectionView(vendasPorNumero);
//   const lista = useMemo(() => vendasPorNumero.search(busca), [version, busca]);
// The view is kept for the run; the page keeps no copy of the collection.
import { useSyncExternalStore } from 'react';

interface Versioned {
  subscribe(listener: () => void): () => void;
  getVersion(): number;
}

export function useCollectionView(view: Versioned): number {
  return useSyncExternalStore(view.subscribe, view.getVersion, view.getVersion);
}

// A page's reload: each load numbers itself and only the newest applies its
// answer; the listed window events (and any storage event) and the window
// becoming visible load again. Nothing applies after the page is left.
import { useCallback, useEffect, useRef } from 'react';

export function useLatestLoad<T>(
  read: () => Promise<T>,
  apply: (value: T | null, error: unknown) => void,
  events: readonly string[],
  options: { storage?: boolean; visibility?: boolean } = {},
): () => void {
  const seq = useRef(0);
  const alive = useRef(true);
  const readRef = useRef(read);
  const applyRef = useRef(apply);
  readRef.current = read;
  applyRef.current = apply;

  const load = useCallback(() => {
    const run = ++seq.current;
    readRef
      .current()
      .then(
        (value) => {
          if (alive.current && run === seq.current) applyRef.current(value, null);
        },
        (err) => {
          if (alive.current && run === seq.current) applyRef.current(null, err ?? new Error('load'));
        },
      );
  }, []);

  const key = events.join('|');
  useEffect(() => {
    alive.current = true;
    load();
    const names = key ? key.split('|') : [];
    const onEvent = () => load();
    const onVisible = () => {
      if (document.visibilityState === 'visible') load();
    };
    for (const name of names) window.addEventListener(name, onEvent);
    if (options.storage !== false) window.addEventListener('storage', onEvent);
    if (options.visibility !== false) document.addEventListener('visibilitychange', onVisible);
    return () => {
      alive.current = false;
      for (const name of names) window.removeEventListener(name, onEvent);
      window.removeEventListener('storage', onEvent);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [key, load, options.storage, options.visibility]);

  return load;
}

// One submit at a time. A second click can land before React renders the
// disabled button, so the guard is a ref; `busy` is what the button shows.
import { useCallback, useRef, useState } from 'react';

export function useSubmitOnce(): { busy: boolean; run: (work: () => Promise<void>) => Promise<void> } {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const run = useCallback(async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, run };
}

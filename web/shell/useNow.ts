import { useEffect, useState } from 'react';
import { CLOCK_REFRESH_MS } from './layout-model';

// The current time, refreshed every minute while the component is shown.
export function useNow(intervalMs: number = CLOCK_REFRESH_MS): Date {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const id = setInterval(() => setNow(new Date()), intervalMs);
    return () => clearInterval(id);
  }, [intervalMs]);
  return now;
}

// The client-identifier entry: the identifier falls back to "local", so it
// is always configured and the page always forwards to "/" as a new page
// load (not a router navigation).
import { useEffect } from 'react';
import { isClientIdConfigured } from '../../access';

export function SetupPage({ forward = (to: string) => window.location.assign(to) }: { forward?: (to: string) => void }) {
  useEffect(() => {
    if (isClientIdConfigured()) forward('/');
  }, [forward]);
  return null;
}

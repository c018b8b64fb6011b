// Session provider of the shell. Its state follows sign-outs and the session
// changes of other documents (storage events); a sign-in inside this page
// does not update it, so consumers that need the fresh session (the route
// guard) read `getCurrentSession` themselves.

import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { IS_LOGGED_KEY, SESSION_KEY, endSession, getCurrentSession, syncCurrentSessionWithRemote, type Session } from './session';

interface AuthContextValue {
  session: Session | null;
  loading: boolean;
  signOut: () => void;
}

const AuthContext = createContext<AuthContextValue | null>(null);

export function AuthProvider({ children }: { children?: ReactNode }) {
  const [session, setSession] = useState<Session | null>(() => getCurrentSession());

  useEffect(() => {
    let alive = true;
    syncCurrentSessionWithRemote()
      .then((s) => {
        if (alive) setSession(s);
      })
      .catch(() => {});
    const onStorage = (e: StorageEvent) => {
      const key = e.key ?? '';
      if (key.includes(SESSION_KEY) || key.includes(IS_LOGGED_KEY)) setSession(getCurrentSession());
    };
    window.addEventListener('storage', onStorage);
    return () => {
      alive = false;
      window.removeEventListener('storage', onStorage);
    };
  }, []);

  const signOut = useCallback(() => {
    endSession();
    setSession(null);
  }, []);

  const value = useMemo(() => ({ session, loading: false, signOut }), [session, signOut]);
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

export function useAuth(): AuthContextValue {
  const value = useContext(AuthContext);
  if (!value) throw new Error('useAuth must be used within an AuthProvider');
  return value;
}

// The signed-in session. It lives in local storage (a copy written to
// session storage is moved over on first read) and lasts seven days; the
// boot signs out at every start, so in practice it lasts one program run.

import { hasHostBridge, hasSessionToken, hostSignOut } from '../platform';
import { storageGet, storageGetJson, storageRemove, storageSet } from './storage';

export const SESSION_KEY = 'kestrova:local-session';
export const IS_LOGGED_KEY = 'kestrova:isLogged';
export const IS_SUPER_ADMIN_KEY = 'kestrova:isSuperAdmin';
export const SESSION_TTL_MS = 7 * 24 * 60 * 60 * 1000;

// Both flags hold JSON-encoded texts, quotes included, as older versions
// wrote them; readers parse them rather than compare raw text.
export const IS_LOGGED_VALUE = JSON.stringify('1');
export const IS_SUPER_ADMIN_VALUE = JSON.stringify('true');

export interface Session {
  userId: string;
  username: string;
  email: string;
  role: string;
  isSuperAdmin?: boolean;
  storeId: string;
  storeName?: string;
  authSource: 'local';
  loginTime: string;
  expiresAt: string;
}

export interface UserProfileView {
  id: string;
  nome: string;
  email: string;
  role: string;
  isSuperAdmin: boolean;
  active: true;
  lastLogin: string;
}

function isSessionShape(value: unknown): value is Session {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

export function logout(): void {
  storageRemove(SESSION_KEY, 'session');
  storageRemove(SESSION_KEY, 'local');
  storageRemove(IS_LOGGED_KEY);
  storageRemove(IS_SUPER_ADMIN_KEY);
}

/**
 * The user leaves (or the session expired): the page's session and the
 * host's end together, the token dropped at once and the host told without
 * waiting.
 */
export function endSession(): void {
  logout();
  if (hasSessionToken() && hasHostBridge()) void hostSignOut().catch(() => undefined);
}

export function setCurrentSession(session: Session | null): void {
  if (session === null) {
    logout();
    return;
  }
  const json = JSON.stringify(session);
  storageSet(SESSION_KEY, json, 'local');
  storageSet(SESSION_KEY, json, 'session');
  storageSet(IS_LOGGED_KEY, IS_LOGGED_VALUE);
}

export function getCurrentSession(): Session | null {
  const fromSession = storageGet(SESSION_KEY, 'session');
  if (fromSession !== null) {
    storageSet(SESSION_KEY, fromSession, 'local');
    storageRemove(SESSION_KEY, 'session');
  }
  let session: unknown = null;
  if (fromSession !== null) {
    try {
      session = JSON.parse(fromSession);
    } catch {
      session = null;
    }
  }
  if (!isSessionShape(session)) session = storageGetJson<unknown>(SESSION_KEY, 'local');
  if (!isSessionShape(session)) return null;
  if (typeof session.expiresAt === 'string') {
    const expires = Date.parse(session.expiresAt);
    if (Number.isFinite(expires) && Date.now() > expires) {
      endSession();
      return null;
    }
  }
  return session;
}

export function getCurrentUser(): UserProfileView | null {
  const s = getCurrentSession();
  if (!s) return null;
  return {
    id: s.userId,
    nome: s.username,
    email: s.email || s.username,
    role: s.role,
    isSuperAdmin: s.isSuperAdmin === true,
    active: true,
    lastLogin: s.loginTime,
  };
}

export function isAdmin(): boolean {
  return getCurrentSession()?.role === 'admin';
}

/** There is no remote side: the local session is the truth. */
export async function syncCurrentSessionWithRemote(): Promise<Session | null> {
  return getCurrentSession();
}

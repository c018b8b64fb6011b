// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IS_LOGGED_KEY, SESSION_KEY, getCurrentSession, getCurrentUser, logout, setCurrentSession, type Session } from './session';

const base: Session = {
  userId: 'u1',
  username: 'ana@loja.com',
  email: 'ana@loja.com',
  role: 'atendente',
  storeId: '11111111-2222-4333-8444-555555555555',
  authSource: 'local',
  loginTime: '2025-03-10T12:00:00.000Z',
  expiresAt: '2025-03-17T12:00:00.000Z',
};

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2025-03-10T12:00:00.000Z'));
});
afterEach(() => vi.useRealTimers());

describe('session storage', () => {
  it('after one read the session lives in local storage only', () => {
    setCurrentSession(base);
    expect(sessionStorage.getItem(SESSION_KEY)).not.toBeNull();
    expect(getCurrentSession()).toEqual(base);
    expect(sessionStorage.getItem(SESSION_KEY)).toBeNull();
    expect(JSON.parse(localStorage.getItem(SESSION_KEY)!)).toEqual(base);
  });

  it('the logged flag is the JSON text "1", quotes included', () => {
    setCurrentSession(base);
    expect(localStorage.getItem(IS_LOGGED_KEY)).toBe('"1"');
    expect(JSON.parse(localStorage.getItem(IS_LOGGED_KEY)!)).toBe('1');
  });

  it('a session one second past its expiry is removed and reads as none', () => {
    setCurrentSession(base);
    vi.setSystemTime(Date.parse(base.expiresAt) + 1000);
    expect(getCurrentSession()).toBeNull();
    expect(localStorage.getItem(SESSION_KEY)).toBeNull();
    expect(localStorage.getItem(IS_LOGGED_KEY)).toBeNull();
  });

  it('a session without expiresAt never expires by time', () => {
    const { expiresAt: _drop, ...noExpiry } = base;
    setCurrentSession(noExpiry as Session);
    vi.setSystemTime(new Date('2040-01-01T00:00:00Z'));
    expect(getCurrentSession()?.userId).toBe('u1');
  });

  it('unreadable session data reads as no session', () => {
    localStorage.setItem(SESSION_KEY, '{not json');
    expect(getCurrentSession()).toBeNull();
    localStorage.setItem(SESSION_KEY, '[1,2]');
    expect(getCurrentSession()).toBeNull();
  });

  it('logout removes every session key and setCurrentSession(null) signs out', () => {
    setCurrentSession({ ...base, isSuperAdmin: true });
    localStorage.setItem('kestrova:isSuperAdmin', '"true"');
    setCurrentSession(null);
    for (const key of [SESSION_KEY, IS_LOGGED_KEY, 'kestrova:isSuperAdmin']) expect(localStorage.getItem(key)).toBeNull();
    expect(sessionStorage.getItem(SESSION_KEY)).toBeNull();
    logout();
  });

  it('the profile view falls back to the user name for the e-mail', () => {
    setCurrentSession({ ...base, email: '' });
    expect(getCurrentUser()).toEqual({
      id: 'u1',
      nome: 'ana@loja.com',
      email: 'ana@loja.com',
      role: 'atendente',
      isSuperAdmin: false,
      active: true,
      lastLogin: base.loginTime,
    });
  });
});

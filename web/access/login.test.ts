// @vitest-environment jsdom
import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LOGIN_TEXTS, login } from './login';
import { getCurrentSession } from './session';
import { OTHER_STORE, STORE, freshInstallation } from '../test-support/access-fixtures';
import { THROTTLE_KEY } from './throttle';
import { createPrincipalAccount, flushLocalUsersKv, readLocalUsers, registerStoreOwner, writeLocalUsers } from './users';

const NOW = new Date('2025-03-10T12:00:00.000Z');

// Into both copies: the host signs in from the stored (kv) list.
async function seedUser(fields: Record<string, unknown>): Promise<void> {
  const list = readLocalUsers();
  list.push({
    id: `u${list.length}`,
    username: 'ana@loja.com',
    email: 'ana@loja.com',
    role: 'atendente',
    storeId: STORE,
    active: true,
    createdAt: NOW.toISOString(),
    updatedAt: NOW.toISOString(),
    passwordHash: 'plain:senha123',
    ...fields,
  } as never);
  localStorage.setItem('kestrova:local-users', JSON.stringify(list));
  expect(await writeLocalUsers(list as never)).toBe(true);
}

beforeEach(async () => {
  await freshInstallation();
  vi.useFakeTimers({ toFake: ['Date', 'performance'] });
  vi.setSystemTime(NOW);
});
afterEach(async () => {
  vi.useRealTimers();
  await flushLocalUsersKv();
});

describe('order of checks', () => {
  it.each([
    ['', 'x', STORE, LOGIN_TEXTS.missingCredentials],
    ['ana@loja.com', '', STORE, LOGIN_TEXTS.missingCredentials],
    ['ana@loja.com', 'x', 'loja-1', LOGIN_TEXTS.invalidStore],
    ['ana@loja.com', 'x', OTHER_STORE, LOGIN_TEXTS.desktopLocked(STORE)],
  ])('%j / %j / %j → %s, and no failure is counted', async (name, password, store, error) => {
    expect(await login(name, password, store)).toEqual({ success: false, error });
    expect(localStorage.getItem(THROTTLE_KEY)).toBeNull();
  });

  it('unknown, inactive and wrong password each answer their message', async () => {
    await seedUser({ email: 'off@loja.com', username: 'off@loja.com', active: false });
    await seedUser({});
    expect(await login('ninguem@loja.com', 'x', STORE)).toEqual({ success: false, error: LOGIN_TEXTS.notFound });
    expect(await login('off@loja.com', 'senha123', STORE)).toEqual({ success: false, error: LOGIN_TEXTS.userInactive });
    expect(await login('ana@loja.com', 'errada', STORE)).toEqual({ success: false, error: LOGIN_TEXTS.wrongPassword });
    expect(getCurrentSession()).toBeNull();
  });

  it('a malformed stored hash answers "Senha incorreta." and changes nothing else', async () => {
    await seedUser({ passwordHash: 'pbkdf2:sha256:abc' });
    const before = localStorage.getItem('kestrova:local-users');
    expect(await login('ana@loja.com', 'senha123', STORE)).toEqual({ success: false, error: LOGIN_TEXTS.wrongPassword });
    expect(localStorage.getItem('kestrova:local-users')).toBe(before);
  });
});

describe('sessions', () => {
  it('a store user gets a seven-day session of its own store, without the principal flag', async () => {
    await seedUser({ storeName: 'Centro' });
    const r = await login(' ANA@loja.com ', 'senha123', STORE);
    expect(r).toEqual({
      success: true,
      session: {
        userId: 'u0',
        username: 'ana@loja.com',
        email: 'ana@loja.com',
        role: 'atendente',
        storeId: STORE,
        storeName: 'Centro',
        authSource: 'local',
        loginTime: '2025-03-10T12:00:00.000Z',
        expiresAt: '2025-03-17T12:00:00.000Z',
      },
    });
    expect(localStorage.getItem('kestrova:isLogged')).toBe('"1"');
    expect(localStorage.getItem('kestrova:isSuperAdmin')).toBeNull();
  });
});

describe('legacy hashes are upgraded at login', () => {
  const sha = createHash('sha256').update('senha123').digest('hex');
  it.each([
    ['plain', 'plain:senha123'],
    ['bare SHA-256', sha],
  ])('%s', async (_name, stored) => {
    await seedUser({ passwordHash: stored });
    expect((await login('ana@loja.com', 'senha123', STORE)).success).toBe(true);
    await flushLocalUsersKv();
    expect(readLocalUsers()[0].passwordHash).toMatch(/^pbkdf2:sha256:150000:[0-9a-f]{32}:[0-9a-f]{64}$/);
    expect(readLocalUsers()[0].updatedAt).toBe(NOW.toISOString());
    expect((await login('ana@loja.com', 'senha123', STORE)).success).toBe(true);
  });
});

describe('throttle', () => {
  it('three failures do not lock, the fourth locks for 5 s and a try inside it is refused without counting', async () => {
    await seedUser({});
    for (let i = 0; i < 3; i++) expect((await login('ana@loja.com', 'errada', STORE)).error).toBe(LOGIN_TEXTS.wrongPassword);
    expect((await login('ana@loja.com', 'senha123', STORE)).success).toBe(true);
    const map = () => JSON.parse(localStorage.getItem(THROTTLE_KEY) ?? '{}');
    expect(map()).toEqual({});
    for (let i = 0; i < 4; i++) await login('ana@loja.com', 'errada', STORE);
    expect(await login('ana@loja.com', 'senha123', STORE)).toEqual({ success: false, error: LOGIN_TEXTS.throttled('5s') });
    expect(map()[`${STORE}:ana@loja.com`].fails).toBe(4);
    vi.advanceTimersByTime(5000);
    expect((await login('ana@loja.com', 'senha123', STORE)).success).toBe(true);
    expect(map()).toEqual({});
  });

  it('after 9 failures the lock reads 3min and after the tenth 15min; guessed names lock too', async () => {
    for (let i = 1; i <= 10; i++) {
      const r = await login('Fantasma@loja.com ', 'x', STORE);
      expect(r.error).toBe(LOGIN_TEXTS.notFound);
      if (i === 9) expect((await login('fantasma@loja.com', 'x', STORE)).error).toBe(LOGIN_TEXTS.throttled('3min'));
      if (i < 10) vi.advanceTimersByTime(15 * 60 * 1000);
    }
    expect((await login('fantasma@loja.com', 'x', STORE)).error).toBe(LOGIN_TEXTS.throttled('15min'));
  });

  it("the principal signing in leaves the store users' counters alone", async () => {
    await createPrincipalAccount('principal-1');
    await seedUser({});
    await login('ana@loja.com', 'errada', STORE);
    expect((await login('admin', 'principal-1', STORE)).success).toBe(true);
    expect(Object.keys(JSON.parse(localStorage.getItem(THROTTLE_KEY)!))).toEqual([`${STORE}:ana@loja.com`]);
  });
});

describe('the store owner signs in after registering', () => {
  it('with the credentials the registration answered', async () => {
    const r = await registerStoreOwner({ storeName: 'Loja', email: 'dono@loja.com', password: 'senha123' });
    expect(r.success).toBe(true);
    if (!r.success) return;
    const s = await login(r.credentials.email, r.credentials.password, r.credentials.storeId);
    expect(s.session?.role).toBe('admin');
  });
});

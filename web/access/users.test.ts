// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { login } from './login';
import { createPasswordHash } from './passwordHash';
import { getCurrentSession, logout, type Session } from './session';
import { OTHER_STORE, STORE, freshInstallation, signInAs } from '../test-support/access-fixtures';

// The `kv` writes of the user list go through this switch, so a test can
// make them slow or failing while everything else uses the real store.
const kvControl: { delayMs: number; delays: number[]; failures: number; calls: string[] } = {
  delayMs: 0,
  delays: [],
  failures: 0,
  calls: [],
};
vi.mock('../data', async (importOriginal) => {
  const real = await importOriginal<typeof import('../data')>();
  return {
    ...real,
    kvSet: async (key: string, value: unknown) => {
      if (key === 'local_users_v1') {
        kvControl.calls.push(String(value));
        const delay = kvControl.delays.shift() ?? kvControl.delayMs;
        if (delay) await new Promise((r) => setTimeout(r, delay));
        if (kvControl.failures > 0) {
          kvControl.failures--;
          throw 'database is locked';
        }
      }
      return real.kvSet(key, value);
    },
  };
});

const users = await import('./users');
const { USER_TEXTS, createPrincipalAccount, createUser, readLocalUsers } = users;

async function storedKvUsers(): Promise<Array<Record<string, unknown>>> {
  return JSON.parse((await data.kvGet('local_users_v1')) ?? 'null');
}

/** Web storage cleared, the program started again: users come from `kv`. */
async function restart(): Promise<void> {
  await users.flushLocalUsersKv();
  localStorage.clear();
  sessionStorage.clear();
  data.persistStoreId(STORE, { force: true });
  await users.hydrateLocalUsersFromDesktopKv();
}

const sessionFor = (role: string, extra: Partial<Session> = {}) =>
  signInAs(role, { userId: 'sess', username: 'chefe@loja.com', email: 'chefe@loja.com', ...extra });

async function principalSignedIn(): Promise<void> {
  expect(await createPrincipalAccount('principal-1')).toEqual({ success: true });
  const r = await login('admin', 'principal-1', STORE);
  expect(r.success).toBe(true);
}

beforeEach(async () => {
  kvControl.delayMs = 0;
  kvControl.delays = [];
  kvControl.failures = 0;
  kvControl.calls = [];
  await freshInstallation();
});

describe('first start and the principal account', () => {
  it('nobody signs in as admin until its password was chosen; afterwards also after a restart', async () => {
    expect(users.hasPrincipalAccount()).toBe(false);
    expect(await login('admin', 'qualquer', STORE)).toEqual({
      success: false,
      error: 'Cadastro nao encontrado para este e-mail e store_id.',
    });
    expect(await createPrincipalAccount('12345')).toEqual({ success: false, error: USER_TEXTS.shortPassword });
    expect(await createPrincipalAccount('segredo')).toEqual({ success: true });
    expect(await createPrincipalAccount('outro-segredo')).toEqual({ success: false, error: USER_TEXTS.principalExists });
    await restart();
    const r = await login('ADMIN ', 'segredo', STORE);
    expect(r.success && r.session).toMatchObject({ role: 'admin', isSuperAdmin: true, storeId: STORE });
    expect(localStorage.getItem('kestrova:isSuperAdmin')).toBe('"true"');
  });

  it('a damaged principal is repaired but keeps its password hash', async () => {
    const hash = await createPasswordHash('segredo');
    localStorage.setItem(
      'kestrova:local-users',
      JSON.stringify([{ id: 'p', username: 'chefe', email: 'chefe', role: 'tecnico', isSuperAdmin: true, active: false, passwordHash: hash }]),
    );
    const principal = await users.ensurePrincipalAccount();
    expect(principal).toMatchObject({ role: 'admin', active: true, email: 'admin', username: 'admin', passwordHash: hash });
    expect(readLocalUsers()[0]).toMatchObject({ role: 'admin', email: 'admin' });
  });

  it('a principal whose e-mail differs from admin only in case and blanks keeps it', async () => {
    localStorage.setItem(
      'kestrova:local-users',
      JSON.stringify([{ id: 'p', username: ' Admin ', email: ' Admin ', role: 'admin', isSuperAdmin: true, active: true, passwordHash: 'x' }]),
    );
    expect((await users.ensurePrincipalAccount())?.email).toBe(' Admin ');
  });

  it('a stray "admin" record without store disappears at the next service call', async () => {
    localStorage.setItem(
      'kestrova:local-users',
      JSON.stringify([
        { id: 'old', username: 'admin', email: 'admin', role: 'admin', active: true, passwordHash: 'plain:x' },
        { id: 'kept', username: 'admin', email: 'admin', role: 'admin', storeId: STORE, active: true, passwordHash: 'plain:x' },
      ]),
    );
    sessionFor('admin');
    await users.listUsers();
    expect(readLocalUsers().map((u) => u.id)).toEqual(['kept']);
  });
});

describe('the kv copy of the user list', () => {
  it('a create followed by a deactivation with a slow kv ends with both in kv, in order, and a restart keeps them', async () => {
    await principalSignedIn();
    // The create's copy is slow, the deactivation's fast: a copy that is not
    // awaited in order would land last and bring the user back to life.
    kvControl.delays = [150, 0];
    const created = createUser('nova@loja.com', 'senha123', 'atendente');
    // The page does not wait: the deactivation is asked while the create runs.
    const deactivated = created.then(() => {
      const id = readLocalUsers().find((u) => u.email === 'nova@loja.com')!.id;
      return users.toggleUserActive(id, false);
    });
    expect(await created).toEqual({ success: true });
    expect(await deactivated).toEqual({ success: true });
    const inKv = (await storedKvUsers()).find((u) => u.email === 'nova@loja.com');
    expect(inKv).toMatchObject({ active: false });
    await restart();
    expect(readLocalUsers().find((u) => u.email === 'nova@loja.com')).toMatchObject({ active: false });
  });

  it('overlapping changes are applied one after the other and none is lost', async () => {
    await principalSignedIn();
    kvControl.delayMs = 20;
    const results = await Promise.all(['a@loja.com', 'b@loja.com', 'c@loja.com'].map((e) => createUser(e, 'senha123', 'tecnico')));
    expect(results.every((r) => r.success)).toBe(true);
    await restart();
    expect(readLocalUsers().map((u) => u.email)).toEqual(['admin', 'a@loja.com', 'b@loja.com', 'c@loja.com']);
  });

  it('a failing kv write is retried and the change stays', async () => {
    await principalSignedIn();
    kvControl.failures = 2;
    expect(await createUser('r@loja.com', 'senha123', 'tecnico')).toEqual({ success: true });
    await restart();
    expect(readLocalUsers().some((u) => u.email === 'r@loja.com')).toBe(true);
  });

  it('a kv write that keeps failing is reported and the local change is undone', async () => {
    await principalSignedIn();
    kvControl.failures = 3;
    expect(await createUser('x@loja.com', 'senha123', 'tecnico')).toEqual({ success: false, error: USER_TEXTS.persistFailed });
    expect(readLocalUsers().some((u) => u.email === 'x@loja.com')).toBe(false);
  });

  it('a cleared web storage seeds nothing; an empty kv is seeded from local storage', async () => {
    await principalSignedIn();
    await users.flushLocalUsersKv();
    await data.kvRemove('local_users_v1');
    await users.hydrateLocalUsersFromDesktopKv();
    expect((await storedKvUsers()).map((u) => u.email)).toEqual(['admin']);
  });

  it('kv holding something that is not JSON is replaced by a non-empty local list', async () => {
    await principalSignedIn();
    await users.flushLocalUsersKv();
    await data.kvSet('local_users_v1', '{quebrado');
    await users.hydrateLocalUsersFromDesktopKv();
    expect((await storedKvUsers()).map((u) => u.email)).toEqual(['admin']);
  });

  it('kv that cannot be read leaves both copies alone', async () => {
    await principalSignedIn();
    await users.flushLocalUsersKv();
    const spy = vi.spyOn(data, 'kvGet');
    spy.mockRejectedValueOnce('disk I/O error');
    localStorage.setItem('kestrova:local-users', '[]');
    kvControl.calls = [];
    await users.hydrateLocalUsersFromDesktopKv();
    expect(kvControl.calls).toEqual([]);
    expect(localStorage.getItem('kestrova:local-users')).toBe('[]');
    spy.mockRestore();
  });
});

// At start the login shows before the users are loaded: the boot queues the
// load at once, to run after the store identifier's steps.
describe('a start whose users are still loading', () => {
  async function startWithStorageCleared(): Promise<() => void> {
    await principalSignedIn();
    await users.flushLocalUsersKv();
    localStorage.clear();
    data.persistStoreId(STORE, { force: true });
    let release!: () => void;
    void users.hydrateLocalUsersFromDesktopKv(new Promise<void>((resolve) => (release = resolve)));
    return release;
  }

  it.each([
    [
      'a first password does not create a second principal nor write over the stored users',
      () => createPrincipalAccount('outra-senha'),
      { success: false, error: USER_TEXTS.principalExists },
    ],
    [
      'a sign-in with the stored password succeeds',
      () => login('admin', 'principal-1', STORE).then((r) => ({ success: r.success })),
      { success: true },
    ],
  ])('%s once they are loaded', async (_, submit, expected) => {
    const release = await startWithStorageCleared();
    expect(users.hasPrincipalAccount()).toBe(false);
    let answered = false;
    const answer = submit().then((r) => ((answered = true), r));
    const settled = users.localUsersSettled();
    await new Promise((r) => setTimeout(r, 30));
    expect(answered).toBe(false);
    release();
    expect(await answer).toEqual(expected);
    await settled;
    expect((await storedKvUsers()).filter((u) => u.isSuperAdmin === true)).toHaveLength(1);
    expect(users.hasPrincipalAccount()).toBe(true);
  });
});

describe('creating users', () => {
  const cases: Array<[string, string | null, () => Promise<unknown>]> = [
    ['no session', USER_TEXTS.invalidSession, () => createUser('a@loja.com', 'senha123', 'tecnico')],
    ['a non-administrator', USER_TEXTS.onlyAdminsCreate, async () => (sessionFor('atendente'), createUser('a@loja.com', 'senha123', 'tecnico'))],
    ['an e-mail without @', USER_TEXTS.invalidEmail, async () => (sessionFor('admin'), createUser('ana', 'senha123', 'tecnico'))],
    ['a short password', USER_TEXTS.shortPassword, async () => (sessionFor('admin'), createUser('a@loja.com', '12345', 'tecnico'))],
    [
      'a store admin creating a principal',
      USER_TEXTS.onlyPrincipalCreatesPrincipal,
      async () => (sessionFor('admin'), createUser('p@loja.com', 'senha123', 'admin', { isSuperAdmin: true })),
    ],
    [
      'an invalid store',
      USER_TEXTS.invalidUserStore,
      async () => (sessionFor('admin'), createUser('a@loja.com', 'senha123', 'tecnico', { storeId: 'loja-1' })),
    ],
    [
      'an admin of store A creating for store B',
      USER_TEXTS.ownStoreOnly,
      async () => (sessionFor('admin'), createUser('a@loja.com', 'senha123', 'tecnico', { storeId: OTHER_STORE })),
    ],
  ];
  it.each(cases)('%s is refused and nothing is written', async (_name, error, run) => {
    const before = localStorage.getItem('kestrova:local-users');
    expect(await run()).toEqual({ success: false, error });
    expect(localStorage.getItem('kestrova:local-users')).toBe(before);
  });

  it('the principal may create a user of another store; the e-mail is stored trimmed and lower-case', async () => {
    await principalSignedIn();
    expect(await createUser('  Maria@Loja.COM ', 'senha123', 'tecnico', { storeId: OTHER_STORE, storeName: 'Filial' })).toEqual({ success: true });
    const maria = readLocalUsers().find((u) => u.storeId === OTHER_STORE)!;
    expect(maria).toMatchObject({ email: 'maria@loja.com', username: 'maria@loja.com', isSuperAdmin: false, active: true, storeName: 'Filial' });
    expect(maria.passwordHash).toMatch(/^pbkdf2:sha256:150000:/);
    expect(await createUser('maria@loja.com', 'senha123', 'admin', { storeId: OTHER_STORE })).toEqual({
      success: false,
      error: USER_TEXTS.duplicateInScope,
    });
  });

  it('the principal user name is reserved', async () => {
    await principalSignedIn();
    expect(await createUser('x', 'senha123', 'tecnico', { email: 'admin@' })).toEqual({ success: true });
    sessionFor('admin');
    expect(await createUser('admin', 'senha123', 'tecnico')).toEqual({ success: false, error: USER_TEXTS.invalidEmail });
  });
});

describe('registering the store owner', () => {
  const owner = { storeName: ' Loja Centro ', email: 'Dono@Loja.com', password: 'senha123' };

  it('registers the first administrator of the store with the credentials to keep', async () => {
    const r = await users.registerStoreOwner(owner);
    expect(r).toMatchObject({
      success: true,
      credentials: { storeId: STORE, storeName: 'Loja Centro', email: 'dono@loja.com', password: 'senha123' },
    });
    expect(readLocalUsers()[0]).toMatchObject({ role: 'admin', storeId: STORE, active: true });
    expect(readLocalUsers()[0]).not.toHaveProperty('isSuperAdmin');
  });

  it.each([
    ['only the principal account exists', () => createPrincipalAccount('principal-1')],
    ['the store has an active administrator', () => users.registerStoreOwner(owner)],
    [
      'the only administrator is inactive',
      async () => {
        await users.registerStoreOwner(owner);
        users.writeLocalUsers(readLocalUsers().map((u) => ({ ...u, active: false })));
      },
    ],
  ])('a signed-out registration is refused when %s', async (_, seed) => {
    await seed();
    logout();
    const before = readLocalUsers();
    expect(await users.registerStoreOwner({ ...owner, email: 'intruso@loja.com' })).toEqual({
      success: false,
      error: USER_TEXTS.storeHasAdmin,
    });
    expect(readLocalUsers()).toEqual(before);
    expect(await login('intruso@loja.com', 'senha123', STORE)).toMatchObject({ success: false });
  });

  it('a signed-in administrator of the store may register another; the same e-mail is refused', async () => {
    await users.registerStoreOwner(owner);
    sessionFor('admin');
    expect((await users.registerStoreOwner({ ...owner, email: 'socio@loja.com' })).success).toBe(true);
    expect(await users.registerStoreOwner(owner)).toEqual({ success: false, error: USER_TEXTS.duplicateInStore });
  });

  it('a desktop bound to another store refuses', async () => {
    expect(await users.registerStoreOwner({ ...owner, storeId: OTHER_STORE })).toEqual({
      success: false,
      error: `Este Desktop já está vinculado à loja ${STORE}. Troca de Store ID somente em modo suporte.`,
    });
  });

  it.each([
    [{ ...owner, storeName: '  ' }, USER_TEXTS.missingStoreName],
    [{ ...owner, email: 'admin' }, USER_TEXTS.invalidEmail],
    [{ ...owner, password: '123' }, USER_TEXTS.shortPassword],
  ])('bad input %j answers its message', async (input, error) => {
    expect(await users.registerStoreOwner(input)).toEqual({ success: false, error });
    expect(readLocalUsers()).toHaveLength(0);
  });
});

describe('changing users', () => {
  async function storeUsers() {
    await principalSignedIn();
    await createUser('gerente@loja.com', 'senha123', 'admin');
    await createUser('tec@loja.com', 'senha123', 'tecnico');
    await createUser('outra@loja.com', 'senha123', 'tecnico', { storeId: OTHER_STORE });
    const byEmail = (e: string) => readLocalUsers().find((u) => u.email === e)!;
    return { principal: byEmail('admin'), gerente: byEmail('gerente@loja.com'), tec: byEmail('tec@loja.com'), outra: byEmail('outra@loja.com') };
  }

  it('a store administrator manages its own store only and never the principal', async () => {
    const u = await storeUsers();
    const r = await login('gerente@loja.com', 'senha123', STORE);
    expect(r.success).toBe(true);
    expect(await users.updateUserRole(u.tec.id, 'atendente')).toEqual({ success: true });
    expect(await users.updateUserRole(u.outra.id, 'admin')).toEqual({ success: false, error: USER_TEXTS.noPermission });
    expect(await users.toggleUserActive(u.principal.id, false)).toEqual({ success: false, error: USER_TEXTS.noPermission });
    expect(await users.updateUserRole('nao-existe', 'admin')).toEqual({ success: false, error: USER_TEXTS.userNotFound });
    const listed = await users.listUsers();
    expect(listed.success && listed.users.map((x) => x.email)).toEqual(['gerente@loja.com', 'tec@loja.com']);
    expect(listed.success && listed.users.some((x) => 'passwordHash' in x)).toBe(false);
  });

  it('the principal cannot be demoted or deactivated; a one-character password is accepted by the service', async () => {
    const u = await storeUsers();
    expect(await users.updateUserRole(u.principal.id, 'tecnico')).toEqual({ success: false, error: USER_TEXTS.principalRole });
    expect(await users.toggleUserActive(u.principal.id, false)).toEqual({ success: false, error: USER_TEXTS.principalDeactivate });
    expect(await users.resetUserPassword(u.tec.id, '')).toEqual({ success: false, error: USER_TEXTS.invalidPassword });
    expect(await users.resetUserPassword(u.tec.id, 'x')).toEqual({ success: true });
    expect((await login('tec@loja.com', 'x', STORE)).success).toBe(true);
  });

  it('canManageUser follows session and store', async () => {
    const u = await storeUsers();
    const s = (role: string, extra: Partial<Session> = {}) => ({ ...getCurrentSession()!, role, isSuperAdmin: undefined, storeId: STORE, ...extra });
    expect(users.canManageUser(null, u.tec)).toBe(false);
    expect(users.canManageUser(s('admin', { isSuperAdmin: true }), u.principal)).toBe(true);
    expect(users.canManageUser(s('admin'), u.principal)).toBe(false);
    expect(users.canManageUser(s('atendente'), u.tec)).toBe(false);
    expect(users.canManageUser(s('admin'), u.tec)).toBe(true);
    expect(users.canManageUser(s('admin', { storeId: '' }), { ...u.tec, storeId: '' })).toBe(false);
    expect(users.canManageUser(s('admin'), u.outra)).toBe(false);
  });
});

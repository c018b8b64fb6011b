// Local users. The working copy is the JSON list in local storage; the `kv`
// copy (`local_users_v1`, encrypted) survives a cleared web storage and is
// copied back over the local one at every start.
//
// Because the `kv` copy wins at start, a change that answered success must
// already be in `kv`: every change runs in one queue of user operations
// (read, await a hash, write the whole list), its `kv` write is chained
// behind the previous one, awaited and retried, and a change whose `kv`
// write still fails is undone locally and reported.

import { generateId, isValidStoreId, kvGet, kvSet, persistStoreId, resolveStoreId } from '../data';
import { logger } from '../diagnostics';
import { createPasswordHash } from './passwordHash';
import { getCurrentSession, type Session } from './session';
import { storageGetJson, storageSet } from './storage';

const LOCAL_USERS_KEY = 'kestrova:local-users';
const LOCAL_USERS_KV_KEY = 'local_users_v1';
/** User name and e-mail of the principal account. */
const superAdminEmail = 'admin';
export const MIN_PASSWORD_LENGTH = 6;

export const USER_TEXTS = {
  invalidSession: 'Sessao invalida.',
  onlyAdminsCreate: 'Apenas administradores podem criar usuarios.',
  invalidEmail: 'Informe um e-mail valido.',
  shortPassword: 'A senha deve ter pelo menos 6 caracteres.',
  onlyPrincipalCreatesPrincipal: 'Apenas a conta principal pode criar SuperAdmin.',
  principalExists: 'Ja existe uma conta principal SuperAdmin.',
  invalidUserStore: 'Informe um store_id valido para o usuario.',
  ownStoreOnly: 'Admin da loja so pode criar usuarios da propria loja.',
  reservedEmail: 'Este e-mail esta reservado para a conta principal do sistema.',
  duplicateInScope: 'Ja existe usuario com este e-mail nesse escopo.',
  desktopBoundTo: (storeId: string) => `Este Desktop já está vinculado à loja ${storeId}. Troca de Store ID somente em modo suporte.`,
  missingStoreName: 'Informe o nome da loja.',
  cannotMakeStoreId: 'Nao foi possivel gerar um store_id valido.',
  duplicateInStore: 'Ja existe cadastro para este e-mail nesta loja.',
  storeHasAdmin: 'Este computador já tem acesso cadastrado. Peça a um administrador para criar o seu acesso em Configurações > Usuários.',
  invalidPassword: 'Senha inválida.',
  userNotFound: 'Usuário não encontrado.',
  noPermission: 'Sem permissao para alterar este usuario.',
  principalRole: 'Nao altere a role da conta principal.',
  principalDeactivate: 'A conta principal SuperAdmin nao pode ser desativada.',
  persistFailed: 'Falha ao salvar os usuários no banco local do desktop. Tente novamente.',
  logPurged: '[AUTH][LOCAL] Usuarios legados "admin" removidos do storage local.',
  logPrincipalCreated: '[AUTH][LOCAL] Conta principal SuperAdmin criada.',
} as const;

export interface LocalUser {
  id: string;
  username: string;
  email: string;
  role: string;
  isSuperAdmin?: boolean;
  storeId?: string;
  storeName?: string;
  active: boolean;
  createdAt: string;
  updatedAt: string;
  passwordHash: string;
}

export type PublicLocalUser = Omit<LocalUser, 'passwordHash'>;

interface ServiceResult {
  success: boolean;
  error?: string;
}

export interface StoreOwnerCredentials {
  storeId: string;
  storeName: string;
  email: string;
  password: string;
  createdAt: string;
}

export function normalizeLogin(value: unknown): string {
  return typeof value === 'string'
    ? value.trim().toLowerCase()
    : String(value ?? '')
        .trim()
        .toLowerCase();
}

/** Users are matched by e-mail, falling back to the user name. */
export function userLoginKey(user: Partial<LocalUser>): string {
  return normalizeLogin(user.email) || normalizeLogin(user.username);
}

export function isPrincipal(user: Partial<LocalUser> | null | undefined): boolean {
  return !!user && user.isSuperAdmin === true;
}

function userStore(user: Partial<LocalUser>): string {
  return typeof user.storeId === 'string' ? user.storeId.trim() : '';
}

function belongsToStore(user: Partial<LocalUser>, storeId: string): boolean {
  const own = userStore(user);
  return own !== '' && own === storeId;
}

function newUserId(): string {
  try {
    if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  } catch {
    // fall through to the time-based form
  }
  const hex = Array.from({ length: 12 }, () => Math.floor(Math.random() * 16).toString(16)).join('');
  return `local-${Date.now()}-${hex}`;
}

// ---------------------------------------------------------------- the list

export function readLocalUsers(): LocalUser[] {
  const list = storageGetJson<unknown>(LOCAL_USERS_KEY);
  if (!Array.isArray(list)) return [];
  return list.filter((u): u is LocalUser => !!u && typeof u === 'object' && !Array.isArray(u));
}

function writeLocalCopy(list: LocalUser[]): void {
  storageSet(LOCAL_USERS_KEY, JSON.stringify(list));
}

const KV_RETRY_DELAYS_MS = [100, 400];
let kvChain: Promise<unknown> = Promise.resolve();

async function kvWriteWithRetry(json: string): Promise<boolean> {
  for (let attempt = 0; ; attempt++) {
    try {
      await kvSet(LOCAL_USERS_KV_KEY, json);
      return true;
    } catch (err) {
      if (attempt >= KV_RETRY_DELAYS_MS.length) {
        logger.error('[AUTH][LOCAL] Falha ao gravar usuarios no KV desktop:', err);
        return false;
      }
      await new Promise((r) => setTimeout(r, KV_RETRY_DELAYS_MS[attempt]));
    }
  }
}

/** Chains the `kv` copy behind every earlier one, so the last list written wins. */
function queueKvWrite(json: string): Promise<boolean> {
  const run = kvChain.then(() => kvWriteWithRetry(json));
  kvChain = run.catch(() => false);
  return run;
}

/**
 * Writes the local copy at once and queues the `kv` copy. The answer tells
 * whether `kv` holds the list; callers that must not lose a change await it.
 */
export function writeLocalUsers(list: LocalUser[]): Promise<boolean> {
  const json = JSON.stringify(list);
  storageSet(LOCAL_USERS_KEY, json);
  return queueKvWrite(json);
}

/** Waits until every queued `kv` copy of the list has been attempted. */
export function flushLocalUsersKv(): Promise<void> {
  return kvChain.then(() => undefined);
}

let opChain: Promise<unknown> = Promise.resolve();

/** Runs user-list operations one at a time, in call order. */
export function runUserOperation<T>(op: () => Promise<T>): Promise<T> {
  const run = opChain.then(op, op);
  opChain = run.catch(() => undefined);
  return run;
}

/** Writes a changed list; when `kv` cannot take it the local copy goes back. */
async function commitUsers(previous: LocalUser[], next: LocalUser[]): Promise<ServiceResult> {
  if (await writeLocalUsers(next)) return { success: true };
  writeLocalCopy(previous);
  return { success: false, error: USER_TEXTS.persistFailed };
}

/**
 * Copies the users from `kv` over the local copy (or seeds `kv` from it), as a
 * user operation queued now and run once `after` has settled. The start
 * queues it before the login shows, with `after` the store identifier's
 * steps: a sign-in or a first password submitted meanwhile queues behind it,
 * so it never checks, nor writes over, a list that is not loaded yet.
 */
export function hydrateLocalUsersFromDesktopKv(after: Promise<unknown> = Promise.resolve()): Promise<void> {
  return runUserOperation(async () => {
    await after.catch(() => undefined);
    await reloadLocalUsersFromKv();
  });
}

/**
 * The copy step itself, for a caller already inside a user operation: the
 * login runs it again once the host has signed it in, since before that the
 * sealed list does not open (the host keeps the data key from a signed-out
 * page) and the local copy may be the only one the start could read.
 */
export async function reloadLocalUsersFromKv(): Promise<void> {
  {
    let stored: string | null;
    try {
      stored = await kvGet(LOCAL_USERS_KV_KEY);
    } catch (err) {
      // Neither copy can be trusted to replace the other: leave both alone.
      logger.warn('[AUTH][LOCAL] Falha ao ler usuarios do KV desktop:', err);
      return;
    }
    if (typeof stored === 'string') {
      let parsed: unknown;
      let parsedOk = true;
      try {
        parsed = JSON.parse(stored);
      } catch {
        parsedOk = false;
      }
      if (parsedOk) {
        if (Array.isArray(parsed)) writeLocalCopy(parsed as LocalUser[]);
        return;
      }
    }
    const local = readLocalUsers();
    if (local.length > 0) await queueKvWrite(JSON.stringify(local));
  }
}

/** Resolves once every user operation queued so far has run: at start, once the users are loaded. */
export function localUsersSettled(): Promise<void> {
  return runUserOperation(async () => undefined);
}

// ---------------------------------------------------- principal and repair

export function purgeLegacyAdminRecords(): void {
  const list = readLocalUsers();
  const kept = list.filter((u) => !(userLoginKey(u) === superAdminEmail && u.isSuperAdmin !== true && userStore(u) === ''));
  if (kept.length === list.length) return;
  void writeLocalUsers(kept);
  logger.info(USER_TEXTS.logPurged);
}

export function hasPrincipalAccount(): boolean {
  return readLocalUsers().some(isPrincipal);
}

export async function ensurePrincipalAccount(): Promise<LocalUser | null> {
  const list = readLocalUsers();
  const index = list.findIndex(isPrincipal);
  if (index < 0) return null;
  const principal = { ...list[index] };
  let changed = false;
  if (principal.role !== 'admin') {
    principal.role = 'admin';
    changed = true;
  }
  if (principal.active !== true) {
    principal.active = true;
    changed = true;
  }
  if (userLoginKey(principal) !== superAdminEmail) {
    principal.email = superAdminEmail;
    principal.username = superAdminEmail;
    changed = true;
  }
  if (changed) {
    principal.updatedAt = new Date().toISOString();
    list[index] = principal;
    // A repair that does not reach `kv` is simply made again next time.
    await writeLocalUsers(list);
  }
  return principal;
}

async function prepare(): Promise<void> {
  purgeLegacyAdminRecords();
  await ensurePrincipalAccount();
}

export function createPrincipalAccount(password: string): Promise<ServiceResult> {
  return runUserOperation(async () => {
    purgeLegacyAdminRecords();
    const list = readLocalUsers();
    if (list.some(isPrincipal)) return { success: false, error: USER_TEXTS.principalExists };
    const typed = String(password ?? '');
    if (typed.length < MIN_PASSWORD_LENGTH) return { success: false, error: USER_TEXTS.shortPassword };
    const now = new Date().toISOString();
    const principal: LocalUser = {
      id: newUserId(),
      username: superAdminEmail,
      email: superAdminEmail,
      role: 'admin',
      isSuperAdmin: true,
      active: true,
      createdAt: now,
      updatedAt: now,
      passwordHash: await createPasswordHash(typed),
    };
    const result = await commitUsers(list, [...list, principal]);
    if (result.success) logger.info(USER_TEXTS.logPrincipalCreated);
    return result;
  });
}

// -------------------------------------------------------------- services

function withoutHash(user: LocalUser): PublicLocalUser {
  const { passwordHash: _hidden, ...rest } = user;
  return rest;
}

export function listUsers(): Promise<{ success: true; users: PublicLocalUser[] } | { success: false; error: string }> {
  return runUserOperation(async () => {
    await prepare();
    const session = getCurrentSession();
    if (!session) return { success: false as const, error: USER_TEXTS.invalidSession };
    const all = readLocalUsers();
    const sessionStore = String(session.storeId ?? '').trim();
    const visible = session.isSuperAdmin === true ? all : all.filter((u) => !isPrincipal(u) && userStore(u) === sessionStore);
    return { success: true as const, users: visible.map(withoutHash) };
  });
}

interface CreateUserOptions {
  email?: string;
  storeId?: string;
  isSuperAdmin?: boolean;
  storeName?: string;
}

export function createUser(email: string, password: string, role: string, options: CreateUserOptions = {}): Promise<ServiceResult> {
  return runUserOperation(async () => {
    await prepare();
    const session = getCurrentSession();
    if (!session) return { success: false, error: USER_TEXTS.invalidSession };
    const sessionIsPrincipal = session.isSuperAdmin === true;
    if (session.role !== 'admin' && !sessionIsPrincipal) return { success: false, error: USER_TEXTS.onlyAdminsCreate };

    const login = normalizeLogin(options.email) || normalizeLogin(email);
    const store = String(options.storeId || session.storeId || '').trim();
    const makePrincipal = options.isSuperAdmin === true;

    if (!login || !login.includes('@')) return { success: false, error: USER_TEXTS.invalidEmail };
    const typed = typeof password === 'string' ? password : '';
    if (typed.length < MIN_PASSWORD_LENGTH) return { success: false, error: USER_TEXTS.shortPassword };

    const list = readLocalUsers();
    if (makePrincipal) {
      if (!sessionIsPrincipal) return { success: false, error: USER_TEXTS.onlyPrincipalCreatesPrincipal };
      if (list.some(isPrincipal)) return { success: false, error: USER_TEXTS.principalExists };
    } else {
      if (!store || !isValidStoreId(store)) return { success: false, error: USER_TEXTS.invalidUserStore };
      if (!sessionIsPrincipal && String(session.storeId ?? '').trim() !== store) {
        return { success: false, error: USER_TEXTS.ownStoreOnly };
      }
      if (login === superAdminEmail) return { success: false, error: USER_TEXTS.reservedEmail };
    }
    const duplicate = makePrincipal
      ? list.some((u) => isPrincipal(u) && userLoginKey(u) === login)
      : list.some((u) => belongsToStore(u, store) && userLoginKey(u) === login);
    if (duplicate) return { success: false, error: USER_TEXTS.duplicateInScope };

    const now = new Date().toISOString();
    const user: LocalUser = {
      id: newUserId(),
      username: login,
      email: login,
      role,
      isSuperAdmin: makePrincipal,
      ...(makePrincipal ? {} : { storeId: store }),
      storeName: makePrincipal ? 'SuperAdmin' : options.storeName,
      active: true,
      createdAt: now,
      updatedAt: now,
      passwordHash: await createPasswordHash(typed),
    };
    if (user.storeName === undefined) delete user.storeName;
    return commitUsers(list, [...list, user]);
  });
}

/** May this session register the first administrator of `store`? */
function mayRegisterOwner(session: Session | null, store: string, list: LocalUser[]): boolean {
  if (session?.isSuperAdmin === true) return true;
  if (session?.role === 'admin' && String(session.storeId ?? '').trim() === store) return true;
  // Signed out, only the installation's very first account: the principal
  // account counts, and so does an inactive one, or any page could make
  // itself an administrator of a normal installation.
  return list.length === 0;
}

export function registerStoreOwner(input: {
  storeName: string;
  email: string;
  password: string;
  storeId?: string;
}): Promise<{ success: true; credentials: StoreOwnerCredentials } | { success: false; error: string }> {
  return runUserOperation(async () => {
    purgeLegacyAdminRecords();
    const storeName = String(input?.storeName ?? '').trim();
    const login = normalizeLogin(input?.email);
    const password = typeof input?.password === 'string' ? input.password : '';
    const resolved = resolveStoreId().storeId;
    const installation = resolved && isValidStoreId(resolved) ? resolved.trim() : '';
    const store = String(input?.storeId || installation || generateId()).trim();

    const fail = (error: string) => ({ success: false as const, error });
    if (installation && store !== installation) return fail(USER_TEXTS.desktopBoundTo(installation));
    if (!storeName) return fail(USER_TEXTS.missingStoreName);
    if (!login || !login.includes('@')) return fail(USER_TEXTS.invalidEmail);
    if (password.length < MIN_PASSWORD_LENGTH) return fail(USER_TEXTS.shortPassword);
    if (!isValidStoreId(store)) return fail(USER_TEXTS.cannotMakeStoreId);
    // Anyone can open the registration page; once any account exists, only
    // an administrator may add another one.
    if (!mayRegisterOwner(getCurrentSession(), store, readLocalUsers())) return fail(USER_TEXTS.storeHasAdmin);

    persistStoreId(store, { force: true, reason: 'register-store-owner' });
    if (login === superAdminEmail) return fail(USER_TEXTS.reservedEmail);
    const list = readLocalUsers();
    if (list.some((u) => belongsToStore(u, store) && userLoginKey(u) === login)) return fail(USER_TEXTS.duplicateInStore);

    const now = new Date().toISOString();
    const owner: LocalUser = {
      id: newUserId(),
      username: login,
      email: login,
      storeId: store,
      storeName,
      role: 'admin',
      active: true,
      createdAt: now,
      updatedAt: now,
      passwordHash: await createPasswordHash(password),
    };
    const result = await commitUsers(list, [...list, owner]);
    if (!result.success) return fail(result.error ?? USER_TEXTS.persistFailed);
    persistStoreId(store, { force: true, reason: 'register-store-owner' });
    return {
      success: true as const,
      credentials: { storeId: store, storeName, email: login, password, createdAt: now },
    };
  });
}

export function canManageUser(session: Session | null, user: Partial<LocalUser> | null | undefined): boolean {
  if (!session) return false;
  if (session.isSuperAdmin === true) return true;
  if (!user || isPrincipal(user) || session.role !== 'admin') return false;
  const sessionStore = String(session.storeId ?? '').trim();
  return sessionStore !== '' && sessionStore === userStore(user);
}

type Change = (user: LocalUser) => Promise<void> | void;

async function changeUser(id: string, refuseOnPrincipal: string | null, apply: Change, prepared = false): Promise<ServiceResult> {
  if (!prepared) await prepare();
  const list = readLocalUsers();
  const index = list.findIndex((u) => u.id === id);
  if (index < 0) return { success: false, error: USER_TEXTS.userNotFound };
  if (!canManageUser(getCurrentSession(), list[index])) return { success: false, error: USER_TEXTS.noPermission };
  if (refuseOnPrincipal && isPrincipal(list[index])) return { success: false, error: refuseOnPrincipal };
  const changed = { ...list[index] };
  await apply(changed);
  changed.updatedAt = new Date().toISOString();
  const next = [...list];
  next[index] = changed;
  return commitUsers(list, next);
}

export function updateUserRole(id: string, role: string): Promise<ServiceResult> {
  return runUserOperation(() =>
    changeUser(id, USER_TEXTS.principalRole, (u) => {
      u.role = role;
    }),
  );
}

export function toggleUserActive(id: string, active: boolean): Promise<ServiceResult> {
  return runUserOperation(() =>
    changeUser(id, active === false ? USER_TEXTS.principalDeactivate : null, (u) => {
      u.active = active === true;
    }),
  );
}

export function resetUserPassword(id: string, password: string): Promise<ServiceResult> {
  return runUserOperation(async () => {
    await prepare();
    // The service has no length rule of its own; the page asks for six.
    const typed = typeof password === 'string' ? password : '';
    if (!typed) return { success: false, error: USER_TEXTS.invalidPassword };
    return changeUser(
      id,
      null,
      async (u) => {
        u.passwordHash = await createPasswordHash(typed);
      },
      true,
    );
  });
}

// Signing in: a fixed order of checks, each with its own message, the
// throttle per (store, user name) and the seven-day session. A name that is
// neither the principal nor a user of the store counts as a failure like a
// wrong password, so guessing user names locks too.

import { isValidStoreId, persistStoreId, resolveStoreId } from '../data';
import { errorText, hasHostBridge, hostSignOut, hostSignIn } from '../platform';
import { createPasswordHash, needsPasswordHashUpgrade, verifyPasswordHash } from './passwordHash';
import { IS_LOGGED_KEY, IS_LOGGED_VALUE, IS_SUPER_ADMIN_KEY, IS_SUPER_ADMIN_VALUE, SESSION_TTL_MS, setCurrentSession, type Session } from './session';
import { storageRemove, storageSet } from './storage';
import { checkLoginThrottle, clearLoginFailures, formatWait, recordLoginFailure, throttleKey } from './throttle';
import {
  ensurePrincipalAccount,
  isPrincipal,
  normalizeLogin,
  purgeLegacyAdminRecords,
  readLocalUsers,
  reloadLocalUsersFromKv,
  runUserOperation,
  userLoginKey,
  writeLocalUsers,
  type LocalUser,
} from './users';

export const LOGIN_TEXTS = {
  missingCredentials: 'Informe e-mail e senha.',
  invalidStore: 'Informe um store_id valido para entrar na loja correta.',
  desktopLocked: (storeId: string) =>
    `Este Desktop está bloqueado para a loja ${storeId}. Para trocar de loja, use o modo suporte/admin e faça backup antes.`,
  throttled: (wait: string) => `Muitas tentativas. Aguarde ${wait} e tente novamente.`,
  principalInactive: 'Conta principal desativada.',
  wrongPassword: 'Senha incorreta.',
  notFound: 'Cadastro nao encontrado para este e-mail e store_id.',
  userInactive: 'Usuário desativado.',
} as const;

// Host refusals that count against the throttle as the page's own do.
const COUNTED_FAILURES: readonly string[] = [
  LOGIN_TEXTS.principalInactive,
  LOGIN_TEXTS.wrongPassword,
  LOGIN_TEXTS.notFound,
  LOGIN_TEXTS.userInactive,
];

interface LoginResult {
  success: boolean;
  session?: Session;
  error?: string;
}

/** Replaces an old-form hash by the current one, now that the password is known. */
async function upgradeHashIfNeeded(user: LocalUser, password: string): Promise<void> {
  if (!needsPasswordHashUpgrade(user.passwordHash)) return;
  const passwordHash = await createPasswordHash(password);
  const list = readLocalUsers();
  const index = list.findIndex((u) => u.id === user.id);
  if (index < 0) return;
  list[index] = { ...list[index], passwordHash, updatedAt: new Date().toISOString() };
  // The old hash still verifies, so a failed `kv` write loses nothing.
  await writeLocalUsers(list);
}

function buildSession(user: LocalUser, storeId: string, principal: boolean): Session {
  const loginTime = new Date();
  const session: Session = {
    userId: user.id,
    username: user.username,
    email: user.email || user.username,
    role: principal ? 'admin' : user.role,
    ...(principal ? { isSuperAdmin: true } : {}),
    storeId,
    ...(user.storeName !== undefined ? { storeName: user.storeName } : {}),
    authSource: 'local',
    loginTime: loginTime.toISOString(),
    expiresAt: new Date(loginTime.getTime() + SESSION_TTL_MS).toISOString(),
  };
  return session;
}

export function login(name: string, password: string, storeId: string): Promise<LoginResult> {
  return runUserOperation(async (): Promise<LoginResult> => {
    purgeLegacyAdminRecords();
    await ensurePrincipalAccount();

    const typedName = String(name ?? '').trim();
    const typedPassword = typeof password === 'string' ? password : String(password ?? '');
    const store = String(storeId ?? '').trim();
    if (!typedName || !typedPassword) return { success: false, error: LOGIN_TEXTS.missingCredentials };
    if (!store || !isValidStoreId(store)) return { success: false, error: LOGIN_TEXTS.invalidStore };
    const installation = resolveStoreId().storeId;
    if (installation && isValidStoreId(installation) && installation.trim() !== store) {
      return { success: false, error: LOGIN_TEXTS.desktopLocked(installation.trim()) };
    }
    const key = throttleKey(typedName, store);
    const gate = checkLoginThrottle(key);
    if (!gate.allowed) return { success: false, error: LOGIN_TEXTS.throttled(formatWait(gate.waitMs)) };

    // The host decides: its session token is what opens the shop's data.
    // The checks below stay for the page's own session and messages.
    let hostSession = false;
    if (hasHostBridge()) {
      try {
        await hostSignIn(typedName, typedPassword, store);
        hostSession = true;
      } catch (err) {
        const error = errorText(err);
        if (COUNTED_FAILURES.includes(error)) recordLoginFailure(key);
        return { success: false, error };
      }
      // Signed in, the stored list (sealed under the data key) opens now.
      await reloadLocalUsersFromKv();
    }
    const fail = (error: string): LoginResult => {
      recordLoginFailure(key);
      if (hostSession) void hostSignOut().catch(() => undefined);
      return { success: false, error };
    };
    const wanted = normalizeLogin(typedName);
    const users = readLocalUsers();
    const principal = users.find(isPrincipal);

    if (principal && normalizeLogin(principal.username) === wanted) {
      if (principal.active === false) return fail(LOGIN_TEXTS.principalInactive);
      if (!(await verifyPasswordHash(typedPassword, principal.passwordHash))) return fail(LOGIN_TEXTS.wrongPassword);
      await upgradeHashIfNeeded(principal, typedPassword);
      const session = buildSession(principal, store, true);
      setCurrentSession(session);
      persistStoreId(store, { force: true, reason: 'login' });
      clearLoginFailures(key);
      storageSet(IS_LOGGED_KEY, IS_LOGGED_VALUE);
      storageSet(IS_SUPER_ADMIN_KEY, IS_SUPER_ADMIN_VALUE);
      return { success: true, session };
    }

    const user = users.find((u) => {
      const own = typeof u.storeId === 'string' ? u.storeId.trim() : '';
      return own !== '' && own === store && userLoginKey(u) === wanted;
    });
    if (!user) return fail(LOGIN_TEXTS.notFound);
    if (user.active === false) return fail(LOGIN_TEXTS.userInactive);
    if (!(await verifyPasswordHash(typedPassword, user.passwordHash))) return fail(LOGIN_TEXTS.wrongPassword);
    await upgradeHashIfNeeded(user, typedPassword);
    const session = buildSession(user, (typeof user.storeId === 'string' && user.storeId.trim()) || store, false);
    setCurrentSession(session);
    persistStoreId(session.storeId, { force: true, reason: 'login' });
    clearLoginFailures(key);
    storageSet(IS_LOGGED_KEY, IS_LOGGED_VALUE);
    storageRemove(IS_SUPER_ADMIN_KEY);
    return { success: true, session };
  });
}

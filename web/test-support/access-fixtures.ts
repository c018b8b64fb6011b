// Shared set-up of the access tests: a clean browser storage, the store
// identifier in place and an empty `kv` user list.
import { kvRemove, persistStoreId } from '../data';
import { setCurrentSession, type Session } from '../access/session';
import { flushLocalUsersKv } from '../access/users';

export const STORE = '11111111-2222-4333-8444-555555555555';
export const OTHER_STORE = '99999999-8888-4777-8666-555555555555';

export async function freshInstallation(storeId: string = STORE): Promise<void> {
  await flushLocalUsersKv();
  localStorage.clear();
  sessionStorage.clear();
  delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
  await kvRemove('local_users_v1');
  persistStoreId(storeId, { force: true, reason: 'test' });
}

// A signed-in session of the given role in the test store, valid for a day.
export function signInAs(role: string, extra: Partial<Session> = {}): void {
  setCurrentSession({
    userId: 'u',
    username: 'x@loja.com',
    email: 'x@loja.com',
    role,
    storeId: STORE,
    authSource: 'local',
    loginTime: new Date().toISOString(),
    expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
    ...extra,
  });
}

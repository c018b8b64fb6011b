// Shared set-up of the access tests: a clean browser storage, the store
// identifier in place and an empty `kv` user list.
import { kvRemove, persistStoreId } from '../data';
import { flushLocalUsersKv } from './users';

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

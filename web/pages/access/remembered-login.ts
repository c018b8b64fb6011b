// The remembered login: only the user name (and the store it signed in to)
// is ever kept; the password keys of older versions are removed whenever
// the remembered data is saved or loaded.
import { errorText } from '../../platform';
import { storageGet, storageRemove, storageSet } from '../../access/storage';
import { readScopedJson } from '../../data';
import { PRINCIPAL_LOGIN } from './login-texts';

export const REMEMBER_KEYS = {
  flag: 'kestrova-remember-login',
  email: 'kestrova-remember-email',
  storeId: 'kestrova-remember-store-id',
  password: 'kestrova-remember-password',
  legacyPassword: 'kestrova:remember-password',
  scopedFlag: 'remember-login',
  scopedEmail: 'remember-email',
} as const;

interface RememberedLogin {
  remember: boolean;
  username: string;
  storeId: string;
}

function logRememberFailure(what: string): void {
  console.warn(`[RememberLogin] ${what}`);
}

function forgetPasswords(): void {
  storageRemove(REMEMBER_KEYS.password);
  storageRemove(REMEMBER_KEYS.legacyPassword);
}

export function loadRememberedLogin(): RememberedLogin {
  forgetPasswords();
  let flag = storageGet(REMEMBER_KEYS.flag);
  let email = storageGet(REMEMBER_KEYS.email);
  // Older versions kept these as store-scoped JSON: read once, move to the plain keys.
  try {
    if (flag !== 'true' && readScopedJson<boolean>(REMEMBER_KEYS.scopedFlag).data === true) {
      flag = 'true';
      if (!storageSet(REMEMBER_KEYS.flag, 'true')) logRememberFailure('não foi possível copiar a marca antiga');
    }
    if (!email?.trim()) {
      const legacy = readScopedJson<unknown>(REMEMBER_KEYS.scopedEmail).data;
      if (typeof legacy === 'string' && legacy.trim()) {
        email = legacy;
        if (!storageSet(REMEMBER_KEYS.email, legacy)) logRememberFailure('não foi possível copiar o usuário antigo');
      }
    }
  } catch (err) {
    logRememberFailure(errorText(err));
  }
  if (flag === 'true' && email && email.trim()) {
    return { remember: true, username: email, storeId: storageGet(REMEMBER_KEYS.storeId) ?? '' };
  }
  return { remember: false, username: PRINCIPAL_LOGIN, storeId: '' };
}

export function forgetRememberedLogin(): void {
  storageRemove(REMEMBER_KEYS.flag);
  storageRemove(REMEMBER_KEYS.email);
  storageRemove(REMEMBER_KEYS.storeId);
  storageRemove(REMEMBER_KEYS.password);
}

export function saveRememberedLogin(username: string, storeId: string): void {
  const ok = storageSet(REMEMBER_KEYS.email, username) && storageSet(REMEMBER_KEYS.flag, 'true');
  if (!ok) logRememberFailure('não foi possível salvar o usuário');
  storageRemove(REMEMBER_KEYS.password);
  if (storeId) storageSet(REMEMBER_KEYS.storeId, storeId);
  else storageRemove(REMEMBER_KEYS.storeId);
}

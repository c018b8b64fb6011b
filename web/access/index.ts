// Store identity, access and settings.
//
// Owns: local users and their password hashes, the login with its throttle
// and the seven-day session, roles and route rights with the route guard and
// the `Guard` gate, the store settings row, interface preferences, the
// company profile and the legacy single-user profile. The store identifier
// itself lives in web/data (the data store is scoped by it) and is
// re-exported here under the same names.
//
// Relies on web/data (`kv`, scoped storage, the `settings` repository, the
// store identifier) and the logger of web/diagnostics.
//
// Easy to get wrong:
// - the `kv` copy of the user list wins at every start, so user changes run
//   one at a time and answer success only once `kv` holds them;
// - `canAccessRoute` matches whole path segments, the route guard a plain
//   prefix; a disabled gate is not the only check: services ask again;
// - `saveCompany` replaces the whole profile (fields left out are cleared),
//   and the store-keyed company mirrors are scoped twice.

export {
  isOnline,
  isValidStoreId,
  resolveStoreId,
  getValidStoreId,
  getActiveStoreId,
  getStoreIdOrDefault,
  getStoreIdDiagnostics,
  persistStoreId,
  requireStoreId,
  STORE_CHANGED_EVENT,
  getClientId,
  setClientId,
  isClientIdConfigured,
  getStoragePrefix,
  clearTenantData,
  ensureDeviceId,
  getDeviceId,
  hydrateDesktopIds,
} from '../data';
export type { StoreIdSource, StoreChangedDetail } from '../data';
export { useStoreStatus } from './useStoreStatus';

export { createPasswordHash, verifyPasswordHash, needsPasswordHashUpgrade } from './passwordHash';

export {
  USER_TEXTS,
  MIN_PASSWORD_LENGTH,
  readLocalUsers,
  writeLocalUsers,
  flushLocalUsersKv,
  hydrateLocalUsersFromDesktopKv,
  localUsersSettled,
  purgeLegacyAdminRecords,
  ensurePrincipalAccount,
  hasPrincipalAccount,
  createPrincipalAccount,
  listUsers,
  createUser,
  registerStoreOwner,
  updateUserRole,
  toggleUserActive,
  resetUserPassword,
  canManageUser,
} from './users';
export type { LocalUser, PublicLocalUser, StoreOwnerCredentials } from './users';

export { LOGIN_TEXTS, login } from './login';
export {
  getCurrentSession,
  setCurrentSession,
  logout,
  endSession,
  getCurrentUser,
  isAdmin,
  syncCurrentSessionWithRemote,
  SESSION_TTL_MS,
} from './session';
export type { Session, UserProfileView } from './session';
export { AuthProvider, useAuth } from './AuthProvider';

export {
  ROLE_ROUTES,
  ADMIN_ONLY_ROUTES,
  ALWAYS_ALLOWED_ROUTES,
  hasPermission,
  canCreate,
  canEdit,
  canDelete,
  canView,
  hasFullAccess,
  canManageUsers,
  canAccessRoute,
  getRoleRoutesAsync,
  loadStoreRouteOverrides,
  saveStoreRouteOverrides,
  onStoreAccessChange,
  isPublicRoute,
} from './permissions';
export type { Role, Action } from './permissions';
export { RouteGuard } from './RouteGuard';
export { hasDeletionCode, verifyDeletionCode, setDeletionCode, DELETION_CODE_TEXTS } from './deletionCode';
export { Guard } from './Guard';

export { DEFAULT_WARRANTY_TERMS, SETTINGS_TEXTS, getStoreSettings, updateStoreSettings } from './settings';
export { readPrefString, readPrefBool, readPrefNumber, hydratePref, setPref, markWizardDone, ensureWizardFlag } from './prefs';

export {
  COMPANY_TEXTS,
  COMPANY_OPTIONAL_FIELDS,
  getCompany,
  saveCompany,
  removeCompany,
  toCompanyCache,
  companyDisplayName,
  shownCompanyName,
  applyCompanyPreset,
} from './company';
export type { Company, CompanyCache, CompanyFields } from './company';
export { CompanyProvider, useCompany } from './CompanyProvider';

export { getUsuario, saveUsuario } from './usuario';
export { quemAge, quemAgePorEmail } from './acting';

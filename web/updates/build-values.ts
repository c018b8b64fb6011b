// The updater's build-time values. Vite compiles them in from config/app.json's
// "updater" block, the one the host's context reads too (see vite.config.ts);
// under Vitest, which skips that step, they read as a build without updates
// (tests that need a configured build mock this module).
interface UpdaterBuildValues {
  endpoints: string;
  pubkey: string;
  target: string;
  timeoutMs: number;
  platform: string;
  packagePublicKey: JsonWebKey | null;
}

declare const __KESTROVA_UPDATER__: UpdaterBuildValues | undefined;

const UNCONFIGURED: UpdaterBuildValues = {
  endpoints: '',
  pubkey: '',
  target: '',
  timeoutMs: 180000,
  platform: 'linux-x86_64',
  packagePublicKey: null,
};
const VALUES: UpdaterBuildValues = typeof __KESTROVA_UPDATER__ === 'undefined' ? UNCONFIGURED : __KESTROVA_UPDATER__;

/** Manifest addresses, separated by newlines, commas or semicolons. */
export const DESKTOP_UPDATE_ENDPOINTS: string = VALUES.endpoints;
/** The base64 minisign public-key file; the page only forwards it, the host verifies with its own. */
export const DESKTOP_UPDATE_PUBKEY: string = VALUES.pubkey;
export const DESKTOP_UPDATE_TARGET: string = VALUES.target;
export const DESKTOP_UPDATE_TIMEOUT_MS: number = VALUES.timeoutMs;
/** The manifest's platform entry for this system, the same key the host looks up. */
export const UPDATE_PLATFORM_KEY: string = VALUES.platform;
/** RSA public key (JWK) of whoever signs offline packages; its private half is never in the repository. */
export const UPDATE_PACKAGE_PUBLIC_KEY: JsonWebKey | null = VALUES.packagePublicKey;

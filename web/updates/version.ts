// The build's version constants. Vite compiles them in from the same values
// the embedded /version.json is written from (see vite.config.ts); under
// Vitest, which does not run that build step, they read as a development
// build of version 0.0.0.
interface BuildInfo {
  base: string;
  stamp: string;
  date: string;
  commit: string;
}

declare const __KESTROVA_BUILD__: BuildInfo | undefined;

const DEVELOPMENT_BUILD: BuildInfo = { base: '0.0.0', stamp: '00000000000000', date: '1970-01-01T00:00:00.000Z', commit: 'dev' };
const BUILD: BuildInfo = typeof __KESTROVA_BUILD__ === 'undefined' ? DEVELOPMENT_BUILD : __KESTROVA_BUILD__;

/** Three dot-separated numbers: the version the host reports as its own. */
export const APP_BASE_VERSION: string = BUILD.base;
/** The base version, a point and the build time in UTC as 14 digits. */
export const APP_VERSION: string = `${BUILD.base}.${BUILD.stamp}`;
/** Identifies the build: its source revision. */
export const APP_BUILD_ID: string = BUILD.commit;
/** ISO 8601 time of the build, UTC with milliseconds. */
export const APP_BUILD_DATE: string = BUILD.date;
/** Short source-revision hash. */
export const APP_BUILD_COMMIT: string = BUILD.commit;

// The desktop updater, page side: the build's version constants and update
// values, the update check (the page's own manifest read and the host's
// signed check), the update log, the pending-update record the close guard
// reads, the change log and the protected install. The provider and the
// start-up overlay are React pieces: import them by file
// (UpdateProvider.tsx, DesktopUpdateStartupOverlay.tsx); the offline package
// (offline-package.ts) is loaded lazily by the update page.
//
// Where it sits: the top business folder; it imports none of the others
// (the boot hands the install its close-time backup), and only the shell
// and pages import it.
//
// Relies on web/platform (host commands), web/data (flush and checkpoint),
// web/access/storage and web/ui's toasts. The host half is src/updater.
//
// Easy to get wrong:
// - under Vitest the build step does not run: the version constants read as
//   a development build (0.0.0) and updates as not configured; tests that
//   need a configured build mock build-values.ts / version.ts;
// - host and page keep separate version orders: the host's is semantic
//   (pre-release older), the page's compares dot pieces as numbers, against
//   `APP_BASE_VERSION` online and the full `APP_VERSION` offline;
// - only the host's check may raise the overlay (`desktopUpdateConfirmed`)
//   or record the pending update the close guard holds the window for; an
//   answer with `notInstallable` (package-managed, folder not writable…) is
//   no update, and a failed install marks the record so the close is free;
// - a failed host check (no network is normal for a shop) is retried after
//   growing pauses, not at the fixed start-up delays.
export { APP_VERSION, APP_BASE_VERSION, APP_BUILD_ID, APP_BUILD_DATE, APP_BUILD_COMMIT } from './version';
export {
  DESKTOP_UPDATE_ENDPOINTS,
  DESKTOP_UPDATE_PUBKEY,
  DESKTOP_UPDATE_TARGET,
  DESKTOP_UPDATE_TIMEOUT_MS,
  UPDATE_PLATFORM_KEY,
  UPDATE_PACKAGE_PUBLIC_KEY,
} from './build-values';
export { getDesktopUpdaterConfig, isDesktopUpdateConfigured, compareVersions } from './config';
export { checkLatestJson, runUpdateCheck, applyCheck } from './check';
export { fetchVersionManifest, fetchChangelog, unreadChangelogSections, pageManifestFromResult, manifestIdentity, countEntries } from './records';
export {
  getUpdateLog,
  appendUpdateLog,
  getDesktopUpdatePending,
  setDesktopUpdatePending,
  UPDATE_PENDING_KEY,
  LAST_SEEN_VERSION_KEY,
  LAST_SEEN_COMMIT_KEY,
  VERSION_CACHE_KEY,
  CHANGELOG_CACHE_KEY,
} from './store';
export { prepareDesktopUpdateInstall, installDesktopUpdate } from './install';
export type { CloseTimeBackup } from './install';
export { UPDATE_TEXTS } from './texts';
export type * from './types';

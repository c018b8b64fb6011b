// The update check: the page's own read of the release manifest, the host's
// signed check under a time limit, the check proper that combines them, and
// the rules that turn a check into the provider's state.
//
// Easy to get wrong:
// - the page's manifest read is unsigned; only the host's check says this
//   program can download, verify and install the update (`confirmed`), and
//   only that may raise the start-up overlay or record the pending update
//   the close guard holds the window for; the manifest read alone neither
//   records nor clears it;
// - a host answer with `notInstallable` is no update: no overlay, no pending
//   record, and the reason for the page;
// - a host call cut off by the time limit keeps running in the host; its late
//   answer is ignored;
// - the first check stores `APP_VERSION` as the version marker but reports
//   the marker as absent (the context shows stored values from the next check).
import { errorText, invoke } from '../platform';
import { compareVersions, getDesktopUpdaterConfig } from './config';
import { DESKTOP_UPDATE_TARGET, UPDATE_PLATFORM_KEY } from './build-values';
import { manifestIdentity, pageManifestFromResult } from './records';
import { LAST_SEEN_COMMIT_KEY, LAST_SEEN_VERSION_KEY, getDesktopUpdatePending, readMarker, setDesktopUpdatePending, writeMarker } from './store';
import { UPDATE_TEXTS } from './texts';
import { APP_BASE_VERSION, APP_BUILD_COMMIT, APP_VERSION } from './version';
import type { Changelog, DesktopUpdateInfo, PageManifest, UpdateLogType, VersionManifest } from './types';

const BACKGROUND_NATIVE_LIMIT_MS = 6000;
const FOREGROUND_NATIVE_LIMIT_MS = 12000;

interface Manifest {
  version?: unknown;
  notes?: unknown;
  pub_date?: unknown;
  url?: unknown;
  platforms?: Record<string, { url?: unknown } | undefined>;
}

const textOrNull = (v: unknown): string | null => (typeof v === 'string' ? v : null);

function installedVersion(): string {
  return APP_BASE_VERSION || APP_VERSION;
}

/** The manifest read by the page itself; null without an endpoint; never fails. */
export async function checkLatestJson(cause?: unknown): Promise<DesktopUpdateInfo | null> {
  const config = getDesktopUpdaterConfig();
  if (!config || config.endpoints.length === 0) return null;
  const target = String(DESKTOP_UPDATE_TARGET ?? '').trim();
  const causeText = cause === undefined || cause === null ? null : errorText(cause);
  try {
    const endpoint = config.endpoints[0];
    const address = `${endpoint}${endpoint.includes('?') ? '&' : '?'}ts=${Date.now()}`;
    const res = await fetch(address, { cache: 'no-store' });
    if (!res.ok) throw new Error(UPDATE_TEXTS.httpStatus(res.status));
    const json = (await res.json()) as Manifest;
    const version = String(json?.version ?? '').trim();
    if (!version) throw new Error(UPDATE_TEXTS.manifestWithoutVersion);
    const platforms = json.platforms && typeof json.platforms === 'object' ? json.platforms : {};
    const entry = platforms[target || UPDATE_PLATFORM_KEY] ?? platforms[UPDATE_PLATFORM_KEY] ?? Object.values(platforms)[0] ?? null;
    const current = installedVersion();
    const available = compareVersions(version, current) === 1;
    return {
      available,
      currentVersion: current,
      version: available ? version : null,
      body: textOrNull(json.notes),
      date: textOrNull(json.pub_date),
      target: target || UPDATE_PLATFORM_KEY,
      downloadUrl: textOrNull(entry?.url) ?? textOrNull(json.url),
      source: 'latest-json',
      error: causeText,
    };
  } catch (err) {
    return {
      available: false,
      currentVersion: APP_BASE_VERSION,
      version: null,
      body: null,
      date: null,
      target: UPDATE_PLATFORM_KEY,
      downloadUrl: null,
      source: 'latest-json',
      error: causeText ?? errorText(err),
    };
  }
}

/** The host's signed check; null when not configured; fails with the host's text. */
async function checkDesktopUpdateNative(): Promise<DesktopUpdateInfo | null> {
  const config = getDesktopUpdaterConfig();
  if (!config) return null;
  const info = await invoke<Omit<DesktopUpdateInfo, 'source'>>('desktop_check_update', { config });
  return { ...info, source: 'native' };
}

/** Races the call against a timer; the call itself is not cancelled. */
function withTimeLimit<T>(call: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(UPDATE_TEXTS.nativeTimedOut(ms))), ms);
    call.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (err) => {
        clearTimeout(timer);
        reject(err);
      },
    );
  });
}

interface CheckHooks {
  log: (type: UpdateLogType, message: string) => void;
  setError: (message: string | null) => void;
  /** The host confirmed, after the check returned, what the page's manifest offered. */
  onBackgroundConfirmed: (native: DesktopUpdateInfo) => void;
  /** The host answered, after the check returned, that it cannot install what the manifest offered. */
  onBackgroundNotInstallable?: (native: DesktopUpdateInfo) => void;
  /** The host check settled: answered (true), or failed or timed out (false). */
  onHostSettled?: (answered: boolean) => void;
}

/** The check proper: the result the provider applies, or null when not configured. */
export async function runUpdateCheck(hooks: CheckHooks): Promise<DesktopUpdateInfo | null> {
  if (!getDesktopUpdaterConfig()) return null;
  hooks.setError(null);
  const latest = await checkLatestJson();
  if (latest?.available) {
    const offered = latest.version ?? '';
    hooks.log('check', UPDATE_TEXTS.latestOffers(offered, latest.currentVersion ?? ''));
    withTimeLimit(checkDesktopUpdateNative(), BACKGROUND_NATIVE_LIMIT_MS).then(
      (native) => {
        hooks.onHostSettled?.(true);
        if (native?.available) {
          hooks.log('check', UPDATE_TEXTS.backgroundConfirmed(native.version ?? offered));
          hooks.onBackgroundConfirmed(native);
        } else {
          hooks.log('check', UPDATE_TEXTS.backgroundNotConfirmed(offered));
          if (native?.notInstallable) hooks.onBackgroundNotInstallable?.(native);
        }
      },
      (err) => {
        hooks.onHostSettled?.(false);
        const message = errorText(err);
        hooks.setError(message);
        hooks.log('error', UPDATE_TEXTS.backgroundFailed(message));
      },
    );
    return latest;
  }
  try {
    const native = await withTimeLimit(checkDesktopUpdateNative(), FOREGROUND_NATIVE_LIMIT_MS);
    hooks.onHostSettled?.(true);
    if (native?.available || native?.notInstallable) return native;
    hooks.log('check', UPDATE_TEXTS.latestNoUpdate(latest?.version ?? UPDATE_TEXTS.serverWithoutVersion, installedVersion()));
    return native;
  } catch (err) {
    hooks.onHostSettled?.(false);
    const message = errorText(err);
    hooks.setError(message);
    hooks.log('error', UPDATE_TEXTS.nativeCheckFailed(message));
    const fallback = await checkLatestJson(err);
    if (fallback?.available) hooks.log('check', UPDATE_TEXTS.latestFallbackOffers(fallback.version ?? ''));
    return fallback;
  }
}

interface AppliedCheck {
  desktopNativeUpdate: DesktopUpdateInfo | null;
  desktopUpdatePending: boolean;
  /** Null: keep the previous one. */
  manifest: PageManifest | VersionManifest | null;
  changelog: Changelog | null;
  lastSeenVersion: string | null;
  lastSeenCommit: string | null;
  updateAvailable: boolean;
  hasUpdate: boolean;
  logLine: string | null;
}

/** Records the pending update and the markers, and works out the state a check leaves. */
export function applyCheck(
  result: DesktopUpdateInfo | null,
  versionRecord: VersionManifest | null,
  changelog: Changelog | null,
  configured: boolean,
): AppliedCheck {
  const pending =
    result?.available && result.source === 'native'
      ? setDesktopUpdatePending(result)
      : result?.available
        ? getDesktopUpdatePending()
        : setDesktopUpdatePending(null);
  const candidate: PageManifest | VersionManifest | null = result && result.version ? pageManifestFromResult(result) : versionRecord;

  const lastSeenVersion = readMarker(LAST_SEEN_VERSION_KEY);
  const lastSeenCommit = readMarker(LAST_SEEN_COMMIT_KEY);
  if (lastSeenVersion === null) writeMarker(LAST_SEEN_VERSION_KEY, APP_VERSION);
  if (lastSeenCommit === null && APP_BUILD_COMMIT) writeMarker(LAST_SEEN_COMMIT_KEY, APP_BUILD_COMMIT);
  const referenceVersion = lastSeenVersion ?? APP_VERSION;
  const referenceIdentity = lastSeenCommit ?? APP_BUILD_COMMIT;

  const updateAvailable = configured && !!result?.available;
  const candidateIdentity = manifestIdentity(candidate);
  const changelogCommit = String(changelog?.commit ?? '').trim();
  const hasUpdate =
    (!!candidate?.version && compareVersions(candidate.version, referenceVersion) === 1) ||
    (!!candidateIdentity && !!referenceIdentity && candidateIdentity !== referenceIdentity) ||
    (!!changelogCommit && !!referenceIdentity && changelogCommit !== referenceIdentity);

  let logLine: string | null = null;
  if (configured) {
    if (result?.available) logLine = UPDATE_TEXTS.found(result.version || UPDATE_TEXTS.versionUnknown);
    else if (result?.notInstallable) logLine = UPDATE_TEXTS.notInstallable(result.notInstallable);
    else if (result?.error) logLine = UPDATE_TEXTS.notConfirmed(result.error);
    else logLine = UPDATE_TEXTS.checkedNoUpdate;
  } else if (hasUpdate) {
    logLine = UPDATE_TEXTS.changelogLoaded;
  }

  return {
    desktopNativeUpdate: result,
    desktopUpdatePending: pending !== null,
    manifest: candidate,
    changelog,
    lastSeenVersion,
    lastSeenCommit,
    updateAvailable,
    hasUpdate,
    logLine,
  };
}

// The update state of the whole page: checks at mount, after 5 s and 20 s,
// every 2 hours, when the window comes online and when the page becomes
// visible; the pending-update record; the markers; the protected install.
//
// A host check that fails (no network is the usual cause: a shop without
// internet is normal) drops the remaining start-up checks and is retried
// after growing pauses, 1 min doubling up to the 2-hour interval, until a
// host check answers again.
//
// After a failed install the shop may go on ("Continuar sem atualizar"): the
// overlay stays down until the next start or the next check the host
// confirms, and the pending record no longer holds the window's close.
//
// Easy to get wrong:
// - checks are not serialised and the last one applied wins; a background
//   confirmation from the host counts only for the check that started it;
// - after unmount no timer or listener may start a check;
// - a second install press while one runs does nothing (a ref, not state,
//   so two presses in one tick still make one call).
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { errorText } from '../platform';
import { showToast } from '../ui/toast';
import { getDesktopUpdaterConfig } from './config';
import { applyCheck, runUpdateCheck } from './check';
import { installDesktopUpdate, prepareDesktopUpdateInstall, type CloseTimeBackup } from './install';
import { fetchChangelog, fetchVersionManifest, manifestIdentity } from './records';
import {
  LAST_SEEN_COMMIT_KEY,
  LAST_SEEN_VERSION_KEY,
  appendUpdateLog,
  getDesktopUpdatePending,
  getUpdateLog,
  markDesktopUpdateInstallFailed,
  readMarker,
  setDesktopUpdatePending,
  writeMarker,
} from './store';
import { UPDATE_TEXTS } from './texts';
import type { Changelog, DesktopUpdateInfo, PageManifest, UpdateLogType, UpdatesContextValue } from './types';

const CHECK_DELAYS_MS = [5000, 20000] as const;
const CHECK_INTERVAL_MS = 7_200_000;
const FIRST_RETRY_MS = 60_000;

/** The pause before the retry after `failures` host checks failed in a row. */
const retryPauseMs = (failures: number): number => Math.min(FIRST_RETRY_MS * 2 ** Math.min(failures, 16), CHECK_INTERVAL_MS);

const UpdatesContext = createContext<UpdatesContextValue | null>(null);

export function useUpdates(): UpdatesContextValue {
  const value = useContext(UpdatesContext);
  if (!value) throw new Error(UPDATE_TEXTS.outsideProvider);
  return value;
}

/** The shell's menu mark: false where no provider is mounted (a layout rendered on its own). */
export function useHasUpdate(): boolean {
  return useContext(UpdatesContext)?.hasUpdate ?? false;
}

interface UpdateProviderProps {
  children?: ReactNode;
  /** The close-time backup, run before the install; its outcome is not looked at. */
  closeTimeBackup?: CloseTimeBackup;
}

export function UpdateProvider({ children, closeTimeBackup }: UpdateProviderProps) {
  const configured = useMemo(() => getDesktopUpdaterConfig() !== null, []);
  const [manifest, setManifest] = useState<PageManifest | null>(null);
  const [changelog, setChangelog] = useState<Changelog | null>(null);
  const [updateAvailable, setUpdateAvailable] = useState(false);
  const [hasUpdate, setHasUpdate] = useState(false);
  const [lastSeenVersion, setLastSeenVersion] = useState<string | null>(() => readMarker(LAST_SEEN_VERSION_KEY));
  const [lastSeenCommit, setLastSeenCommit] = useState<string | null>(() => readMarker(LAST_SEEN_COMMIT_KEY));
  const [nativeUpdate, setNativeUpdate] = useState<DesktopUpdateInfo | null>(null);
  const [confirmedVersion, setConfirmedVersion] = useState<string | null>(null);
  const [updateError, setUpdateError] = useState<string | null>(null);
  const [installing, setInstalling] = useState(false);
  const [installFailed, setInstallFailed] = useState(false);
  const [deferred, setDeferred] = useState(false);
  const [pending, setPending] = useState(() => getDesktopUpdatePending() !== null);
  const [logs, setLogs] = useState(getUpdateLog);

  const mounted = useRef(true);
  const checkSeq = useRef(0);
  const installRunning = useRef(false);
  // Checks whose results are not applied yet, and a host answer (confirmed
  // or not installable) that arrived before its check was applied.
  const applying = useRef(new Set<number>());
  const hostEarly = useRef<{ seq: number; native: DesktopUpdateInfo } | null>(null);
  const startupTimers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const retryTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const failedInRow = useRef(0);
  const checkRef = useRef<() => void>(() => undefined);
  const state = useRef({ manifest, changelog, updateAvailable, installFailed });
  state.current = { manifest, changelog, updateAvailable, installFailed };
  const backupRef = useRef(closeTimeBackup);
  backupRef.current = closeTimeBackup;

  const log = useCallback((type: UpdateLogType, message: string) => {
    appendUpdateLog(type, message);
    if (mounted.current) setLogs(getUpdateLog());
  }, []);

  const setError = useCallback((message: string | null) => {
    if (mounted.current) setUpdateError(message);
  }, []);

  // A host confirmation starts the mandatory update afresh: a failed install
  // and "Continuar sem atualizar" last only until then.
  const confirmedByHost = useCallback((native: DesktopUpdateInfo) => {
    setConfirmedVersion(native.version);
    setInstallFailed(false);
    setDeferred(false);
  }, []);

  const apply = useCallback(
    (result: DesktopUpdateInfo | null, versionRecord: Parameters<typeof applyCheck>[1], changes: Changelog | null) => {
      const applied = applyCheck(result, versionRecord, changes, configured);
      const shown = applied.desktopNativeUpdate;
      setNativeUpdate(shown);
      if (shown?.available && shown.source === 'native') confirmedByHost(shown);
      else
        setConfirmedVersion((prev) =>
          // The page's own read again offers what the host already confirmed.
          shown?.available && prev !== null && prev === shown.version ? prev : null,
        );
      setPending(applied.desktopUpdatePending);
      if (applied.manifest) setManifest(applied.manifest as PageManifest);
      if (applied.changelog) setChangelog(applied.changelog);
      setLastSeenVersion(applied.lastSeenVersion);
      setLastSeenCommit(applied.lastSeenCommit);
      setUpdateAvailable(applied.updateAvailable);
      setHasUpdate(applied.hasUpdate);
      if (applied.logLine) log('check', applied.logLine);
    },
    [configured, confirmedByHost, log],
  );

  const hostSettled = useCallback((answered: boolean) => {
    if (!mounted.current) return;
    if (answered) {
      failedInRow.current = 0;
      if (retryTimer.current !== null) clearTimeout(retryTimer.current);
      retryTimer.current = null;
      return;
    }
    if (retryTimer.current !== null) return;
    startupTimers.current.forEach(clearTimeout);
    startupTimers.current = [];
    retryTimer.current = setTimeout(() => {
      retryTimer.current = null;
      checkRef.current();
    }, retryPauseMs(failedInRow.current++));
  }, []);

  const checkNow = useCallback(() => {
    if (!mounted.current) return;
    const seq = ++checkSeq.current;
    applying.current.add(seq);
    // A later check owns the state now.
    const stillMine = () => mounted.current && checkSeq.current === seq;
    const run = async () => {
      const [result, versionRecord, changes] = await Promise.all([
        runUpdateCheck({
          log,
          setError,
          onHostSettled: hostSettled,
          onBackgroundConfirmed: (native) => {
            if (!stillMine()) return;
            hostEarly.current = { seq, native };
            if (applying.current.has(seq)) return;
            setNativeUpdate(native);
            confirmedByHost(native);
            setPending(setDesktopUpdatePending(native) !== null);
          },
          onBackgroundNotInstallable: (native) => {
            if (!stillMine()) return;
            hostEarly.current = { seq, native };
            if (!applying.current.has(seq)) apply(native, null, null);
          },
        }).catch(() => null),
        fetchVersionManifest(),
        fetchChangelog(),
      ]);
      applying.current.delete(seq);
      if (!mounted.current) return;
      const early = hostEarly.current?.seq === seq ? hostEarly.current.native : null;
      apply(result?.available && early ? early : result, versionRecord, changes);
    };
    void run().catch(() => undefined);
  }, [apply, confirmedByHost, hostSettled, log, setError]);
  checkRef.current = checkNow;

  useEffect(() => {
    mounted.current = true;
    checkNow();
    startupTimers.current = CHECK_DELAYS_MS.map((ms) => setTimeout(checkNow, ms));
    const interval = setInterval(checkNow, CHECK_INTERVAL_MS);
    const onOnline = () => checkNow();
    const onVisible = () => {
      if (document.visibilityState === 'visible') checkNow();
    };
    window.addEventListener('online', onOnline);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      mounted.current = false;
      startupTimers.current.forEach(clearTimeout);
      startupTimers.current = [];
      if (retryTimer.current !== null) clearTimeout(retryTimer.current);
      retryTimer.current = null;
      clearInterval(interval);
      window.removeEventListener('online', onOnline);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [checkNow]);

  const markAsRead = useCallback(() => {
    const { manifest: m, changelog: c } = state.current;
    if (m?.version) {
      writeMarker(LAST_SEEN_VERSION_KEY, m.version);
      setLastSeenVersion(m.version);
    }
    const identity = manifestIdentity(m) || String(c?.commit ?? '').trim();
    if (identity) {
      writeMarker(LAST_SEEN_COMMIT_KEY, identity);
      setLastSeenCommit(identity);
    }
    setHasUpdate(false);
    showToast(UPDATE_TEXTS.markedReadToast, 'success', 3500);
    log('mark_read', UPDATE_TEXTS.markedReadLog);
  }, [log]);

  const installDesktopUpdateNow = useCallback(() => {
    if (!configured || !state.current.updateAvailable) {
      showToast(configured ? UPDATE_TEXTS.noOnlineUpdate : UPDATE_TEXTS.notConfigured, 'info', 5500);
      return;
    }
    if (installRunning.current) return;
    installRunning.current = true;
    setInstalling(true);
    setUpdateError(null);
    log('apply', UPDATE_TEXTS.installStartedLog);
    showToast(UPDATE_TEXTS.preparingInstall, 'info', 10000);
    const run = async () => {
      try {
        await prepareDesktopUpdateInstall(backupRef.current);
        await installDesktopUpdate();
        setDesktopUpdatePending(null);
        if (mounted.current) setPending(false);
      } catch (err) {
        const message = errorText(err) || UPDATE_TEXTS.installFailedFallback;
        markDesktopUpdateInstallFailed();
        if (mounted.current) {
          setUpdateError(message);
          setInstallFailed(true);
        }
        log('error', UPDATE_TEXTS.installFailedLog(message));
        showToast(UPDATE_TEXTS.installFailedToast(message), 'error', 10000);
      } finally {
        installRunning.current = false;
        if (mounted.current) setInstalling(false);
      }
    };
    void run();
  }, [configured, log]);

  const continueWithoutUpdate = useCallback(() => {
    if (!state.current.installFailed) return;
    setDeferred(true);
    log('apply', UPDATE_TEXTS.continuedWithoutLog);
  }, [log]);

  const value = useMemo<UpdatesContextValue>(
    () => ({
      manifest,
      changelog,
      updateAvailable,
      hasUpdate,
      lastSeenVersion,
      lastSeenCommit,
      desktopAutoUpdateConfigured: configured,
      desktopNativeUpdate: nativeUpdate,
      desktopUpdateConfirmed: !!nativeUpdate?.available && confirmedVersion !== null && confirmedVersion === nativeUpdate.version,
      desktopUpdateError: updateError,
      desktopInstallInProgress: installing,
      desktopUpdatePending: pending,
      desktopUpdateNotInstallable: nativeUpdate?.notInstallable ?? null,
      desktopInstallFailed: installFailed,
      desktopUpdateDeferred: deferred,
      logs,
      checkNow,
      markAsRead,
      installDesktopUpdateNow,
      continueWithoutUpdate,
    }),
    [
      manifest,
      changelog,
      updateAvailable,
      hasUpdate,
      lastSeenVersion,
      lastSeenCommit,
      configured,
      nativeUpdate,
      confirmedVersion,
      updateError,
      installing,
      pending,
      installFailed,
      deferred,
      logs,
      checkNow,
      markAsRead,
      installDesktopUpdateNow,
      continueWithoutUpdate,
    ],
  );

  return <UpdatesContext.Provider value={value}>{children}</UpdatesContext.Provider>;
}

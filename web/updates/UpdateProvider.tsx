// The update state of the whole page: checks at mount, after 5 s and 20 s,
// every 2 hours, when the window comes online and when the page becomes
// visible; the pending-update record; the markers; the protected install.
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
  readMarker,
  setDesktopUpdatePending,
  writeMarker,
} from './store';
import { UPDATE_TEXTS } from './texts';
import type { Changelog, DesktopUpdateInfo, PageManifest, UpdateLogType, UpdatesContextValue } from './types';

export const CHECK_DELAYS_MS = [5000, 20000] as const;
export const CHECK_INTERVAL_MS = 7_200_000;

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

export interface UpdateProviderProps {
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
  const [pending, setPending] = useState(() => getDesktopUpdatePending() !== null);
  const [logs, setLogs] = useState(getUpdateLog);

  const mounted = useRef(true);
  const checkSeq = useRef(0);
  const installRunning = useRef(false);
  // Checks whose results are not applied yet, and a host confirmation that
  // arrived before its check was applied.
  const applying = useRef(new Set<number>());
  const confirmedEarly = useRef<{ seq: number; native: DesktopUpdateInfo } | null>(null);
  const state = useRef({ manifest, changelog, updateAvailable });
  state.current = { manifest, changelog, updateAvailable };
  const backupRef = useRef(closeTimeBackup);
  backupRef.current = closeTimeBackup;

  const log = useCallback((type: UpdateLogType, message: string) => {
    appendUpdateLog(type, message);
    if (mounted.current) setLogs(getUpdateLog());
  }, []);

  const setError = useCallback((message: string | null) => {
    if (mounted.current) setUpdateError(message);
  }, []);

  const checkNow = useCallback(() => {
    if (!mounted.current) return;
    const seq = ++checkSeq.current;
    applying.current.add(seq);
    const run = async () => {
      const [result, versionRecord, changes] = await Promise.all([
        runUpdateCheck({
          log,
          setError,
          onBackgroundConfirmed: (native) => {
            // A later check owns the state now.
            if (!mounted.current || checkSeq.current !== seq) return;
            confirmedEarly.current = { seq, native };
            if (!applying.current.has(seq)) {
              setNativeUpdate(native);
              setConfirmedVersion(native.version);
            }
          },
        }).catch(() => null),
        fetchVersionManifest(),
        fetchChangelog(),
      ]);
      applying.current.delete(seq);
      if (!mounted.current) return;
      const applied = applyCheck(result, versionRecord, changes, configured);
      const early = confirmedEarly.current?.seq === seq ? confirmedEarly.current.native : null;
      const shown = applied.desktopNativeUpdate?.available && early ? early : applied.desktopNativeUpdate;
      setNativeUpdate(shown);
      setConfirmedVersion((prev) => {
        if (!shown?.available) return null;
        if (shown.source === 'native') return shown.version;
        // The page's own read again offers what the host already confirmed.
        return prev !== null && prev === shown.version ? prev : null;
      });
      setPending(applied.desktopUpdatePending);
      if (applied.manifest) setManifest(applied.manifest as PageManifest);
      if (applied.changelog) setChangelog(applied.changelog);
      setLastSeenVersion(applied.lastSeenVersion);
      setLastSeenCommit(applied.lastSeenCommit);
      setUpdateAvailable(applied.updateAvailable);
      setHasUpdate(applied.hasUpdate);
      if (applied.logLine) log('check', applied.logLine);
    };
    void run().catch(() => undefined);
  }, [configured, log, setError]);

  useEffect(() => {
    mounted.current = true;
    checkNow();
    const timers = CHECK_DELAYS_MS.map((ms) => setTimeout(checkNow, ms));
    const interval = setInterval(checkNow, CHECK_INTERVAL_MS);
    const onOnline = () => checkNow();
    const onVisible = () => {
      if (document.visibilityState === 'visible') checkNow();
    };
    window.addEventListener('online', onOnline);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      mounted.current = false;
      timers.forEach(clearTimeout);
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
        if (mounted.current) setUpdateError(message);
        log('error', UPDATE_TEXTS.installFailedLog(message));
        showToast(UPDATE_TEXTS.installFailedToast(message), 'error', 10000);
      } finally {
        installRunning.current = false;
        if (mounted.current) setInstalling(false);
      }
    };
    void run();
  }, [configured, log]);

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
      desktopUpdateConfirmed:
        !!nativeUpdate?.available && confirmedVersion !== null && confirmedVersion === nativeUpdate.version,
      desktopUpdateError: updateError,
      desktopInstallInProgress: installing,
      desktopUpdatePending: pending,
      logs,
      checkNow,
      markAsRead,
      installDesktopUpdateNow,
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
      logs,
      checkNow,
      markAsRead,
      installDesktopUpdateNow,
    ],
  );

  return <UpdatesContext.Provider value={value}>{children}</UpdatesContext.Provider>;
}

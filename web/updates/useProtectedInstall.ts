// The protected install behind the update button: the close-time backup,
// then the host's install. The provider keeps the update state and hears
// the outcome through `onFailed` and `onInstalled`.
//
// Easy to get wrong: a second press while one install runs does nothing (a
// ref, not state, so two presses in one tick still make one call), and
// after unmount nothing may set state.
import { useCallback, useRef, useState, type RefObject } from 'react';
import { errorText } from '../platform';
import { showToast } from '../ui/toast';
import { installDesktopUpdate, prepareDesktopUpdateInstall, type CloseTimeBackup } from './install';
import { markDesktopUpdateInstallFailed, setDesktopUpdatePending } from './store';
import { UPDATE_TEXTS } from './texts';
import type { UpdateLogType } from './types';

interface ProtectedInstallOptions {
  configured: boolean;
  /** Read at the press: whether the last check offered an update. */
  offered: () => boolean;
  /** Read at the press: the close-time backup to run first. */
  backup: () => CloseTimeBackup | undefined;
  mounted: RefObject<boolean>;
  log: (type: UpdateLogType, message: string) => void;
  onStarted: () => void;
  onInstalled: () => void;
  onFailed: (message: string) => void;
}

export function useProtectedInstall(options: ProtectedInstallOptions): { installing: boolean; install: () => void } {
  const { configured, offered, backup, mounted, log, onStarted, onInstalled, onFailed } = options;
  const [installing, setInstalling] = useState(false);
  const running = useRef(false);

  const install = useCallback(() => {
    if (!configured || !offered()) {
      showToast(configured ? UPDATE_TEXTS.noOnlineUpdate : UPDATE_TEXTS.notConfigured, 'info', 5500);
      return;
    }
    if (running.current) return;
    running.current = true;
    setInstalling(true);
    onStarted();
    log('apply', UPDATE_TEXTS.installStartedLog);
    showToast(UPDATE_TEXTS.preparingInstall, 'info', 10000);
    const run = async () => {
      try {
        await prepareDesktopUpdateInstall(backup());
        await installDesktopUpdate();
        setDesktopUpdatePending(null);
        if (mounted.current) onInstalled();
      } catch (err) {
        const message = errorText(err) || UPDATE_TEXTS.installFailedFallback;
        markDesktopUpdateInstallFailed();
        if (mounted.current) onFailed(message);
        log('error', UPDATE_TEXTS.installFailedLog(message));
        showToast(UPDATE_TEXTS.installFailedToast(message), 'error', 10000);
      } finally {
        running.current = false;
        if (mounted.current) setInstalling(false);
      }
    };
    void run();
  }, [backup, configured, log, mounted, offered, onFailed, onInstalled, onStarted]);

  return { installing, install };
}

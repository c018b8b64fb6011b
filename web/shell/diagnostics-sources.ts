// Hands diagnostics what it reads from folders above it: the build's version
// constants and the update state, the low-end switch, the print settings and
// the native save dialog of the backup helpers. The data store connects its
// part itself.
import { trySaveBlobWithDialog } from '../backup';
import { connectDiagnosticSources } from '../diagnostics/sources';
import { getPrintProfile, getThermalPrintSettings } from '../printing';
import {
  APP_BASE_VERSION,
  APP_BUILD_COMMIT,
  APP_BUILD_DATE,
  APP_BUILD_ID,
  APP_VERSION,
  UPDATE_PLATFORM_KEY,
  getDesktopUpdatePending,
  getDesktopUpdaterConfig,
  getUpdateLog,
  isDesktopUpdateConfigured,
} from '../updates';
import { isLowEndMode } from '../ui/theme';

export function connectShellDiagnosticSources(): void {
  connectDiagnosticSources({
    versions: { APP_VERSION, APP_BASE_VERSION, APP_BUILD_ID, APP_BUILD_DATE, APP_BUILD_COMMIT },
    isDesktopUpdateConfigured: () => isDesktopUpdateConfigured(),
    getDesktopUpdaterConfig: () => getDesktopUpdaterConfig(),
    getDesktopUpdatePending: () => {
      const pending = getDesktopUpdatePending();
      return pending
        ? {
            version: pending.version ?? undefined,
            url: pending.downloadUrl ?? undefined,
            date: pending.date,
            savedAt: pending.savedAt,
          }
        : null;
    },
    getUpdateLog: () => getUpdateLog(),
    defaultUpdateTarget: UPDATE_PLATFORM_KEY,
    isLowEndMode,
    getThermalPrintSettings: () => getThermalPrintSettings(),
    getPrintProfile: () => getPrintProfile(),
    saveFileWithDialog: (bytes, options) => trySaveBlobWithDialog(bytes, options),
  });
}

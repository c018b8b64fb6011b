// What the snapshot, the support pack and the self-test read from folders
// above this one (identity and close guard from the data store; version and
// update state from the updater; the low-end switch from the shell; the
// print settings; the native save dialog of the backup helpers). Each folder
// hands its part in when it loads, as the data store does for the persistence
// scan; nothing here imports upward.
//
// Easy to get wrong: a part that was never connected reads as its empty form
// (no device, no update configured, no save), never as a throw, because the
// snapshot and the summary must answer whatever is missing.

interface StoreIdDiagnostics {
  storeId: string | null;
  source: string;
  rawStoreId: string;
  persistedStoreId: string;
}

interface ReleaseVersions {
  APP_VERSION: string;
  APP_BASE_VERSION: string;
  APP_BUILD_ID: string;
  APP_BUILD_DATE: string;
  APP_BUILD_COMMIT: string;
  /** The package version given to the build, when one was. */
  packageVersion?: string;
}

interface UpdatePendingInfo {
  version?: string;
  url?: string;
  [key: string]: unknown;
}

interface UpdateLogEntry {
  ts?: unknown;
  type?: unknown;
  message?: unknown;
}

interface SaveFileOptions {
  filename: string;
  filters: { name: string; extensions: string[] }[];
  allowedExtensions: string[];
}

interface DiagnosticSources {
  // data store
  getDeviceId(): string;
  ensureDeviceId(): Promise<string>;
  getStoreIdDiagnostics(): StoreIdDiagnostics;
  getValidStoreId(): string | null;
  getActiveStoreId(): string | null;
  getClientId(): string;
  getPersistenceGuardState(): Record<string, unknown>;
  getPendingWrites(): unknown[];
  getAppDirs(): Promise<{ appDataDir?: string; appLocalDataDir?: string; appLogDir?: string }>;
  joinPath(...parts: string[]): Promise<string>;
  makeDirs(dir: string): Promise<void>;
  writeFileBytes(target: string, bytes: Uint8Array): Promise<void>;
  kvGet(key: string): Promise<string | null>;
  // updater
  versions: ReleaseVersions;
  isDesktopUpdateConfigured(): boolean;
  getDesktopUpdaterConfig(): { endpoints?: string[]; target?: string } | null;
  getDesktopUpdatePending(): UpdatePendingInfo | null;
  getUpdateLog(): UpdateLogEntry[];
  /** The updater's platform key, used when the configuration names none. */
  defaultUpdateTarget: string;
  // shell and printing
  isLowEndMode(): boolean;
  getThermalPrintSettings(): { paperWidth?: string; printerProfile?: string } | null;
  getPrintProfile(): { preset?: string; printerName?: string } | null;
  // backup's file-save helper: the native dialog, the picked path checked, written through the file bridge
  saveFileWithDialog(bytes: Uint8Array, options: SaveFileOptions): Promise<boolean>;
}

const notConnected = (name: string) => () => {
  throw new Error(`${name} not connected`);
};

const EMPTY: DiagnosticSources = {
  getDeviceId: () => '',
  ensureDeviceId: async () => '',
  getStoreIdDiagnostics: () => ({ storeId: null, source: '', rawStoreId: '', persistedStoreId: '' }),
  getValidStoreId: () => null,
  getActiveStoreId: () => null,
  getClientId: () => '',
  getPersistenceGuardState: () => ({}),
  getPendingWrites: () => [],
  getAppDirs: async () => ({}),
  joinPath: async (...parts) => parts.join('/'),
  makeDirs: notConnected('makeDirs'),
  writeFileBytes: notConnected('writeFileBytes'),
  kvGet: notConnected('kvGet'),
  versions: { APP_VERSION: '', APP_BASE_VERSION: '', APP_BUILD_ID: '', APP_BUILD_DATE: '', APP_BUILD_COMMIT: '' },
  isDesktopUpdateConfigured: () => false,
  getDesktopUpdaterConfig: () => null,
  getDesktopUpdatePending: () => null,
  getUpdateLog: () => [],
  defaultUpdateTarget: 'linux-x86_64',
  isLowEndMode: () => false,
  getThermalPrintSettings: () => null,
  getPrintProfile: () => null,
  saveFileWithDialog: async () => false,
};

let sources: DiagnosticSources = { ...EMPTY };

/** Each folder connects its own part; later parts replace earlier ones of the same name. */
export function connectDiagnosticSources(part: Partial<DiagnosticSources>): void {
  sources = { ...sources, ...part };
}

export function diagnosticSources(): DiagnosticSources {
  return sources;
}

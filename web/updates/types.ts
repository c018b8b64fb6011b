// Records of the updater's page side. `DesktopUpdaterConfig` and the host's
// answer `DesktopUpdateInfo` are the host commands' own shapes
// (src/updater); the page adds where a result came from.

export interface DesktopUpdaterConfig {
  endpoints: string[];
  pubkey: string;
  /** Left out when empty, so the host sees no key at all. */
  target?: string;
  timeoutMs: number;
}

/**
 * Why the host will not install an update it found (the host decides on the
 * program's place; the page decides on the code and shows the reason).
 */
type NotInstallableCode = 'package-managed' | 'folder-not-writable' | 'other-file-system' | 'not-enough-space' | 'too-large';

export interface NotInstallableUpdate {
  code: NotInstallableCode;
  /** The offered version; null when no server was asked (package-managed). */
  version: string | null;
  reason: string;
}

export interface DesktopUpdateInfo {
  available: boolean;
  currentVersion: string | null;
  version: string | null;
  body: string | null;
  date: string | null;
  target: string | null;
  downloadUrl: string | null;
  /** "native": the host's check answered; "latest-json": the page read the manifest itself. */
  source: 'native' | 'latest-json';
  /** Only on "latest-json" results: the failure that led to this result, or null. */
  error?: string | null;
  /** Only on host answers with `available` false: an update exists but cannot be installed here. */
  notInstallable?: NotInstallableUpdate | null;
}

/** The embedded /version.json. */
export interface VersionManifest {
  name?: string;
  version: string;
  build?: string;
  buildBase?: string;
  buildId?: string;
  generatedAt?: string;
  p10n?: boolean;
  commit?: string;
}

export interface ChangelogEntry {
  hash: string;
  date: string;
  type: string;
  text: string;
}

/** The embedded /changelog.json. */
export interface Changelog {
  version?: string;
  build?: string;
  commit: string;
  limit?: number;
  generated_at?: string;
  sections: Record<string, ChangelogEntry[]>;
}

/** What the page shows as the current manifest: the version record, or one made from an update result. */
export interface PageManifest {
  version?: string;
  date?: string;
  title?: string;
  items?: string[];
  commit?: string;
  build?: string;
}

export type UpdateLogType = 'check' | 'error' | 'mark_read' | 'apply';

export interface UpdateLogEntry {
  ts: string;
  type: UpdateLogType;
  message: string;
}

export interface DesktopUpdatePending {
  pending: true;
  version: string | null;
  date: string | null;
  downloadUrl: string | null;
  savedAt: string;
  /**
   * An install of this update failed: the record stays (a later confirmed
   * check writes a fresh one) but no longer holds the window's close.
   */
  installFailed?: true;
}

export interface UpdatesContextValue {
  manifest: PageManifest | null;
  changelog: Changelog | null;
  updateAvailable: boolean;
  hasUpdate: boolean;
  lastSeenVersion: string | null;
  lastSeenCommit: string | null;
  desktopAutoUpdateConfigured: boolean;
  desktopNativeUpdate: DesktopUpdateInfo | null;
  /**
   * The host's own check has confirmed the offered version (it can download
   * and verify it here). Only then may the start-up overlay hold the window.
   */
  desktopUpdateConfirmed: boolean;
  desktopUpdateError: string | null;
  desktopInstallInProgress: boolean;
  desktopUpdatePending: boolean;
  /** The host found an update it cannot install here, and why. */
  desktopUpdateNotInstallable: NotInstallableUpdate | null;
  /** An install failed since the last confirmed check: the shop may go on without it. */
  desktopInstallFailed: boolean;
  /** "Continuar sem atualizar" was chosen: no overlay until the next start or the next confirmed check. */
  desktopUpdateDeferred: boolean;
  logs: UpdateLogEntry[];
  checkNow: () => void;
  markAsRead: () => void;
  installDesktopUpdateNow: () => void;
  continueWithoutUpdate: () => void;
}

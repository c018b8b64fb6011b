// Durable record of what went wrong on the page: uncaught errors and
// rejections, and a trail of small events, kept in the shared `kv` table so a
// support pack made days later still shows them.
//
// Easy to get wrong:
// - every capture reads, awaits, then writes its list: overlapping captures
//   run through one queue per stored list, or the later write drops the other;
// - a `kv` read that fails is not an empty list: writing then would wipe the
//   stored history, so nothing is written and nothing migrated;
// - the lists sit in plain `kv`: bearer tokens, PEM blocks and password hashes
//   are replaced before storing (the older list was encrypted at rest).
import { REDACTED, SECRET_TEXT_PATTERN, getDiagKvPort } from './logger';
import type { DiagLogKvPort } from './logger';
import { storage } from '../platform/storage';

export const CAPTURED_ERRORS_KEY = 'kestrova:desktop-errors-v2';
export const BREADCRUMBS_KEY = 'kestrova:desktop-breadcrumbs-v1';
export const LEGACY_CAPTURED_ERRORS_KEY = 'kestrova:captured-errors';
const MAX_CAPTURED_ERRORS = 60;
const MAX_BREADCRUMBS = 250;
const BREADCRUMB_MESSAGE_LIMIT = 500;
const BREADCRUMB_STACK_LIMIT = 1500;
const BREADCRUMB_META_ENTRIES = 8;

const ERROR_CAPTURE_TEXTS = {
  unknownError: 'Erro desconhecido',
  sessionStart: 'Sessão Desktop iniciada',
  online: 'Conexão restaurada',
  offline: 'App ficou offline',
  visibility: (state: string) => `visibility=${state}`,
  beforeUnload: 'Janela/Desktop prestes a fechar',
} as const;

/** The stored form of a password hash: `pbkdf2:sha256:<iterations>:<salt>:<hash>`. */
const PASSWORD_HASH_PATTERN = /pbkdf2:sha256:\d+:[0-9a-f]{32}:[0-9a-f]{64}/gi;

type CaptureSource = 'window.error' | 'unhandledrejection';

export interface CapturedError {
  at: string;
  source: CaptureSource | string;
  message: string;
  stack?: string;
  route: string;
  href: string;
  online: boolean;
  visibility: string;
  storeId: string | null;
  sessionId: string;
}

export interface Breadcrumb {
  at: string;
  source: string;
  message: string;
  level: string;
  route: string;
  href: string;
  sessionId: string;
  meta?: Record<string, unknown>;
}

const captureSessionId = `${Date.now()}-${Math.random().toString(36).slice(2, 8).padEnd(6, '0')}`;

/** Replaces secrets in a captured text without cutting it. */
export function maskCapturedText(text: string): string {
  return text.replace(SECRET_TEXT_PATTERN, REDACTED).replace(PASSWORD_HASH_PATTERN, REDACTED);
}

function maskValue(value: unknown): unknown {
  return typeof value === 'string' ? maskCapturedText(value) : value;
}

function currentRoute(): string {
  try {
    const loc = window.location;
    return `${loc.pathname}${loc.search}${loc.hash}`;
  } catch {
    return '';
  }
}

function currentHref(): string {
  try {
    return window.location.href;
  } catch {
    return '';
  }
}

function readLocal(key: string): string | null {
  try {
    const value = storage()?.getItem(key);
    return value ? value : null;
  } catch {
    return null;
  }
}

function currentStoreId(): string | null {
  return readLocal('kestrova:storeId') ?? readLocal('active_store_id');
}

function isOnlineNow(): boolean {
  try {
    return navigator.onLine !== false;
  } catch {
    return true;
  }
}

function visibilityNow(): string {
  try {
    return document.visibilityState;
  } catch {
    return 'visible';
  }
}

// ---------------------------------------------------------------------------
// Stored lists

let portOverride: DiagLogKvPort | null = null;

/** Tests hand in their own store; the page uses the one the data store connected. */
export function setErrorCaptureKvPort(port: DiagLogKvPort | null): void {
  portOverride = port;
}

function port(): DiagLogKvPort | null {
  return portOverride ?? getDiagKvPort();
}

const queues = new Map<string, Promise<unknown>>();

function serially<T>(key: string, work: () => Promise<T>): Promise<T> {
  const previous = queues.get(key) ?? Promise.resolve();
  const next = previous.catch(() => undefined).then(work);
  queues.set(key, next);
  const forget = () => {
    if (queues.get(key) === next) queues.delete(key);
  };
  next.then(forget, forget);
  return next;
}

interface LoadedList<T> {
  list: T[];
  /** The store did not answer: the list is unknown, so nothing may be written over it. */
  readFailed: boolean;
}

function isLegacyEntry(item: unknown): boolean {
  if (!item || typeof item !== 'object') return false;
  const entry = item as Record<string, unknown>;
  return typeof entry.at === 'string' && typeof entry.source === 'string' && typeof entry.message === 'string';
}

function maskCapturedError(entry: CapturedError): CapturedError {
  const out = { ...entry, message: maskCapturedText(entry.message) };
  if (typeof entry.stack === 'string') out.stack = maskCapturedText(entry.stack);
  return out;
}

async function loadErrorList(kv: DiagLogKvPort): Promise<LoadedList<CapturedError>> {
  let raw: string | null;
  try {
    raw = await kv.get(CAPTURED_ERRORS_KEY);
  } catch {
    return { list: [], readFailed: true };
  }
  if (raw) {
    try {
      const parsed: unknown = JSON.parse(raw);
      return { list: Array.isArray(parsed) ? (parsed as CapturedError[]) : [], readFailed: false };
    } catch {
      // unparsable: the older list is consulted, as for an absent value
    }
  }
  let legacy: string | null;
  try {
    legacy = await kv.get(LEGACY_CAPTURED_ERRORS_KEY);
  } catch {
    return { list: [], readFailed: true };
  }
  if (!legacy) return { list: [], readFailed: false };
  let parsed: unknown;
  try {
    parsed = JSON.parse(legacy);
  } catch {
    return { list: [], readFailed: false };
  }
  if (!Array.isArray(parsed) || !parsed.every(isLegacyEntry)) return { list: [], readFailed: false };
  const migrated = (parsed as CapturedError[]).slice(0, MAX_CAPTURED_ERRORS).map(maskCapturedError);
  try {
    await kv.set(CAPTURED_ERRORS_KEY, JSON.stringify(migrated));
  } catch {
    // the migration is tried again on the next load
  }
  return { list: migrated, readFailed: false };
}

async function loadBreadcrumbList(kv: DiagLogKvPort): Promise<LoadedList<Breadcrumb>> {
  let raw: string | null;
  try {
    raw = await kv.get(BREADCRUMBS_KEY);
  } catch {
    return { list: [], readFailed: true };
  }
  if (!raw) return { list: [], readFailed: false };
  try {
    const parsed: unknown = JSON.parse(raw);
    return { list: Array.isArray(parsed) ? (parsed as Breadcrumb[]) : [], readFailed: false };
  } catch {
    return { list: [], readFailed: false };
  }
}

/** The captured errors, newest first; empty when the store does not answer. */
export async function getCapturedErrors(): Promise<CapturedError[]> {
  const kv = port();
  if (!kv) return [];
  try {
    return (await serially(CAPTURED_ERRORS_KEY, () => loadErrorList(kv))).list;
  } catch {
    return [];
  }
}

async function getBreadcrumbs(): Promise<Breadcrumb[]> {
  const kv = port();
  if (!kv) return [];
  try {
    return (await serially(BREADCRUMBS_KEY, () => loadBreadcrumbList(kv))).list;
  } catch {
    return [];
  }
}

export async function getErrorCaptureCounts(): Promise<{ errors: number; breadcrumbs: number }> {
  const [errors, breadcrumbs] = await Promise.all([getCapturedErrors(), getBreadcrumbs()]);
  return { errors: errors.length, breadcrumbs: breadcrumbs.length };
}

// ---------------------------------------------------------------------------
// Capture

function field(value: unknown, key: string): unknown {
  if (value === null || value === undefined) return undefined;
  if (typeof value !== 'object' && typeof value !== 'function') return undefined;
  try {
    return (value as Record<string, unknown>)[key];
  } catch {
    return undefined;
  }
}

function nonEmptyText(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  const text = String(value);
  return text === '' ? null : text;
}

function captureMessage(error: unknown): string {
  if (typeof error === 'string') return error;
  return nonEmptyText(field(error, 'message')) ?? nonEmptyText(field(error, 'reason')) ?? ERROR_CAPTURE_TEXTS.unknownError;
}

function captureStack(error: unknown, meta?: Record<string, unknown>): string | undefined {
  const candidates = [field(error, 'stack'), field(field(error, 'error'), 'stack'), meta?.stack];
  return candidates.find((item): item is string => typeof item === 'string');
}

function breadcrumbMeta(meta: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  const entries = Object.entries(meta)
    .filter(([key, value]) => key !== 'level' && value !== undefined)
    .slice(0, BREADCRUMB_META_ENTRIES);
  for (const [key, value] of entries) out[key] = maskValue(value);
  return out;
}

export function addBreadcrumb(source: string, message: unknown, meta?: Record<string, unknown>): Promise<void> {
  let crumb: Breadcrumb;
  try {
    const level = typeof meta?.level === 'string' ? meta.level : 'info';
    crumb = {
      at: new Date().toISOString(),
      source,
      message: maskCapturedText(String(message)).slice(0, BREADCRUMB_MESSAGE_LIMIT),
      level,
      route: currentRoute(),
      href: currentHref(),
      sessionId: captureSessionId,
    };
    if (meta) crumb.meta = breadcrumbMeta(meta);
  } catch {
    return Promise.resolve();
  }
  const kv = port();
  if (!kv) return Promise.resolve();
  return serially(BREADCRUMBS_KEY, async () => {
    const { list, readFailed } = await loadBreadcrumbList(kv);
    if (readFailed) return;
    await kv.set(BREADCRUMBS_KEY, JSON.stringify([crumb, ...list].slice(0, MAX_BREADCRUMBS)));
  }).catch(() => undefined);
}

export async function captureError(error: unknown, source: string, meta?: Record<string, unknown>): Promise<void> {
  let entry: CapturedError;
  try {
    const stack = captureStack(error, meta);
    entry = {
      at: new Date().toISOString(),
      source,
      message: maskCapturedText(captureMessage(error)),
      route: currentRoute(),
      href: currentHref(),
      online: isOnlineNow(),
      visibility: visibilityNow(),
      storeId: currentStoreId(),
      sessionId: captureSessionId,
    };
    if (stack !== undefined) entry.stack = maskCapturedText(stack);
  } catch {
    return;
  }
  const kv = port();
  if (kv) {
    await serially(CAPTURED_ERRORS_KEY, async () => {
      const { list, readFailed } = await loadErrorList(kv);
      if (readFailed) return;
      await kv.set(CAPTURED_ERRORS_KEY, JSON.stringify([entry, ...list].slice(0, MAX_CAPTURED_ERRORS)));
    }).catch(() => undefined);
  }
  await addBreadcrumb(source, entry.message, {
    level: 'error',
    stack: entry.stack?.slice(0, BREADCRUMB_STACK_LIMIT),
    ...meta,
  });
}

// ---------------------------------------------------------------------------
// Listeners

let installed = false;

function wrapHistory(win: Window, method: 'pushState' | 'replaceState'): void {
  const history = win.history;
  const original = history[method];
  if (typeof original !== 'function') return;
  history[method] = function wrapped(this: History, ...args: Parameters<History['pushState']>) {
    const result = original.apply(this, args);
    void addBreadcrumb(`history.${method}`, currentRoute(), { level: 'info' });
    return result;
  } as History['pushState'];
}

export function installErrorCapture(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  const win = window;
  void addBreadcrumb('session.start', ERROR_CAPTURE_TEXTS.sessionStart, {
    level: 'info',
    route: currentRoute(),
    storeId: currentStoreId(),
  });
  win.addEventListener('error', (event: ErrorEvent) => {
    const error: unknown = event.error ?? event.message;
    void captureError(error, 'window.error', { filename: event.filename, lineno: event.lineno, colno: event.colno });
  });
  win.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    void captureError(event.reason, 'unhandledrejection');
  });
  win.addEventListener('online', () => {
    void addBreadcrumb('network.online', ERROR_CAPTURE_TEXTS.online, { level: 'info' });
  });
  win.addEventListener('offline', () => {
    void addBreadcrumb('network.offline', ERROR_CAPTURE_TEXTS.offline, { level: 'warn' });
  });
  try {
    win.document.addEventListener('visibilitychange', () => {
      const state = visibilityNow();
      void addBreadcrumb('document.visibilitychange', ERROR_CAPTURE_TEXTS.visibility(state), {
        level: state === 'hidden' ? 'warn' : 'info',
      });
    });
  } catch {
    // no document: the other events still count
  }
  win.addEventListener('beforeunload', () => {
    void addBreadcrumb('window.beforeunload', ERROR_CAPTURE_TEXTS.beforeUnload, { level: 'warn' });
  });
  win.addEventListener('popstate', () => {
    void addBreadcrumb('history.popstate', currentRoute(), { level: 'info' });
  });
  try {
    wrapHistory(win, 'pushState');
    wrapHistory(win, 'replaceState');
  } catch {
    // navigation still works unwrapped
  }
}

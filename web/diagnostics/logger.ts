// The application's one logging object and its bounded, redacted ring log.
//
// Warnings and errors always reach the ring (local storage at once, `kv` 250 ms
// after a burst) and the host's log files; info and debug lines only while the
// diagnostics switch is on. The switch is read on every call, so turning it on
// takes effect without a reload.
//
// The data store logs through this module, so it cannot import the data store
// back: the key-value copy of the ring is reached through a port that the
// key-value module connects when it loads (`connectDiagLogKv`).
import { hostLog } from '../platform';
import { EVENTS, emitEvent } from '../events';
import { storage } from '../platform/storage';

type DiagLevel = 'debug' | 'info' | 'warn' | 'error';

export interface DiagLogEntry {
  ts: number;
  level: DiagLevel | string;
  message: string;
  meta?: unknown;
}

const DIAG_LOG_CAPACITY = 200;
const DIAG_LOG_LOCAL_KEY = 'ks_diag_logs_v1';
const DIAG_LOG_KV_KEY = 'kestrova:diag-log-v2';
const DIAGNOSTICS_SWITCH_KEY = 'kestrova:diagnostics-enabled';
const DIAGNOSTICS_SWITCH_LEGACY_KEY = 'kestrova-diagnostics-enabled';
const DIAG_ATTRIBUTE = 'data-diag';
export const REDACTED = '[redigido]';
const DEPTH_LIMIT = '[limite]';

const MESSAGE_LIMIT = 1000;
const META_STACK_LIMIT = 4000;
const HOST_LINE_LIMIT = 4000;
const OTHER_TEXT_LIMIT = 500;
const ONCE_KEY_LIMIT = 180;
const KV_WRITE_DELAY_MS = 250;
const SWITCH_ON_TEXTS = new Set(['1', 'true', 'on', 'yes']);

export const SENSITIVE_KEY_PATTERN = /senha|password|token|secret|private|chave|key|authorization|assinatura|signature|licen[cç]a|license/i;
export const SECRET_TEXT_PATTERN = /Bearer\s+\S+|-----BEGIN [^-]+-----[\s\S]*?-----END [^-]+-----/gi;

// ---------------------------------------------------------------------------
// Platform flags

export function isDesktopApp(): boolean {
  return true;
}

// ---------------------------------------------------------------------------
// The switch

function readsAsOn(text: string | null | undefined): boolean {
  return text != null && SWITCH_ON_TEXTS.has(text);
}

export function isDiagnosticsEnabled(): boolean {
  try {
    return readsAsOn(storage()?.getItem(DIAGNOSTICS_SWITCH_KEY));
  } catch {
    return false;
  }
}

// The older key counts only while the current one is absent.
export function readDiagnosticsSwitchWithLegacy(): boolean {
  try {
    const s = storage();
    if (!s) return false;
    const current = s.getItem(DIAGNOSTICS_SWITCH_KEY);
    return readsAsOn(current !== null ? current : s.getItem(DIAGNOSTICS_SWITCH_LEGACY_KEY));
  } catch {
    return false;
  }
}

function rootElement(): HTMLElement | null {
  return typeof document === 'undefined' ? null : document.documentElement;
}

export function applyDiagnosticsAttribute(): void {
  try {
    if (isDiagnosticsEnabled()) rootElement()?.setAttribute(DIAG_ATTRIBUTE, '1');
  } catch {
    // ignored
  }
}

export function setDiagnosticsEnabled(on: boolean): void {
  try {
    storage()?.setItem(DIAGNOSTICS_SWITCH_KEY, on ? '1' : '0');
  } catch {
    // ignored
  }
  try {
    const root = rootElement();
    if (on) root?.setAttribute(DIAG_ATTRIBUTE, '1');
    else root?.removeAttribute(DIAG_ATTRIBUTE);
  } catch {
    // ignored
  }
  try {
    emitEvent(EVENTS.PERF_MODE_CHANGED, { diagnostics: on });
  } catch {
    // ignored
  }
}

// ---------------------------------------------------------------------------
// Redaction

function replaceSecrets(text: string): string {
  return text.replace(SECRET_TEXT_PATTERN, REDACTED);
}

function redactText(text: string): string {
  return replaceSecrets(String(text)).slice(0, MESSAGE_LIMIT);
}

export function redactForLog(value: unknown, depth = 0): unknown {
  if (value === null || value === undefined) return value;
  if (typeof value === 'string') return redactText(value);
  if (typeof value === 'number' || typeof value === 'boolean') return value;
  if (depth > 3) return DEPTH_LIMIT;
  if (Array.isArray(value)) return value.slice(0, 20).map((item) => redactForLog(item, depth + 1));
  if (typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value as Record<string, unknown>).slice(0, 30)) {
      out[key] = SENSITIVE_KEY_PATTERN.test(key) ? REDACTED : redactForLog(item, depth + 1);
    }
    return out;
  }
  try {
    return String(value).slice(0, OTHER_TEXT_LIMIT);
  } catch {
    return '';
  }
}

// ---------------------------------------------------------------------------
// Message and meta

function isErrorLike(value: unknown): value is Error {
  return value instanceof Error;
}

// WebKit's stack holds the frames only; without the name and message added
// back, a logged error would lose what actually went wrong.
function errorWithStack(err: Error): string {
  const stack = typeof err.stack === 'string' ? err.stack : '';
  const message = typeof err.message === 'string' ? err.message : String(err.message);
  if (!stack) return message;
  if (stack.includes(message)) return stack;
  const head = `${err.name || 'Error'}: ${message}`;
  return `${head}\n${stack}`;
}

// Values of secret-looking keys never reach a log line, even inside objects
// that are logged as JSON text.
function redactingReplacer(key: string, value: unknown): unknown {
  if (key !== '' && SENSITIVE_KEY_PATTERN.test(key)) return REDACTED;
  return value;
}

function formatLogMessage(args: unknown[]): string {
  try {
    return args
      .map((arg) => {
        if (typeof arg === 'string') return arg;
        if (isErrorLike(arg)) return errorWithStack(arg);
        const json = JSON.stringify(arg, redactingReplacer);
        return json === undefined ? String(arg) : json;
      })
      .join(' ');
  } catch {
    try {
      return args.length > 0 ? String(args[0]) : '';
    } catch {
      return '';
    }
  }
}

interface LogMeta {
  route: string;
  href: string;
  desktop: boolean;
  diagnostics: boolean;
  stack?: string;
  args?: unknown[];
}

function currentLocation(): { route: string; href: string } {
  try {
    if (typeof location === 'undefined') return { route: '', href: '' };
    return { route: `${location.pathname}${location.search}${location.hash}`, href: location.href };
  } catch {
    return { route: '', href: '' };
  }
}

function buildLogMeta(args: unknown[]): LogMeta {
  const meta: LogMeta = { ...currentLocation(), desktop: isDesktopApp(), diagnostics: isDiagnosticsEnabled() };
  const firstError = args.find(isErrorLike);
  if (firstError) {
    const stack = typeof firstError.stack === 'string' && firstError.stack ? firstError.stack : errorWithStack(firstError);
    meta.stack = stack.slice(0, META_STACK_LIMIT);
  }
  const rest = args.filter((arg) => !isErrorLike(arg)).slice(0, 3);
  if (rest.length > 0) {
    meta.args = rest.map((arg) => {
      if (typeof arg === 'string') return arg;
      try {
        return JSON.parse(JSON.stringify(arg));
      } catch {
        return String(arg);
      }
    });
  }
  return meta;
}

// ---------------------------------------------------------------------------
// Ring log

export interface DiagLogKvPort {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
}

let ring: DiagLogEntry[] = [];
let kvPort: DiagLogKvPort | null = null;
let hydration: Promise<void> | null = null;
let kvTimer: ReturnType<typeof setTimeout> | null = null;

function sanitizeDiagLogs(value: unknown): DiagLogEntry[] {
  if (!Array.isArray(value)) return [];
  const kept = value.filter(
    (item): item is DiagLogEntry =>
      !!item &&
      typeof item === 'object' &&
      typeof (item as DiagLogEntry).ts === 'number' &&
      typeof (item as DiagLogEntry).level === 'string' &&
      typeof (item as DiagLogEntry).message === 'string',
  );
  return kept.slice(-DIAG_LOG_CAPACITY);
}

function mergeDiagLogs(a: DiagLogEntry[], b: DiagLogEntry[]): DiagLogEntry[] {
  const all = [...a, ...b].filter((item) => item !== null && item !== undefined);
  const sorted = all
    .map((entry, index) => ({ entry, index }))
    .sort((x, y) => x.entry.ts - y.entry.ts || x.index - y.index)
    .map(({ entry }) => entry);
  const byKey = new Map<string, DiagLogEntry>();
  for (const entry of sorted) byKey.set(`${entry.ts}:${entry.level}:${entry.message}`, entry);
  return [...byKey.values()].slice(-DIAG_LOG_CAPACITY);
}

function readLocalCopy(): DiagLogEntry[] {
  try {
    const text = storage()?.getItem(DIAG_LOG_LOCAL_KEY);
    return text ? sanitizeDiagLogs(JSON.parse(text)) : [];
  } catch {
    return [];
  }
}

function writeLocalCopy(): void {
  try {
    storage()?.setItem(DIAG_LOG_LOCAL_KEY, JSON.stringify(ring.slice(-DIAG_LOG_CAPACITY)));
  } catch {
    // a full storage keeps the entry in memory; the next persisting append retries
  }
}

function scheduleDiagLogsKvWrite(): void {
  if (kvTimer !== null) clearTimeout(kvTimer);
  kvTimer = setTimeout(() => {
    kvTimer = null;
    if (!isDesktopApp() || !kvPort) return;
    try {
      kvPort.set(DIAG_LOG_KV_KEY, JSON.stringify(ring.slice(-DIAG_LOG_CAPACITY))).catch(() => undefined);
    } catch {
      // ignored: the next persisting append schedules another write
    }
  }, KV_WRITE_DELAY_MS);
}

export function appendDiagLog(level: string, message?: unknown, meta?: unknown): void {
  try {
    const text = message === undefined || message === null || message === '' ? '' : String(message);
    const entry: DiagLogEntry = { ts: Date.now(), level, message: redactText(text) };
    if (meta !== undefined) entry.meta = redactForLog(meta);
    ring.push(entry);
    if (ring.length > DIAG_LOG_CAPACITY) ring = ring.slice(-DIAG_LOG_CAPACITY);
    if (readDiagnosticsSwitchWithLegacy() || level === 'warn' || level === 'error') {
      writeLocalCopy();
      scheduleDiagLogsKvWrite();
    }
  } catch {
    // the ring never fails its caller
  }
}

export function logSessionEvent(text: string, meta?: unknown): void {
  appendDiagLog('info', `[session] ${text}`, meta);
}

export function getDiagLogs(): DiagLogEntry[] {
  return ring.slice();
}

function hydrateDiagLogsFromKv(): Promise<void> {
  if (hydration) return hydration;
  if (!kvPort || !isDesktopApp()) return Promise.resolve();
  const port = kvPort;
  hydration = (async () => {
    try {
      const text = await port.get(DIAG_LOG_KV_KEY);
      if (!text) return;
      ring = mergeDiagLogs(ring, sanitizeDiagLogs(JSON.parse(text)));
      writeLocalCopy();
    } catch {
      // a failed read is not retried in this page life
    }
  })();
  return hydration;
}

export async function getDiagLogsAsync(): Promise<DiagLogEntry[]> {
  try {
    ring = mergeDiagLogs(ring, readLocalCopy());
    await hydrateDiagLogsFromKv();
  } catch {
    // ignored
  }
  return ring.slice();
}

// The settings page reloads right after clearing: a delayed `kv` write would
// lose that race and the next start would hydrate the old entries back, so
// the pending write is cancelled and the empty list written now.
export async function clearDiagLogs(): Promise<void> {
  ring = [];
  if (kvTimer !== null) {
    clearTimeout(kvTimer);
    kvTimer = null;
  }
  try {
    storage()?.setItem(DIAG_LOG_LOCAL_KEY, '[]');
  } catch {
    // ignored
  }
  if (!isDesktopApp() || !kvPort) return;
  try {
    await kvPort.set(DIAG_LOG_KV_KEY, '[]');
  } catch {
    // ignored: the local copy is already empty
  }
}

/** The key-value port the data store connected, or null before it loads; shared by the error capture. */
export function getDiagKvPort(): DiagLogKvPort | null {
  return kvPort;
}

// Connected by the key-value store when it loads; starts the one-time
// hydration of the ring from its `kv` copy.
export function connectDiagLogKv(port: DiagLogKvPort): void {
  kvPort = port;
  if (typeof window !== 'undefined') void hydrateDiagLogsFromKv();
}

// ---------------------------------------------------------------------------
// Logger

type HostLevel = 'debug' | 'info' | 'warn' | 'error';

function forwardToHostLog(level: HostLevel, message: string): void {
  try {
    hostLog(level, replaceSecrets(message).slice(0, HOST_LINE_LIMIT)).catch(() => undefined);
  } catch {
    // ignored
  }
}

function consoleCall(method: 'log' | 'warn' | 'error' | 'info' | 'debug', args: unknown[]): void {
  try {
    console[method](...args);
  } catch {
    // ignored
  }
}

function appendFromArgs(level: DiagLevel, message: string, args: unknown[]): void {
  let meta: LogMeta | undefined;
  try {
    meta = buildLogMeta(args);
  } catch {
    meta = undefined;
  }
  appendDiagLog(level, message, meta);
}

function loud(level: 'warn' | 'error', args: unknown[]): void {
  if (level === 'error' || isDiagnosticsEnabled()) consoleCall(level, args);
  const message = formatLogMessage(args);
  forwardToHostLog(level, message);
  appendFromArgs(level, message, args);
}

function quiet(consoleMethod: 'info' | 'debug', level: 'info' | 'debug', args: unknown[]): void {
  if (!isDiagnosticsEnabled()) return;
  consoleCall(consoleMethod, args);
  const message = formatLogMessage(args);
  appendFromArgs(level, message, args);
  forwardToHostLog(level, message);
}

const onceKeys = new Set<string>();

function firstTime(method: string, key: string): boolean {
  const onceKey = `${method}:${key}`.slice(0, ONCE_KEY_LIMIT);
  if (onceKeys.has(onceKey)) return false;
  onceKeys.add(onceKey);
  return true;
}

export const logger = {
  log(...args: unknown[]): void {
    if (isDiagnosticsEnabled()) consoleCall('log', args);
  },
  warn(...args: unknown[]): void {
    loud('warn', args);
  },
  error(...args: unknown[]): void {
    loud('error', args);
  },
  info(...args: unknown[]): void {
    quiet('info', 'info', args);
  },
  debug(...args: unknown[]): void {
    quiet('debug', 'debug', args);
  },
  diagnostic(...args: unknown[]): void {
    quiet('debug', 'debug', args);
  },
  infoOnce(key: string, ...args: unknown[]): void {
    if (firstTime('info', key)) logger.info(...args);
  },
  debugOnce(key: string, ...args: unknown[]): void {
    if (firstTime('debug', key)) logger.debug(...args);
  },
  diagnosticOnce(key: string, ...args: unknown[]): void {
    if (firstTime('diagnostic', key)) logger.diagnostic(...args);
  },
  warnOnce(key: string, ...args: unknown[]): void {
    if (firstTime('warn', key)) logger.warn(...args);
  },
};

// Module start in a page: the local copy joins the ring at once; the `kv`
// copy follows when the key-value store connects.
if (typeof window !== 'undefined') {
  ring = mergeDiagLogs(ring, readLocalCopy());
}

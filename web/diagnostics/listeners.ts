// The diagnostic listeners: persistence events, store changes, render
// diagnostics and uncaught errors go into the ring log while the program
// runs, and each entry is announced to an open diagnostics page.
//
// Easy to get wrong: an event detail may carry keys and texts of any size, so
// it is redacted and cut before logging; a throttled event is dropped, not
// delayed; nothing here may throw into the event dispatch.
import { errorText } from '../platform';
import settings from '../../config/web.json';
import { UI_DIAGNOSTICS_UPDATED_EVENT } from './list-diagnostics';
import { REDACTED, SENSITIVE_KEY_PATTERN, appendDiagLog, isDesktopApp, isDiagnosticsEnabled, logSessionEvent, setDiagnosticsEnabled } from './logger';

export const P10U_DIAGNOSTIC_UPDATED_EVENT = 'kestrova:p10u-diagnostic-updated';
const P10U_BUILD_ATTRIBUTE = 'data-p10u-diagnostic';

const LISTENER_TEXTS = {
  eventLine: (name: string) => `[P10U:event] ${name}`,
  windowError: '[P10U:window-error]',
  unhandledRejection: '[P10U:unhandledrejection]',
  installed: '[P10U] listeners de diagnóstico instalados',
  buildActive: 'P10U diagnóstico técnico ativo',
  detailUnserializable: '[erro ao serializar detail]',
} as const;

/** Build-time flags, empty unless a diagnostic build sets them in config/web.json. */
const DIAGNOSTIC_BUILD_FLAGS = {
  KESTROVA_DIAGNOSTIC_BUILD: settings.KESTROVA_DIAGNOSTIC_BUILD,
  KESTROVA_P10U_DIAGNOSTIC: settings.KESTROVA_P10U_DIAGNOSTIC,
  KESTROVA_DIAGNOSTIC_MODE: settings.KESTROVA_DIAGNOSTIC_MODE,
} as const;

// The data store and the store identifier own these names (web/data); this
// folder sits below them, so the table repeats them (a test keeps them equal).
export const LISTENED_EVENTS: ReadonlyArray<{ name: string; level: 'info' | 'warn' | 'error'; intervalMs: number }> = [
  { name: 'kestrova:persistence-write-verified', level: 'info', intervalMs: 0 },
  { name: 'kestrova:repo-changed', level: 'info', intervalMs: 0 },
  { name: 'kestrova:sqlite-ready', level: 'info', intervalMs: 0 },
  { name: 'kestrova:sqlite-failed', level: 'error', intervalMs: 0 },
  { name: 'kestrova:sqlite-write-failed', level: 'error', intervalMs: 0 },
  { name: 'kestrova:store-changed', level: 'warn', intervalMs: 0 },
  { name: UI_DIAGNOSTICS_UPDATED_EVENT, level: 'info', intervalMs: 5000 },
];

const DETAIL_TEXT_LIMIT = 500;

function isFlagSet(value: unknown): boolean {
  if (typeof value !== 'string') return false;
  const text = value.trim().toLowerCase();
  return text === '1' || text === 'true';
}

export function isDiagnosticBuild(flags: Record<string, unknown> = DIAGNOSTIC_BUILD_FLAGS): boolean {
  return Object.values(flags).some(isFlagSet);
}

export function applyDiagnosticBuildFlag(flags: Record<string, unknown> = DIAGNOSTIC_BUILD_FLAGS): boolean {
  if (!isDiagnosticBuild(flags)) {
    try {
      return isDiagnosticsEnabled();
    } catch {
      return false;
    }
  }
  const attempt = (step: () => void) => {
    try {
      step();
    } catch {
      // each step stands alone
    }
  };
  attempt(() => setDiagnosticsEnabled(true));
  attempt(() => document.documentElement.setAttribute(P10U_BUILD_ATTRIBUTE, '1'));
  attempt(() => logSessionEvent(LISTENER_TEXTS.buildActive, { build: true, dev: false }));
  return true;
}

export function redactEventDetail(detail: unknown): unknown {
  if (detail === null || typeof detail !== 'object') return detail;
  try {
    const out: Record<string, unknown> = {};
    for (const [key, value] of Object.entries(detail as Record<string, unknown>)) {
      if (SENSITIVE_KEY_PATTERN.test(key)) out[key] = REDACTED;
      else if (typeof value === 'string') out[key] = value.slice(0, DETAIL_TEXT_LIMIT);
      else out[key] = value;
    }
    return out;
  } catch {
    return LISTENER_TEXTS.detailUnserializable;
  }
}

function notifyDiagnosticUpdated(reason: string): void {
  try {
    window.dispatchEvent(new CustomEvent(P10U_DIAGNOSTIC_UPDATED_EVENT, { detail: { reason, ts: Date.now() } }));
  } catch {
    // no page listening
  }
}

function routePath(): string {
  try {
    return window.location.pathname;
  } catch {
    return '';
  }
}

let installed = false;
const lastLogged = new Map<string, number>();

export function installDiagnosticListeners(): void {
  if (installed || typeof window === 'undefined') return;
  installed = true;
  const diagnosticBuild = isDiagnosticBuild();
  applyDiagnosticBuildFlag();
  for (const { name, level, intervalMs } of LISTENED_EVENTS) {
    window.addEventListener(name, (event: Event) => {
      try {
        const now = Date.now();
        const last = lastLogged.get(name);
        if (intervalMs > 0 && last !== undefined && now - last < intervalMs) return;
        lastLogged.set(name, now);
        appendDiagLog(level, LISTENER_TEXTS.eventLine(name), {
          detail: redactEventDetail((event as CustomEvent).detail),
          route: routePath(),
        });
        notifyDiagnosticUpdated(name);
      } catch {
        // never into the dispatch
      }
    });
  }
  window.addEventListener('error', (event: ErrorEvent) => {
    try {
      appendDiagLog('error', LISTENER_TEXTS.windowError, {
        message: event.message,
        source: event.filename,
        line: event.lineno,
        col: event.colno,
      });
      notifyDiagnosticUpdated('window-error');
    } catch {
      // never into the dispatch
    }
  });
  window.addEventListener('unhandledrejection', (event: PromiseRejectionEvent) => {
    try {
      const reason: unknown = event.reason;
      const isError = reason instanceof Error;
      const meta: Record<string, unknown> = {
        reason: errorText(reason),
      };
      if (isError && typeof reason.stack === 'string') meta.stack = reason.stack;
      appendDiagLog('error', LISTENER_TEXTS.unhandledRejection, meta);
      notifyDiagnosticUpdated('unhandledrejection');
    } catch {
      // never into the dispatch
    }
  });
  appendDiagLog('info', LISTENER_TEXTS.installed, { isDesktop: isDesktopApp(), diagnosticBuild });
}

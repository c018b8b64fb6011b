// The update configuration the page sends to the host, built from the
// build-time values, and the version order the page uses.
import { DESKTOP_UPDATE_ENDPOINTS, DESKTOP_UPDATE_PUBKEY, DESKTOP_UPDATE_TARGET, DESKTOP_UPDATE_TIMEOUT_MS } from './build-values';
import type { DesktopUpdaterConfig } from './types';

const DEFAULT_UPDATE_TIMEOUT_MS = 180000;

interface UpdaterValues {
  endpoints: string;
  pubkey: string;
  target: string;
  timeoutMs: number;
}

const BUILD_VALUES: UpdaterValues = {
  endpoints: DESKTOP_UPDATE_ENDPOINTS,
  pubkey: DESKTOP_UPDATE_PUBKEY,
  target: DESKTOP_UPDATE_TARGET,
  timeoutMs: DESKTOP_UPDATE_TIMEOUT_MS,
};

/** Null when updates are not configured in this build (no endpoint or no key). */
export function getDesktopUpdaterConfig(values: UpdaterValues = BUILD_VALUES): DesktopUpdaterConfig | null {
  const endpoints = String(values.endpoints ?? '')
    .split(/[\n,;]+/)
    .map((e) => e.trim())
    .filter((e) => e.length > 0);
  const pubkey = String(values.pubkey ?? '').trim();
  if (endpoints.length === 0 || pubkey.length === 0) return null;
  const target = String(values.target ?? '').trim();
  const timeout = Number(values.timeoutMs);
  const config: DesktopUpdaterConfig = {
    endpoints,
    pubkey,
    timeoutMs: Number.isFinite(timeout) && timeout > 0 ? timeout : DEFAULT_UPDATE_TIMEOUT_MS,
  };
  if (target) config.target = target;
  return config;
}

export function isDesktopUpdateConfigured(values?: UpdaterValues): boolean {
  return getDesktopUpdaterConfig(values) !== null;
}

/**
 * Dot pieces compared as numbers (a piece that is not a number counts as 0,
 * missing pieces as 0): "2.0.102" equals "2.0.102.0" and is below
 * "2.0.102.20260620030921". Not the host's semantic order: the page never
 * sees pre-release parts.
 */
export function compareVersions(a: string, b: string): 1 | 0 | -1 {
  const pieces = (v: string) =>
    String(v ?? '')
      .trim()
      .split('.')
      .map((p) => {
        const n = Number(p);
        return Number.isFinite(n) ? n : 0;
      });
  const x = pieces(a);
  const y = pieces(b);
  for (let i = 0; i < Math.max(x.length, y.length); i++) {
    const d = (x[i] ?? 0) - (y[i] ?? 0);
    if (d > 0) return 1;
    if (d < 0) return -1;
  }
  return 0;
}

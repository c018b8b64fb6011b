// Presentation switches of the document element and the kiosk behaviour of
// the window. The theme is always dark; the brightness factor, read once at
// boot, dims or lifts the root block; low-end mode is only ever suggested by
// the hardware, switched by the settings page; the performance layer is
// always on. Every storage access and attribute write is guarded: a blocked
// storage leaves dark, 1.00, low-end off and the performance layer on.
//
// Easy to get wrong:
// - switching low-end off must leave `data-perf` while the performance mode
//   is stored as on (it always is);
// - Shift turns "r" into "R": keys are compared lower-cased, and Command
//   counts as Ctrl;
// - the kiosk key filter runs in the capture phase, before any page handler.
import { writeScopedJson } from '../data';
import { storageGet as readLocal, storageSet } from '../access/storage';
import { EVENTS, emitEvent } from '../events';

export const THEME_KEY = 'kestrova-theme';
const BRIGHTNESS_KEY = 'kestrova-ui-brightness';
const LOW_END_KEY = 'kestrova-low-end-mode';
export const LOW_END_SUGGESTED_KEY = 'kestrova-low-end-suggested';
const PERF_MODE_KEY = 'kestrova-perf-mode';
const THEME_SWITCH_MS = 180;

const BRIGHTNESS_DEFAULT = 100;
const BRIGHTNESS_MIN = 85;
const BRIGHTNESS_MAX = 115;

function root(): HTMLElement | null {
  try {
    return typeof document === 'undefined' ? null : document.documentElement;
  } catch {
    return null;
  }
}

export function applyDarkTheme(): void {
  const el = root();
  if (!el) return;
  try {
    el.classList.add('theme-switching');
    el.setAttribute('data-theme', 'dark');
  } catch {
    // stays as the start document left it
  }
  storageSet(THEME_KEY, 'dark');
  setTimeout(() => {
    try {
      el.classList.remove('theme-switching');
    } catch {
      // ignored
    }
  }, THEME_SWITCH_MS);
}

/** The stored brightness as the factor the style sheet applies, with two decimals. */
export function brightnessFactor(stored: string | null): string {
  let value = Number(stored ?? String(BRIGHTNESS_DEFAULT));
  if (!Number.isFinite(value)) value = BRIGHTNESS_DEFAULT;
  // Number('') is 0, which would clamp to the darkest setting: blank is no value.
  if (stored !== null && stored.trim() === '') value = BRIGHTNESS_DEFAULT;
  value = Math.min(BRIGHTNESS_MAX, Math.max(BRIGHTNESS_MIN, value));
  return (value / 100).toFixed(2);
}

export function applyBrightness(): void {
  const factor = brightnessFactor(readLocal(BRIGHTNESS_KEY));
  try {
    root()?.style.setProperty('--ui-brightness', factor);
  } catch {
    // the sheet's default 1 stays
  }
}

export function applyPerformanceMode(): void {
  storageSet(PERF_MODE_KEY, 'true');
  try {
    root()?.setAttribute('data-perf', '1');
  } catch {
    // ignored
  }
}

export function isLowEndMode(): boolean {
  const v = readLocal(LOW_END_KEY);
  return v === 'true' || v === '1';
}

export function isLowEndActive(): boolean {
  try {
    return root()?.hasAttribute('data-low-end') === true;
  } catch {
    return false;
  }
}

export function isLowEndSuggested(): boolean {
  try {
    return readLocal(LOW_END_SUGGESTED_KEY, 'session') === 'true';
  } catch {
    return false;
  }
}

function applyLowEndAttributes(enabled: boolean): void {
  const el = root();
  if (!el) return;
  try {
    if (enabled) {
      el.setAttribute('data-low-end', '1');
      el.setAttribute('data-perf', '1');
    } else {
      el.removeAttribute('data-low-end');
      if (readLocal(PERF_MODE_KEY) !== 'true') el.removeAttribute('data-perf');
    }
  } catch {
    // ignored
  }
}

export function setLowEndMode(enabled: boolean): void {
  storageSet(LOW_END_KEY, enabled ? 'true' : 'false');
  try {
    // Nothing reads this copy back; it travels in backups.
    writeScopedJson(LOW_END_KEY, enabled);
  } catch {
    // ignored
  }
  applyLowEndAttributes(enabled);
  emitEvent(EVENTS.LOW_END_MODE_CHANGED, { enabled });
}

interface HardwareReport {
  cpus?: number;
  memoryGb?: number;
}

/** Weak: at most 2 processors with at most 4 GB, or at most 2 GB; what is not reported counts as 4. */
export function isWeakHardware({ cpus, memoryGb }: HardwareReport): boolean {
  const c = typeof cpus === 'number' && cpus > 0 ? cpus : 4;
  const m = typeof memoryGb === 'number' && memoryGb > 0 ? memoryGb : 4;
  return (c <= 2 && m <= 4) || m <= 2;
}

function readHardware(): HardwareReport {
  const nav = globalThis.navigator as (Navigator & { deviceMemory?: number }) | undefined;
  return { cpus: nav?.hardwareConcurrency, memoryGb: nav?.deviceMemory };
}

export function detectLowEndHardware(hardware: HardwareReport = readHardware()): void {
  try {
    if (isLowEndMode()) {
      applyLowEndAttributes(true);
      return;
    }
    if (isWeakHardware(hardware)) storageSet(LOW_END_SUGGESTED_KEY, 'true', 'session');
  } catch {
    // Detection never switches anything on by itself.
  }
}

/** True for the keys that would reload the page or open the developer tools. */
export function isBlockedKioskKey(e: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>): boolean {
  const key = String(e.key ?? '').toLowerCase();
  const mod = e.ctrlKey || e.metaKey;
  if (key === 'f5' || key === 'f12') return true;
  if (mod && key === 'r') return true;
  if (mod && e.shiftKey && (key === 'i' || key === 'j' || key === 'c')) return true;
  return false;
}

let kioskInstalled = false;

export function installKioskHardening(target: Window = window): void {
  if (kioskInstalled) return;
  kioskInstalled = true;
  const stop = (e: Event) => e.preventDefault();
  target.addEventListener('contextmenu', stop);
  target.addEventListener('dragover', stop);
  target.addEventListener('drop', stop);
  target.addEventListener(
    'keydown',
    (e: KeyboardEvent) => {
      if (!isBlockedKioskKey(e)) return;
      e.preventDefault();
      e.stopPropagation();
    },
    true,
  );
}

// Interface sounds: short cues synthesised with oscillators in one shared
// audio context; no audio files. The web view keeps a new context suspended
// until the first user gesture, so the start-up chime is deferred and played
// at the first click instead. Rate limits keep rapid clicking and bursts of
// notices from stacking cues. Nothing here throws.
//
// A running context keeps WebKit's audio thread busy even in silence (about
// 7 % of a core, measured on a machine without a GPU), so the context is
// suspended once the last cue has faded and resumed for the next one; once
// a gesture has started it, it resumes without one.

import { EVENTS, emitEvent } from '../events';
import { storage } from '../platform/storage';

export type SoundKind = 'startup' | 'action' | 'navigation' | 'notification' | 'success' | 'warning' | 'error';
type SoundPresetName = 'suave' | 'classico' | 'digital' | 'sino' | 'reforcado';

const SOUNDS_ENABLED_KEY = 'kestrova-sound-effects-enabled';
const SOUNDS_VOLUME_KEY = 'kestrova-sound-effects-volume';
const SOUNDS_PRESET_KEY = 'kestrova-sound-effects-preset';
const DEFAULT_VOLUME = 75;
const DEFAULT_PRESET: SoundPresetName = 'suave';

export const SOUND_PRESETS: ReadonlyArray<{ value: SoundPresetName; label: string }> = [
  { value: 'suave', label: 'Suave' },
  { value: 'classico', label: 'Clássico' },
  { value: 'digital', label: 'Digital' },
  { value: 'sino', label: 'Sino' },
  { value: 'reforcado', label: 'Reforçado' },
];

interface Tone {
  frequency: number;
  start: number;
  duration: number;
  type?: OscillatorType;
}

type W = OscillatorType;
/** [frequency Hz, waveform, start ms, end ms] */
type Row = [number, W, number, number];

const TABLE: Record<SoundPresetName, Record<SoundKind, Row[]>> = {
  suave: {
    startup: [
      [392, 'sine', 0, 100],
      [523.25, 'sine', 80, 190],
      [659.25, 'sine', 160, 280],
    ],
    success: [
      [523.25, 'sine', 0, 80],
      [659.25, 'sine', 75, 195],
    ],
    warning: [
      [392, 'sine', 0, 90],
      [349.23, 'sine', 85, 195],
    ],
    error: [
      [293.66, 'triangle', 0, 100],
      [246.94, 'triangle', 90, 220],
    ],
    notification: [
      [587.33, 'sine', 0, 90],
      [783.99, 'sine', 80, 210],
    ],
    navigation: [[493.88, 'sine', 0, 75]],
    action: [[587.33, 'sine', 0, 60]],
  },
  classico: {
    startup: [
      [523.25, 'sine', 0, 90],
      [659.25, 'sine', 75, 165],
      [783.99, 'sine', 150, 270],
    ],
    success: [
      [660, 'sine', 0, 75],
      [880, 'sine', 70, 180],
    ],
    warning: [
      [440, 'triangle', 0, 80],
      [392, 'triangle', 75, 175],
    ],
    error: [
      [320, 'triangle', 0, 90],
      [250, 'triangle', 80, 200],
    ],
    notification: [
      [784, 'sine', 0, 80],
      [987.77, 'sine', 75, 205],
    ],
    navigation: [[620, 'sine', 0, 70]],
    action: [[720, 'sine', 0, 55]],
  },
  digital: {
    startup: [
      [660, 'square', 0, 55],
      [880, 'square', 60, 115],
      [1046.5, 'square', 120, 195],
    ],
    success: [
      [880, 'square', 0, 55],
      [1174.66, 'square', 60, 140],
    ],
    warning: [
      [622.25, 'square', 0, 60],
      [466.16, 'square', 65, 145],
    ],
    error: [
      [392, 'sawtooth', 0, 65],
      [261.63, 'sawtooth', 70, 165],
    ],
    notification: [
      [987.77, 'square', 0, 55],
      [1318.51, 'square', 60, 140],
    ],
    navigation: [[784, 'square', 0, 45]],
    action: [[1046.5, 'square', 0, 40]],
  },
  sino: {
    startup: [
      [523.25, 'sine', 0, 140],
      [1046.5, 'sine', 40, 220],
      [1318.51, 'sine', 140, 340],
    ],
    success: [
      [659.25, 'sine', 0, 120],
      [1318.51, 'sine', 55, 215],
    ],
    warning: [
      [493.88, 'sine', 0, 130],
      [987.77, 'sine', 55, 195],
    ],
    error: [
      [349.23, 'triangle', 0, 140],
      [698.46, 'triangle', 60, 220],
    ],
    notification: [
      [783.99, 'sine', 0, 120],
      [1567.98, 'sine', 55, 215],
    ],
    navigation: [[1046.5, 'sine', 0, 85]],
    action: [[1318.51, 'sine', 0, 65]],
  },
  reforcado: {
    startup: [
      [659.25, 'triangle', 0, 120],
      [880, 'triangle', 75, 215],
      [1174.66, 'triangle', 150, 330],
    ],
    success: [
      [784, 'triangle', 0, 100],
      [1174.66, 'triangle', 75, 215],
    ],
    warning: [
      [622.25, 'square', 0, 110],
      [523.25, 'square', 85, 215],
    ],
    error: [
      [392, 'sawtooth', 0, 120],
      [293.66, 'sawtooth', 90, 250],
    ],
    notification: [
      [987.77, 'triangle', 0, 110],
      [1567.98, 'triangle', 75, 225],
    ],
    navigation: [[880, 'triangle', 0, 85]],
    action: [[1046.5, 'triangle', 0, 75]],
  },
};

function tonesFor(preset: SoundPresetName, kind: SoundKind): Tone[] {
  const rows = TABLE[preset]?.[kind] ?? TABLE[preset].action;
  return rows.map(([frequency, type, start, end]) => ({ frequency, type, start: start / 1000, duration: (end - start) / 1000 }));
}

const PEAK_FACTOR: Partial<Record<SoundKind, number>> = { action: 0.105, navigation: 0.105, startup: 0.16, error: 0.18 };
const OTHER_PEAK = 0.19;
const ACTION_GAP_MS = 90;
const NOTIFICATION_GAP_MS = 500;
const DEFERRED_STARTUP_DELAY_MS = 140;
const QUIET_SUSPEND_MS = 1500;

function readKey(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    storage()?.setItem(key, value);
  } catch {
    // The setting simply is not kept.
  }
}

function clampVolume(value: unknown): number {
  const n = Number(value);
  if (value === null || value === '' || !Number.isFinite(n)) return DEFAULT_VOLUME;
  return Math.min(100, Math.max(0, Math.round(n)));
}

function isPreset(value: unknown): value is SoundPresetName {
  return SOUND_PRESETS.some((p) => p.value === value);
}

export function areSoundsEnabled(): boolean {
  return readKey(SOUNDS_ENABLED_KEY) !== 'false';
}

export function getSoundVolume(): number {
  const raw = readKey(SOUNDS_VOLUME_KEY);
  return raw === null ? DEFAULT_VOLUME : clampVolume(raw);
}

export function getSoundPreset(): SoundPresetName {
  const raw = readKey(SOUNDS_PRESET_KEY);
  return isPreset(raw) ? raw : DEFAULT_PRESET;
}

function announce(): void {
  emitEvent(EVENTS.UI_SOUNDS_CHANGED, { enabled: areSoundsEnabled(), volume: getSoundVolume(), preset: getSoundPreset() });
}

export function setSoundsEnabled(enabled: boolean): void {
  writeKey(SOUNDS_ENABLED_KEY, enabled ? 'true' : 'false');
  announce();
}

export function setSoundVolume(volume: number): void {
  writeKey(SOUNDS_VOLUME_KEY, String(clampVolume(volume)));
  announce();
}

export function setSoundPreset(preset: string): void {
  writeKey(SOUNDS_PRESET_KEY, isPreset(preset) ? preset : DEFAULT_PRESET);
  announce();
}

type AudioContextFactory = () => AudioContext | null;

function platformAudioContext(): AudioContext | null {
  const g = globalThis as unknown as { AudioContext?: typeof AudioContext; webkitAudioContext?: typeof AudioContext };
  const Ctor = g.AudioContext ?? g.webkitAudioContext;
  return Ctor ? new Ctor() : null;
}

let contextFactory: AudioContextFactory = platformAudioContext;
let context: AudioContext | null = null;
let listenersInstalled = false;
let startupDeferred = false;
let startupPlayed = false;
let lastActionAt = Number.NEGATIVE_INFINITY;
let lastNotificationAt = Number.NEGATIVE_INFINITY;
let quietTimer: ReturnType<typeof setTimeout> | null = null;
let suspending: Promise<void> | null = null;

/** Lets tests (and platforms without Web Audio) provide the audio context. */
export function setAudioContextFactory(factory: AudioContextFactory | null): void {
  contextFactory = factory ?? platformAudioContext;
  context = null;
}

/** Suspends the context `afterMs` from now unless another cue comes first. */
function suspendWhenQuiet(ctx: AudioContext, afterMs: number): void {
  if (quietTimer !== null) clearTimeout(quietTimer);
  quietTimer = setTimeout(() => {
    quietTimer = null;
    if (ctx.state !== 'running' || typeof ctx.suspend !== 'function') return;
    const run: Promise<void> = Promise.resolve()
      .then(() => ctx.suspend())
      .catch(() => {
        // a context that cannot be suspended keeps running
      })
      .finally(() => {
        if (suspending === run) suspending = null;
      });
    suspending = run;
  }, afterMs);
}

function getContext(): AudioContext | null {
  if (context) return context;
  try {
    context = contextFactory();
  } catch {
    context = null;
  }
  return context;
}

function playCue(ctx: AudioContext, kind: SoundKind): void {
  if (kind === 'startup') {
    startupPlayed = true;
    startupDeferred = false;
  }
  try {
    const p = Math.min(1, Math.max(0, getSoundVolume() / 100)) ** 0.72;
    const peak = (PEAK_FACTOR[kind] ?? OTHER_PEAK) * p;
    if (!(peak > 0)) return;
    const tones = tonesFor(getSoundPreset(), kind);
    const length = Math.max(0.1, ...tones.map((t) => t.start + t.duration)) + 0.08;
    const t0 = ctx.currentTime;
    const master = ctx.createGain();
    master.gain.setValueAtTime(0.0001, t0);
    master.gain.exponentialRampToValueAtTime(peak, t0 + 0.015);
    master.gain.exponentialRampToValueAtTime(0.0001, t0 + length);
    master.connect(ctx.destination);
    for (const tone of tones) {
      const start = t0 + tone.start;
      const osc = ctx.createOscillator();
      osc.type = tone.type ?? 'sine';
      osc.frequency.setValueAtTime(tone.frequency, start);
      const gain = ctx.createGain();
      gain.gain.setValueAtTime(0.0001, start);
      gain.gain.exponentialRampToValueAtTime(1, start + 0.012);
      gain.gain.exponentialRampToValueAtTime(0.0001, start + tone.duration);
      osc.connect(gain);
      gain.connect(master);
      osc.start(start);
      osc.stop(start + tone.duration + 0.02);
    }
    suspendWhenQuiet(ctx, length * 1000 + QUIET_SUSPEND_MS);
  } catch {
    // A platform that refuses a node plays nothing.
  }
}

export function playSound(kind: SoundKind): void {
  try {
    if (!areSoundsEnabled()) return;
    const now = Date.now();
    if (kind === 'action' || kind === 'navigation') {
      if (now - lastActionAt < ACTION_GAP_MS) return;
      lastActionAt = now;
    } else if (kind === 'notification') {
      if (now - lastNotificationAt < NOTIFICATION_GAP_MS) return;
      lastNotificationAt = now;
    } else if (kind === 'startup' && startupPlayed) {
      return;
    }
    const ctx = getContext();
    if (!ctx) return;
    if (ctx.state === 'suspended' || suspending) {
      if (kind === 'startup') startupDeferred = true;
      // A suspension under way would silence a cue played before it ends.
      Promise.resolve(suspending)
        .then(() => ctx.resume())
        .then(() => {
          if ((ctx.state as string) !== 'running') return;
          if (kind === 'startup' && startupPlayed) return;
          playCue(ctx, kind);
        })
        .catch(() => {
          // Still suspended: a deferred start-up cue waits for a gesture.
        });
      return;
    }
    playCue(ctx, kind);
  } catch {
    // Sounds never disturb the page.
  }
}

function resumeOnGesture(): void {
  const ctx = getContext();
  if (!ctx) return;
  Promise.resolve(suspending)
    .then(() => ctx.resume?.())
    .then(() => {
      suspendWhenQuiet(ctx, QUIET_SUSPEND_MS);
      if (!startupDeferred || startupPlayed || !areSoundsEnabled()) return;
      setTimeout(() => {
        if (startupDeferred && !startupPlayed && areSoundsEnabled()) playCue(ctx, 'startup');
      }, DEFERRED_STARTUP_DELAY_MS);
    })
    .catch(() => {});
}

const INTERACTIVE =
  'button, a[href], [role="button"], input[type="button"], input[type="submit"], input[type="reset"], ' +
  'input[type="checkbox"], input[type="radio"], select, summary, [data-sound-action]';

function isEnabledControl(target: EventTarget | null): boolean {
  const el = target instanceof Element ? target.closest(INTERACTIVE) : null;
  return !!el && !el.hasAttribute('disabled') && el.getAttribute('aria-disabled') !== 'true';
}

export function installSoundListeners(): void {
  if (listenersInstalled || typeof document === 'undefined') return;
  listenersInstalled = true;
  document.addEventListener('pointerdown', resumeOnGesture, { capture: true, passive: true });
  document.addEventListener(
    'click',
    (e) => {
      resumeOnGesture();
      if (isEnabledControl(e.target)) playSound('action');
    },
    { capture: true },
  );
  globalThis.addEventListener?.('notificacoes-updated', (e: Event) => {
    const action = (e as CustomEvent<{ action?: string } | null>).detail?.action;
    if (action === undefined || action === 'created') playSound('notification');
  });
}

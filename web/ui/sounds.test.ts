// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Sounds = typeof import('./sounds');

interface FakeOsc {
  type: string;
  freq: number;
  startAt: number;
  stopAt: number;
}

class FakeAudioContext {
  state: 'running' | 'suspended';
  currentTime = 10;
  destination = {};
  oscillators: FakeOsc[] = [];
  masterPeaks: number[] = [];
  resumeCalls = 0;
  resumeWorks: boolean;
  constructor(state: 'running' | 'suspended' = 'running', resumeWorks = true) {
    this.state = state;
    this.resumeWorks = resumeWorks;
  }
  resume(): Promise<void> {
    this.resumeCalls++;
    if (!this.resumeWorks) return Promise.reject(new Error('gesture needed'));
    this.state = 'running';
    return Promise.resolve();
  }
  suspendCalls = 0;
  /** Set: the suspension ends only when the test calls it. */
  finishSuspend: (() => void) | null = null;
  holdSuspend = false;
  suspend(): Promise<void> {
    this.suspendCalls++;
    const done = () => {
      this.state = 'suspended';
    };
    if (!this.holdSuspend) return Promise.resolve().then(done);
    return new Promise((resolve) => {
      this.finishSuspend = () => resolve(done());
    });
  }
  createGain() {
    const ramps: number[] = [];
    return {
      gain: { setValueAtTime: () => {}, exponentialRampToValueAtTime: (v: number) => ramps.push(v) },
      // The gain that feeds the output is the master; its first ramp reaches the peak.
      connect: (target: unknown) => {
        if (target === this.destination) this.masterPeaks.push(ramps[0]);
      },
    };
  }
  createOscillator() {
    const osc: FakeOsc = { type: 'sine', freq: 0, startAt: -1, stopAt: -1 };
    this.oscillators.push(osc);
    return {
      set type(t: string) {
        osc.type = t;
      },
      frequency: {
        setValueAtTime: (f: number) => {
          osc.freq = f;
        },
      },
      connect: () => {},
      start: (t: number) => {
        osc.startAt = t;
      },
      stop: (t: number) => {
        osc.stopAt = t;
      },
    };
  }
}

let sounds: Sounds;
let ctx: FakeAudioContext;

async function load(state: 'running' | 'suspended' = 'running', resumeWorks = true): Promise<void> {
  vi.resetModules();
  sounds = await import('./sounds');
  ctx = new FakeAudioContext(state, resumeWorks);
  // What the web view offers, as the module looks it up at the first cue.
  vi.stubGlobal('AudioContext', function AudioContext() {
    return ctx;
  });
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(async () => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2025-03-10T12:00:00Z'));
  await load();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('settings', () => {
  it.each([
    [null, 75],
    ['150', 100],
    ['-3', 0],
    ['abc', 75],
    ['42.6', 43],
  ])('stored volume %j reads as %i', (stored, expected) => {
    if (stored !== null) localStorage.setItem('kestrova-sound-effects-volume', stored);
    expect(sounds.getSoundVolume()).toBe(expected);
  });

  it('a preset outside the list is stored as "suave" and announced with it', () => {
    const seen: unknown[] = [];
    window.addEventListener('kestrova:ui-sounds-changed', (e) => seen.push((e as CustomEvent).detail));
    sounds.setSoundPreset('rock');
    expect(localStorage.getItem('kestrova-sound-effects-preset')).toBe('suave');
    expect(seen).toEqual([{ enabled: true, volume: 75, preset: 'suave' }]);
  });

  it('sounds are on unless stored exactly "false"', () => {
    localStorage.setItem('kestrova-sound-effects-enabled', 'FALSE');
    expect(sounds.areSoundsEnabled()).toBe(true);
    sounds.setSoundsEnabled(false);
    expect(sounds.areSoundsEnabled()).toBe(false);
    sounds.playSound('success');
    expect(ctx.oscillators).toHaveLength(0);
  });
});

describe('playing cues', () => {
  it('"sino" action plays one 1318.51 Hz sine of 65 ms', () => {
    localStorage.setItem('kestrova-sound-effects-preset', 'sino');
    sounds.playSound('action');
    expect(ctx.oscillators).toHaveLength(1);
    const [o] = ctx.oscillators;
    expect(o).toMatchObject({ type: 'sine', freq: 1318.51, startAt: 10 });
    expect(o.stopAt - o.startAt).toBeCloseTo(0.065 + 0.02, 6);
  });

  it('the peak follows the volume curve and a volume of 0 plays nothing', () => {
    localStorage.setItem('kestrova-sound-effects-volume', '50');
    sounds.playSound('error');
    expect(ctx.masterPeaks[0]).toBeCloseTo(0.18 * 0.5 ** 0.72, 9);
    localStorage.setItem('kestrova-sound-effects-volume', '0');
    vi.advanceTimersByTime(1000);
    sounds.playSound('success');
    expect(ctx.oscillators).toHaveLength(2);
  });

  it('two navigations 50 ms apart play one cue; 90 ms apart play two', () => {
    sounds.playSound('navigation');
    vi.advanceTimersByTime(50);
    sounds.playSound('action');
    expect(ctx.oscillators).toHaveLength(1);
    vi.advanceTimersByTime(40);
    sounds.playSound('navigation');
    expect(ctx.oscillators).toHaveLength(2);
  });

  it('notifications chime at most once per 500 ms', () => {
    sounds.playSound('notification');
    vi.advanceTimersByTime(499);
    sounds.playSound('notification');
    expect(ctx.oscillators).toHaveLength(2);
    vi.advanceTimersByTime(1);
    sounds.playSound('notification');
    expect(ctx.oscillators).toHaveLength(4);
  });

  it('the start-up cue plays once per page load', () => {
    sounds.playSound('startup');
    sounds.playSound('startup');
    expect(ctx.oscillators).toHaveLength(3);
  });

  it('without audio synthesis nothing plays and nothing throws', async () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(() => sounds.playSound('success')).not.toThrow();
    vi.stubGlobal('AudioContext', function AudioContext() {
      throw new Error('no audio');
    });
    expect(() => sounds.playSound('error')).not.toThrow();
  });
});

describe('deferred start-up cue', () => {
  it('a suspended context defers the chime to the first click, and several clicks play it once', async () => {
    await load('suspended', false);
    sounds.installSoundListeners();
    sounds.playSound('startup');
    await flush();
    expect(ctx.oscillators).toHaveLength(0);

    ctx.resumeWorks = true;
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    await flush();
    await vi.advanceTimersByTimeAsync(140);
    expect(ctx.oscillators).toHaveLength(3);
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    await vi.advanceTimersByTimeAsync(200);
    expect(ctx.oscillators).toHaveLength(3);
  });
});

describe('click listener', () => {
  it.each([
    ['<button id="t">ok</button>', 1],
    ['<button id="t" disabled>no</button>', 0],
    ['<div role="button" aria-disabled="true"><span id="t">x</span></div>', 0],
    ['<a href="/x"><span id="t">link</span></a>', 1],
    ['<p id="t">texto</p>', 0],
    ['<input id="t" type="checkbox">', 1],
    ['<input id="t" type="text">', 0],
    ['<div data-sound-action><i id="t"></i></div>', 1],
  ])('%s plays %i cue(s)', async (html, expected) => {
    sounds.installSoundListeners();
    document.body.innerHTML = html;
    document.getElementById('t')!.click();
    await flush();
    expect(ctx.oscillators.length).toBe(expected);
  });

  it('a notices update plays the notification cue unless it is not a creation', async () => {
    sounds.installSoundListeners();
    window.dispatchEvent(new CustomEvent('notificacoes-updated', { detail: { action: 'read' } }));
    expect(ctx.oscillators).toHaveLength(0);
    window.dispatchEvent(new CustomEvent('notificacoes-updated', { detail: { action: 'created' } }));
    expect(ctx.oscillators).toHaveLength(2);
  });
});

// WebKit's audio thread runs as long as the context does, silent or not.
describe('going quiet between cues', () => {
  it('the context is suspended once the last cue has faded, and the next cue resumes it and is heard', async () => {
    sounds.playSound('success');
    await vi.advanceTimersByTimeAsync(1000);
    expect(ctx.state).toBe('running');
    sounds.playSound('action');
    await vi.advanceTimersByTimeAsync(1500);
    expect(ctx.state).toBe('running');
    await vi.advanceTimersByTimeAsync(200);
    expect(ctx.suspendCalls).toBe(1);
    expect(ctx.state).toBe('suspended');

    const before = ctx.oscillators.length;
    sounds.playSound('action');
    await flush();
    expect(ctx.resumeCalls).toBe(1);
    expect(ctx.oscillators.length).toBe(before + 1);
    expect(ctx.state).toBe('running');
  });

  it('a cue asked while the suspension is under way waits for it, then resumes and plays', async () => {
    ctx.holdSuspend = true;
    sounds.playSound('success');
    await vi.advanceTimersByTimeAsync(2000);
    expect(ctx.suspendCalls).toBe(1);
    const before = ctx.oscillators.length;
    sounds.playSound('error');
    await flush();
    expect(ctx.oscillators.length).toBe(before);
    ctx.finishSuspend!();
    await flush();
    expect(ctx.resumeCalls).toBe(1);
    expect(ctx.oscillators.length).toBeGreaterThan(before);
    expect(ctx.state).toBe('running');
  });

  it('a click that only resumes the context lets it go quiet again', async () => {
    await load('suspended');
    sounds.installSoundListeners();
    document.body.dispatchEvent(new MouseEvent('pointerdown', { bubbles: true }));
    await flush();
    expect(ctx.state).toBe('running');
    await vi.advanceTimersByTimeAsync(1600);
    expect(ctx.state).toBe('suspended');
  });
});

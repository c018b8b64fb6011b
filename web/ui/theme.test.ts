// @vitest-environment jsdom
// The presentation switches and the kiosk keys: what a stored value or a
// reported piece of hardware turns into, and which keys never reach the page.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  LOW_END_SUGGESTED_KEY,
  applyBrightness,
  applyDarkTheme,
  applyPerformanceMode,
  brightnessFactor,
  detectLowEndHardware,
  installKioskHardening,
  isBlockedKioskKey,
  isLowEndActive,
  isLowEndMode,
  isWeakHardware,
  setLowEndMode,
} from './theme';

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  root.removeAttribute('data-low-end');
  root.removeAttribute('data-perf');
  root.style.removeProperty('--ui-brightness');
});

describe('brightness', () => {
  it.each([
    ['130', '1.15'],
    ['85', '0.85'],
    ['60', '0.85'],
    ['100', '1.00'],
    ['abc', '1.00'],
    ['', '1.00'],
    ['  ', '1.00'],
    [null, '1.00'],
  ])('a stored %j gives the factor %s', (stored, factor) => {
    expect(brightnessFactor(stored)).toBe(factor);
  });

  it('a blocked storage keeps the defaults: dark, 1.00, low-end off, performance layer on', () => {
    localStorage.setItem('kestrova-low-end-mode', 'true');
    const blocked = () => {
      throw new Error('SecurityError');
    };
    const spies = [
      vi.spyOn(Storage.prototype, 'getItem').mockImplementation(blocked),
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(blocked),
    ];
    try {
      root.removeAttribute('data-theme');
      expect(() => {
        applyDarkTheme();
        applyBrightness();
        detectLowEndHardware({ cpus: 8, memoryGb: 16 });
        applyPerformanceMode();
      }).not.toThrow();
      expect(root.getAttribute('data-theme')).toBe('dark');
      expect(root.style.getPropertyValue('--ui-brightness')).toBe('1.00');
      expect(isLowEndMode()).toBe(false);
      expect(root.hasAttribute('data-low-end')).toBe(false);
      expect(root.getAttribute('data-perf')).toBe('1');
    } finally {
      for (const spy of spies) spy.mockRestore();
    }
  });
});

describe('low-end mode', () => {
  it.each([
    [{ cpus: 2, memoryGb: 4 }, true],
    [{ cpus: 4, memoryGb: 2 }, true],
    [{ cpus: 4, memoryGb: 8 }, false],
    [{ cpus: 2, memoryGb: 8 }, false],
    [{}, false],
  ])('hardware %j is suggested the low-end mode: %s', (hardware, weak) => {
    expect(isWeakHardware(hardware)).toBe(weak);
    detectLowEndHardware(hardware);
    expect(sessionStorage.getItem(LOW_END_SUGGESTED_KEY)).toBe(weak ? 'true' : null);
    // A suggestion never switches the mode on by itself.
    expect(isLowEndActive()).toBe(false);
  });

  it.each([
    ['true', true],
    ['1', true],
    ['yes', false],
    ['false', false],
  ])('a stored switch %j turns the mode on at boot: %s', (stored, on) => {
    localStorage.setItem('kestrova-low-end-mode', stored);
    expect(isLowEndMode()).toBe(on);
    detectLowEndHardware({ cpus: 8, memoryGb: 16 });
    expect(root.getAttribute('data-low-end')).toBe(on ? '1' : null);
  });

  it('switching it off keeps the performance layer, and each switch is announced', () => {
    applyPerformanceMode();
    const seen: unknown[] = [];
    const listener = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('kestrova:low-end-mode-changed', listener);
    setLowEndMode(true);
    expect(root.getAttribute('data-low-end')).toBe('1');
    setLowEndMode(false);
    window.removeEventListener('kestrova:low-end-mode-changed', listener);
    expect(root.hasAttribute('data-low-end')).toBe(false);
    expect(root.getAttribute('data-perf')).toBe('1');
    expect(localStorage.getItem('kestrova-low-end-mode')).toBe('false');
    expect(seen).toEqual([{ enabled: true }, { enabled: false }]);
  });
});

describe('kiosk keys', () => {
  const key = (k: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'shiftKey', boolean>> = {}) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    ...mods,
  });

  it.each([
    ['F5', key('F5'), true],
    ['Ctrl+R', key('r', { ctrlKey: true }), true],
    ['Ctrl+Shift+R', key('R', { ctrlKey: true, shiftKey: true }), true],
    ['Cmd+R', key('r', { metaKey: true }), true],
    ['F12', key('F12'), true],
    ['Ctrl+Shift+I', key('I', { ctrlKey: true, shiftKey: true }), true],
    ['Ctrl+Shift+J', key('J', { ctrlKey: true, shiftKey: true }), true],
    ['Ctrl+Shift+C', key('C', { ctrlKey: true, shiftKey: true }), true],
    ['Ctrl+F', key('f', { ctrlKey: true }), false],
    ['Ctrl+C', key('c', { ctrlKey: true }), false],
    ['Ctrl+P', key('p', { ctrlKey: true }), false],
    ['R alone', key('r'), false],
  ])('%s is stopped: %s', (_, event, blocked) => {
    expect(isBlockedKioskKey(event)).toBe(blocked);
  });

  it('stops reload keys before page handlers, and refuses the context menu and dropped files', () => {
    installKioskHardening(window);
    const pageSaw: string[] = [];
    document.addEventListener('keydown', (e) => pageSaw.push(e.key));
    const f5 = new KeyboardEvent('keydown', { key: 'F5', bubbles: true, cancelable: true });
    const find = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true });
    document.body.dispatchEvent(f5);
    document.body.dispatchEvent(find);
    expect(f5.defaultPrevented).toBe(true);
    expect(find.defaultPrevented).toBe(false);
    expect(pageSaw).toEqual(['f']);
    for (const type of ['contextmenu', 'dragover', 'drop']) {
      const e = new Event(type, { bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      expect(e.defaultPrevented, type).toBe(true);
    }
  });
});

// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { EVENTS, emitEvent, matchesStorageKey } from './events';

describe('matchesStorageKey', () => {
  it.each([
    ['sales', true],
    ['sales:ping', true],
    ['sales:fallback-snapshot', true],
    ['kestrova:0f8fad5b-d9cb-469f-a165-70867728950e:sales', true],
    ['kestrova:0f8fad5b-d9cb-469f-a165-70867728950e:sales:ping', true],
    ['kestrova::sales:fallback-snapshot', true],
    ['salesX', false],
    ['sales_extra', false],
    ['kestrova:x:sales:other', false],
    ['kestrova-vendas-updated', false],
    ['', false],
    [null, false],
  ])('%j concerns the collection sales: %j', (key, expected) => {
    expect(matchesStorageKey(key, 'sales')).toBe(expected);
  });
});

describe('emitEvent', () => {
  it('dispatches synchronously with the detail, and a failing listener never reaches the caller', () => {
    const seen: unknown[] = [];
    const record = (e: Event) => seen.push((e as CustomEvent).detail);
    const broken = () => {
      throw new Error('listener bug');
    };
    const swallow = (e: ErrorEvent) => e.preventDefault();
    window.addEventListener('error', swallow);
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, broken);
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, record);
    expect(() => emitEvent(EVENTS.PINNED_PRODUCTS_CHANGED, { ids: ['p1'] })).not.toThrow();
    expect(seen).toEqual([{ ids: ['p1'] }]);
    window.removeEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, broken);
    window.removeEventListener('error', swallow);
  });

  it('names the interface-setting events', () => {
    expect(EVENTS).toEqual({
      PINNED_PRODUCTS_CHANGED: 'kestrova:pinned-products-changed',
      THEME_CHANGED: 'kestrova:theme-changed',
      PERF_MODE_CHANGED: 'kestrova:perf-mode-changed',
      LOW_END_MODE_CHANGED: 'kestrova:low-end-mode-changed',
      UI_SOUNDS_CHANGED: 'kestrova:ui-sounds-changed',
    });
  });
});

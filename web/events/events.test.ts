// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { emitChangeEvent } from './change-events';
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
  it('dispatches synchronously, carrying the detail', () => {
    const seen: unknown[] = [];
    const record = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, record);
    emitEvent(EVENTS.PINNED_PRODUCTS_CHANGED, { ids: ['p1'] });
    expect(seen).toEqual([{ ids: ['p1'] }]);
    window.removeEventListener(EVENTS.PINNED_PRODUCTS_CHANGED, record);
  });

  // The services and the data store announce from Node too (tests, benchmarks).
  it.each([
    ['emitEvent', () => emitEvent(EVENTS.THEME_CHANGED, 'dark')],
    ['emitChangeEvent', () => emitChangeEvent('kestrova-venda-criada', { id: 'v1' }, 'kestrova-vendas-updated')],
  ])('%s where there is no window does nothing and never throws', (_name, announce) => {
    vi.stubGlobal('window', undefined);
    try {
      expect(announce).not.toThrow();
    } finally {
      vi.unstubAllGlobals();
    }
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

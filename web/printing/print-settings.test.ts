// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import {
  DEFAULT_PRINT_PROFILE,
  DEFAULT_THERMAL_PRINT_SETTINGS,
  PAPER_SIZE_KEY,
  PRINT_PROFILE_KEY,
  THERMAL_SETTINGS_KEY,
  getPrintProfile,
  getThermalPrintSettings,
  normalizeThermalPrintSettings,
  saveThermalPrintSettings,
} from './print-settings';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';
const STORE_KEY = `${THERMAL_SETTINGS_KEY}:${STORE}`;

beforeEach(() => {
  localStorage.clear();
  data.persistStoreId(STORE, { force: true });
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('normalising the thermal settings', () => {
  it.each<[string, Record<string, unknown>, Record<string, unknown>]>([
    ['an unknown preset without paper', { printerProfile: 'hp-laser' }, { printerProfile: 'generic-pos-80', paperWidth: '80' }],
    [
      'goldensky-58 without sizes',
      { printerProfile: 'goldensky-58' },
      { paperWidth: '58', usefulWidthMm: 48, innerMarginMm: 1.5, fontSizePx: 11, lineHeight: 1.18 },
    ],
    ['columns over the bound', { columns80mm: 70 }, { columns80mm: 64 }],
    ['columns rounded up into the bound', { columns80mm: 39.5 }, { columns80mm: 40 }],
    ['columns that are no number', { columns80mm: 'muitas', columns58mm: true }, { columns80mm: 48, columns58mm: 32 }],
    ['a null column count', { columns58mm: null }, { columns58mm: 24 }],
    ['numeric text', { columns58mm: ' 30 ', fontSizePx: '14' }, { columns58mm: 30, fontSizePx: 14 }],
    ['feed lines under the bound', { finalFeedLines: 4 }, { finalFeedLines: 5 }],
    ['a zero margin kept, a zero width replaced', { innerMarginMm: 0, usefulWidthMm: 0 }, { innerMarginMm: 0, usefulWidthMm: 72 }],
    ['unknown backend and density', { backend: 'pdf', printDensity: 'tiny' }, { backend: 'native-escpos', printDensity: 'normal' }],
    [
      'switches kept as stored, null replaced',
      { showLogo: false, autoCut: null, silentPrinting: 'sim' },
      { showLogo: false, autoCut: true, silentPrinting: 'sim' },
    ],
    ['extra fields carried over', { cor: 'azul' }, { cor: 'azul' }],
  ])('%s', (_case, stored, expected) => {
    expect(normalizeThermalPrintSettings(stored)).toMatchObject(expected);
  });

  it('writes the fields in the table order', () => {
    expect(Object.keys(normalizeThermalPrintSettings({ extra: 1, autoCut: false }))).toEqual([
      ...Object.keys(DEFAULT_THERMAL_PRINT_SETTINGS),
      'extra',
    ]);
  });
});

describe('reading the settings and the profile', () => {
  it('answers the defaults for nothing stored, and for an unreadable per-store value even when the global one is valid', () => {
    expect(getThermalPrintSettings()).toEqual(DEFAULT_THERMAL_PRINT_SETTINGS);
    localStorage.setItem(THERMAL_SETTINGS_KEY, JSON.stringify({ paperWidth: '58' }));
    expect(getThermalPrintSettings().paperWidth).toBe('58');
    localStorage.setItem(STORE_KEY, '{quebrado');
    expect(getThermalPrintSettings()).toEqual(DEFAULT_THERMAL_PRINT_SETTINGS);
  });

  it('reads the global value when the per-store value is empty', () => {
    localStorage.setItem(STORE_KEY, '');
    localStorage.setItem(THERMAL_SETTINGS_KEY, JSON.stringify({ printerProfile: 'epson-tm-t20' }));
    expect(getThermalPrintSettings()).toMatchObject({ printerProfile: 'epson-tm-t20', lineHeight: 1.22 });
  });

  it('answers a stored profile as stored, with engine always escpos', () => {
    localStorage.setItem(PRINT_PROFILE_KEY, JSON.stringify({ engine: 'html', preset: '58mm', scale: 'x', printerName: 'Elgin' }));
    expect(getPrintProfile()).toEqual({ ...DEFAULT_PRINT_PROFILE, engine: 'escpos', preset: '58mm', scale: 'x', printerName: 'Elgin' });
    localStorage.setItem(PRINT_PROFILE_KEY, 'não é json');
    expect(getPrintProfile()).toEqual(DEFAULT_PRINT_PROFILE);
  });
});

describe('saving the thermal settings', () => {
  it.each([
    ['58', '"58mm"', '58mm'],
    ['80', '"80mm"', '80mm'],
  ] as const)('paper %s writes the JSON string %s and the profile preset %s, in every copy', async (paperWidth, stored, preset) => {
    await saveThermalPrintSettings({ paperWidth });
    const json = localStorage.getItem(STORE_KEY);
    expect(JSON.parse(json ?? 'null')).toMatchObject({ paperWidth });
    expect(localStorage.getItem(THERMAL_SETTINGS_KEY)).toBe(json);
    expect(localStorage.getItem(PAPER_SIZE_KEY)).toBe(stored);
    expect(getPrintProfile().preset).toBe(preset);
    expect(await data.kvGet(`ui_pref:${STORE_KEY}`)).toBe(json);
    expect(await data.kvGet(`ui_pref:${PAPER_SIZE_KEY}`)).toBe(stored);
  });

  it('stops at a failing mirror write: earlier steps written, its local value written, later steps undone', async () => {
    const kvSet = data.kvSet;
    vi.spyOn(data, 'kvSet').mockImplementation((key, value) =>
      key === `ui_pref:${THERMAL_SETTINGS_KEY}` ? Promise.reject('database is locked') : kvSet(key, value),
    );
    await expect(saveThermalPrintSettings({ paperWidth: '58' })).rejects.toBe('database is locked');
    expect(localStorage.getItem(STORE_KEY)).toContain('"58"');
    expect(localStorage.getItem(THERMAL_SETTINGS_KEY)).toContain('"58"');
    expect(localStorage.getItem(PAPER_SIZE_KEY)).toBeNull();
    expect(localStorage.getItem(PRINT_PROFILE_KEY)).toBeNull();
  });

  it('uses "default" in the per-store key when no store is active', async () => {
    localStorage.clear();
    delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
    vi.spyOn(data, 'getStoreIdOrDefault').mockImplementation((fallback = 'default') => fallback);
    await saveThermalPrintSettings({});
    expect(localStorage.getItem(`${THERMAL_SETTINGS_KEY}:default`)).not.toBeNull();
  });
});

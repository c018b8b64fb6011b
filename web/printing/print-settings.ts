// Print settings: the print profile (which printer, which thermal paper,
// offset and scale of thermal HTML prints), the four thermal-printer
// presets and the thermal print settings of each store. Each lives in local
// storage with a `kv` mirror kept by the interface-preference operations.
//
// Reads are synchronous, never fail and never wait for the mirror; the
// first read of a page life starts the hydration from `kv` without waiting,
// so a read before it ends sees what local storage held.
//
// Easy to get wrong:
// - the per-store key is built by hand ("<key>:<storeId|default>"), not
//   through the scoped-storage helpers, and a present per-store value wins
//   even when it is unreadable (then the defaults, not the global value);
// - `kestrova-tamanho-papel` holds a JSON string ("\"80mm\"");
// - a failed mirror write fails the save after its own local write, leaving
//   the earlier steps written and the later ones undone.
import { getStoreIdOrDefault, hydratePref, readPrefString, setPref } from '../access';

export const PRINT_PROFILE_KEY = 'kspdv_print_profile_v1';
export const THERMAL_SETTINGS_KEY = 'kestrova-thermal-print-settings-v1';
export const PAPER_SIZE_KEY = 'kestrova-tamanho-papel';

type ThermalPreset = '80mm' | '58mm';

export interface PrintProfile {
  engine: string;
  preset: ThermalPreset | string;
  offsetLeftMm: number;
  offsetTopMm: number;
  scale: number;
  printerName?: string;
  [field: string]: unknown;
}

export const DEFAULT_PRINT_PROFILE: Readonly<PrintProfile> = Object.freeze({
  engine: 'escpos',
  preset: '80mm',
  offsetLeftMm: 0,
  offsetTopMm: 0,
  scale: 1,
});

interface PrinterProfile {
  id: string;
  label: string;
  defaultPaperWidth: '80' | '58';
  usefulWidthMm: number;
  innerMarginMm: number;
  fontSizePx: number;
  lineHeight: number;
}

export const PRINTER_PROFILES: readonly PrinterProfile[] = Object.freeze([
  {
    id: 'generic-pos-58',
    label: 'POS-58 / Genérica 58mm',
    defaultPaperWidth: '58',
    usefulWidthMm: 48,
    innerMarginMm: 2,
    fontSizePx: 11,
    lineHeight: 1.22,
  },
  {
    id: 'generic-pos-80',
    label: 'Genérica 80mm',
    defaultPaperWidth: '80',
    usefulWidthMm: 72,
    innerMarginMm: 2,
    fontSizePx: 12,
    lineHeight: 1.24,
  },
  {
    id: 'epson-tm-t20',
    label: 'Epson TM-T20',
    defaultPaperWidth: '80',
    usefulWidthMm: 72,
    innerMarginMm: 2,
    fontSizePx: 12,
    lineHeight: 1.22,
  },
  {
    id: 'goldensky-58',
    label: 'Goldensky / Gprinter 58mm',
    defaultPaperWidth: '58',
    usefulWidthMm: 48,
    innerMarginMm: 1.5,
    fontSizePx: 11,
    lineHeight: 1.18,
  },
]);

const FALLBACK_PRESET_ID = 'generic-pos-80';

export interface ThermalPrintSettings {
  paperWidth: '80' | '58';
  printerProfile: string;
  backend: 'native-escpos' | 'browser-route';
  usefulWidthMm: number;
  innerMarginMm: number;
  fontSizePx: number;
  lineHeight: number;
  printDensity: 'normal' | 'compact' | 'dense';
  showLogo: boolean;
  showQrCode: boolean;
  showFooterCut: boolean;
  autoCloseAfterPrint: boolean;
  silentPrinting: boolean;
  columns80mm: number;
  columns58mm: number;
  autoCut: boolean;
  finalFeedLines: number;
  [field: string]: unknown;
}

// The values of the preset generic-pos-80, in the order they are written.
export const DEFAULT_THERMAL_PRINT_SETTINGS: Readonly<ThermalPrintSettings> = Object.freeze({
  paperWidth: '80',
  printerProfile: 'generic-pos-80',
  backend: 'native-escpos',
  usefulWidthMm: 72,
  innerMarginMm: 2,
  fontSizePx: 12,
  lineHeight: 1.24,
  printDensity: 'normal',
  showLogo: true,
  showQrCode: false,
  showFooterCut: true,
  autoCloseAfterPrint: true,
  silentPrinting: true,
  columns80mm: 48,
  columns58mm: 32,
  autoCut: true,
  finalFeedLines: 6,
});

const SWITCHES = ['showLogo', 'showQrCode', 'showFooterCut', 'autoCloseAfterPrint', 'silentPrinting', 'autoCut'] as const;

function findPrinterProfile(id: unknown): PrinterProfile {
  return (
    PRINTER_PROFILES.find((profile) => profile.id === id) ?? (PRINTER_PROFILES.find((profile) => profile.id === FALLBACK_PRESET_ID) as PrinterProfile)
  );
}

function thermalSettingsStoreKey(): string {
  return `${THERMAL_SETTINGS_KEY}:${getStoreIdOrDefault('default')}`;
}

// Numeric text counts; a JSON null reads as 0; anything else is no number.
function readNumber(value: unknown): number {
  if (value === null) return 0;
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

function boundedInteger(value: unknown, min: number, max: number, fallback: number): number {
  const n = readNumber(value);
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, Math.round(n)));
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}

export function normalizeThermalPrintSettings(input: unknown): ThermalPrintSettings {
  const stored = isRecord(input) ? input : {};
  const preset = findPrinterProfile(stored.printerProfile);
  const out: ThermalPrintSettings = { ...DEFAULT_THERMAL_PRINT_SETTINGS, ...stored };
  out.printerProfile = preset.id;
  out.paperWidth = stored.paperWidth === '80' || stored.paperWidth === '58' ? stored.paperWidth : preset.defaultPaperWidth;
  out.backend = stored.backend === 'browser-route' ? 'browser-route' : 'native-escpos';
  out.printDensity = stored.printDensity === 'compact' || stored.printDensity === 'dense' ? stored.printDensity : 'normal';
  const sized = (key: 'usefulWidthMm' | 'innerMarginMm' | 'fontSizePx' | 'lineHeight', ok: (n: number) => boolean) => {
    const n = readNumber(stored[key]);
    out[key] = Number.isFinite(n) && ok(n) ? n : preset[key];
  };
  sized('usefulWidthMm', (n) => n > 0);
  sized('innerMarginMm', (n) => n >= 0);
  sized('fontSizePx', (n) => n >= 8);
  sized('lineHeight', (n) => n >= 1);
  for (const key of SWITCHES) {
    const value = stored[key];
    (out as Record<string, unknown>)[key] = value === null || value === undefined ? DEFAULT_THERMAL_PRINT_SETTINGS[key] : value;
  }
  out.columns80mm = boundedInteger(stored.columns80mm, 40, 64, DEFAULT_THERMAL_PRINT_SETTINGS.columns80mm);
  out.columns58mm = boundedInteger(stored.columns58mm, 24, 42, DEFAULT_THERMAL_PRINT_SETTINGS.columns58mm);
  out.finalFeedLines = boundedInteger(stored.finalFeedLines, 5, 12, DEFAULT_THERMAL_PRINT_SETTINGS.finalFeedLines);
  return out;
}

let profileHydrationStarted = false;
let thermalHydrationStarted = false;

function startHydration(key: string): void {
  hydratePref(key).catch(() => undefined);
}

export function getPrintProfile(): PrintProfile {
  if (!profileHydrationStarted) {
    profileHydrationStarted = true;
    startHydration(PRINT_PROFILE_KEY);
  }
  const text = readPrefString(PRINT_PROFILE_KEY);
  if (text === '') return { ...DEFAULT_PRINT_PROFILE };
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ...DEFAULT_PRINT_PROFILE };
  }
  return { ...DEFAULT_PRINT_PROFILE, ...(isRecord(parsed) ? parsed : {}), engine: 'escpos' };
}

// The local copy is written at once; the mirror write is not waited for and
// its failure is not reported.
export function savePrintProfile(profile: PrintProfile): void {
  setPref(PRINT_PROFILE_KEY, JSON.stringify(profile)).catch(() => undefined);
}

export function getThermalPrintSettings(): ThermalPrintSettings {
  const storeKey = thermalSettingsStoreKey();
  if (!thermalHydrationStarted) {
    thermalHydrationStarted = true;
    startHydration(THERMAL_SETTINGS_KEY);
    startHydration(storeKey);
  }
  let text = readPrefString(storeKey);
  if (text === '') text = readPrefString(THERMAL_SETTINGS_KEY);
  if (text === '') return normalizeThermalPrintSettings({});
  try {
    return normalizeThermalPrintSettings(JSON.parse(text));
  } catch {
    return normalizeThermalPrintSettings({});
  }
}

export async function saveThermalPrintSettings(settings: Partial<ThermalPrintSettings>): Promise<void> {
  const normalized = normalizeThermalPrintSettings(settings);
  const json = JSON.stringify(normalized);
  const preset: ThermalPreset = normalized.paperWidth === '80' ? '80mm' : '58mm';
  await setPref(thermalSettingsStoreKey(), json);
  await setPref(THERMAL_SETTINGS_KEY, json);
  await setPref(PAPER_SIZE_KEY, JSON.stringify(preset));
  savePrintProfile({ ...getPrintProfile(), preset });
}

// The print route's receipt: its settings from the route, the number grid of
// an unlock pattern, the density tables and the printed page size.
//
// Easy to get wrong: the grid reads the stored 0-based points, takes 1..9 as
// an older 1-based form, and keeps a repeated point at its first place.
import { errorText } from '../platform';
import { PRINTER_PROFILES } from './print-settings';
import { setPrintPageSize } from './printer-bridge';
import type { ThermalPrintSettings } from './print-settings';

const THERMAL_PAGE_STYLE_ID = 'kestrova-thermal-page-style';

export const DENSITY_VARIABLES: Record<'compact' | 'normal' | 'dense', Record<string, string>> = {
  compact: {
    '--section-gap-mm': '0.72mm',
    '--header-gap-mm': '0.55mm',
    '--items-pad-mm': '0.48mm',
    '--item-gap-mm': '0.48mm',
    '--item-note-gap-mm': '0.08mm',
    '--totals-pad-mm': '0.5mm',
    '--grand-gap-mm': '0.12mm',
    '--cut-gap-mm': '0.35mm',
    '--logo-width-mm': '12mm',
    '--logo-height-mm': '6mm',
    '--logo-gap-mm': '0.35mm',
    '--title-gap-mm': '0.16mm',
    '--doc-gap-mm': '0.2mm',
    '--row-gap-mm': '1.1mm',
    '--store-font-boost-px': '1px',
    '--detail-font-adjust-px': '-2px',
    '--grand-font-boost-px': '1px',
  },
  normal: {
    '--section-gap-mm': '1.1mm',
    '--header-gap-mm': '0.8mm',
    '--items-pad-mm': '0.8mm',
    '--item-gap-mm': '0.8mm',
    '--item-note-gap-mm': '0.1mm',
    '--totals-pad-mm': '0.8mm',
    '--grand-gap-mm': '0.2mm',
    '--cut-gap-mm': '0.6mm',
    '--logo-width-mm': '16mm',
    '--logo-height-mm': '8mm',
    '--logo-gap-mm': '0.8mm',
    '--title-gap-mm': '0.25mm',
    '--doc-gap-mm': '0.35mm',
    '--row-gap-mm': '1.8mm',
    '--store-font-boost-px': '2px',
    '--detail-font-adjust-px': '-1px',
    '--grand-font-boost-px': '2px',
  },
  dense: {
    '--section-gap-mm': '1.4mm',
    '--header-gap-mm': '1.05mm',
    '--items-pad-mm': '1mm',
    '--item-gap-mm': '1mm',
    '--item-note-gap-mm': '0.18mm',
    '--totals-pad-mm': '1mm',
    '--grand-gap-mm': '0.3mm',
    '--cut-gap-mm': '0.8mm',
    '--logo-width-mm': '18mm',
    '--logo-height-mm': '9mm',
    '--logo-gap-mm': '0.9mm',
    '--title-gap-mm': '0.35mm',
    '--doc-gap-mm': '0.45mm',
    '--row-gap-mm': '2.3mm',
    '--store-font-boost-px': '3px',
    '--detail-font-adjust-px': '0px',
    '--grand-font-boost-px': '3px',
  },
};

// Tail after the measured receipt, in mm: [with cut mark, without].
const DENSITY_TAIL: Record<'compact' | 'normal' | 'dense', [number, number]> = {
  compact: [1.4, 0.8],
  normal: [2.2, 1.2],
  dense: [2.8, 1.5],
};

export function densityOf(value: unknown): 'compact' | 'normal' | 'dense' {
  return value === 'compact' || value === 'dense' ? value : 'normal';
}

export function receiptHeightMm(px: number, density: unknown, showFooterCut: boolean): number {
  const tail = DENSITY_TAIL[densityOf(density)][showFooterCut ? 0 : 1];
  return (px * 25.4) / 96 + tail;
}

// A route paper unlike the settings' takes the sizes of a preset of that
// paper: the settings' own preset when it matches, else the generic one.
export function routePrintSettings(base: ThermalPrintSettings, paper: string | null, profile: string | null): ThermalPrintSettings {
  const settings: ThermalPrintSettings = { ...base };
  if (profile) settings.printerProfile = profile;
  if ((paper === '80' || paper === '58') && paper !== base.paperWidth) {
    settings.paperWidth = paper;
    const own = PRINTER_PROFILES.find((p) => p.id === base.printerProfile && p.defaultPaperWidth === paper);
    const preset = own ?? PRINTER_PROFILES.find((p) => p.id === `generic-pos-${paper}`);
    if (preset) {
      settings.usefulWidthMm = preset.usefulWidthMm;
      settings.innerMarginMm = preset.innerMarginMm;
      settings.fontSizePx = preset.fontSizePx;
      settings.lineHeight = preset.lineHeight;
    }
  }
  return settings;
}

export function parsePatternPoints(pattern: unknown): number[] {
  const numbers = (String(pattern ?? '').match(/\d+/g) ?? []).map(Number);
  if (!numbers.length) return [];
  let points: number[];
  if (numbers.every((n) => n >= 0 && n <= 8)) points = numbers;
  else if (numbers.every((n) => n >= 1 && n <= 9)) points = numbers.map((n) => n - 1);
  else return [];
  return points.filter((p, i) => points.indexOf(p) === i);
}

export function patternNumberGrid(points: number[]): string {
  const lines: string[] = [];
  for (let row = 0; row < 3; row++) {
    const cells: string[] = [];
    for (let col = 0; col < 3; col++) {
      const place = points.indexOf(row * 3 + col);
      cells.push((place < 0 ? ' ' : String(place + 1)).padStart(2, ' '));
    }
    lines.push(cells.join('  ').replace(/\s+$/, ''));
  }
  return lines.join('\n');
}

// The sheet the route prints on, in mm: the roll's width and the receipt's
// height (22 mm at least), as the page style and the host both get it.
export function thermalSheetSize(paperWidth: string, heightMm: number): { widthMm: number; heightMm: number } {
  const width = paperWidth === '80' ? 80 : 58;
  const height = Number.isFinite(heightMm) ? Math.max(22, heightMm) : 80;
  return { widthMm: width, heightMm: Math.round(height * 100) / 100 };
}

const SHEET_ANNOUNCE_WAIT_MS = 500;

// WebKitGTK prints on the print dialog's default paper (A4) whatever the
// page's @page says, so the host is told the sheet right before print().
// Never fails and never holds the print long: without the host command (the
// Node double, a host that refuses the size) the print goes on as before.
export async function announcePrintSheet(widthMm: number, heightMm: number): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    await Promise.race([
      setPrintPageSize({ widthMm, heightMm, marginMm: 0 }),
      new Promise<void>((resolve) => {
        timer = setTimeout(resolve, SHEET_ANNOUNCE_WAIT_MS);
      }),
    ]);
  } catch (err) {
    console.debug('[Print] folha não informada ao host:', errorText(err));
  } finally {
    clearTimeout(timer);
  }
}

export function applyThermalPageSize(paperWidth: string, heightMm: number): void {
  const { widthMm: width, heightMm: height } = thermalSheetSize(paperWidth, heightMm);
  let style = document.getElementById(THERMAL_PAGE_STYLE_ID) as HTMLStyleElement | null;
  if (!style) {
    style = document.createElement('style');
    style.id = THERMAL_PAGE_STYLE_ID;
    // The page's policy only admits styles with its nonce.
    const nonce = (document.querySelector<HTMLStyleElement>('style[nonce]')?.nonce ?? '').trim();
    if (nonce) style.nonce = nonce;
    document.head.appendChild(style);
  }
  style.textContent = `@page { size: ${width}mm ${height.toFixed(2)}mm; margin: 0; }`;
}

// The counter's printing choices as the settings page shows them: the paper
// width (kept in three places that must agree: the paper key, the print
// profile and the thermal settings) and the thermal finishing, plus the
// display flags the system tab reports.
import { useCallback, useEffect, useRef, useState, type ChangeEvent } from 'react';
import { readScopedJson, writeScopedJson } from '../../data';
import { logger } from '../../diagnostics';
import {
  getPrintProfile,
  getThermalPrintSettings,
  savePrintProfile,
  saveThermalPrintSettings,
  PAPER_SIZE_KEY,
  type ThermalPrintSettings,
} from '../../printing';
import { showToast } from '../../ui';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { readPaperSize, type PaperSize } from './paper-size';
import { storage } from '../../platform/storage';

function readFlag(key: string): boolean {
  try {
    return readScopedJson<unknown>(key, null).data === 'true';
  } catch {
    return false;
  }
}

type NumberKey = 'columns80mm' | 'columns58mm' | 'finalFeedLines';

export function usePrintSettings() {
  const [message, setMessage] = useState('');
  const [paper, setPaper] = useState<PaperSize>('80mm');
  const [thermal, setThermal] = useState<ThermalPrintSettings>(() => getThermalPrintSettings());
  const [compact, setCompact] = useState(false);
  const [adjustable, setAdjustable] = useState(false);
  const [finishingOpen, setFinishingOpen] = useState(false);
  const messageTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(messageTimer.current), []);

  const reloadLocal = useCallback(() => {
    setPaper(readPaperSize());
    try {
      storage()?.removeItem('kestrova-print-scale');
      storage()?.removeItem('kestrova-tema');
    } catch {
      // storage failures in local reads are ignored
    }
    document.documentElement.setAttribute('data-theme', 'dark');
    setCompact(readFlag('kestrova-compacto'));
    setAdjustable(readFlag('kestrova-ajustavel'));
    setThermal(getThermalPrintSettings());
  }, []);

  const saveThermal = (next: ThermalPrintSettings) => {
    saveThermalPrintSettings(next).catch((err) => {
      logger.error(CONFIG_TEXTS.thermalFailedLog, err);
      showToast(CONFIG_TEXTS.thermalFailed, 'error');
    });
  };

  const choosePaper = (size: PaperSize) => {
    setPaper(size);
    writeScopedJson(PAPER_SIZE_KEY, size);
    savePrintProfile({ ...getPrintProfile(), preset: size });
    const next: ThermalPrintSettings = { ...getThermalPrintSettings(), paperWidth: size === '58mm' ? '58' : '80' };
    setThermal(next);
    saveThermal(next);
    setMessage(CONFIG_TEXTS.paperChanged(size));
    clearTimeout(messageTimer.current);
    messageTimer.current = setTimeout(() => setMessage(''), 3000);
  };

  const changeThermal = (patch: Partial<ThermalPrintSettings>) => {
    const next = { ...thermal, ...patch };
    setThermal(next);
    saveThermal(next);
  };

  const numberField = (key: NumberKey, fallback: number) => (e: ChangeEvent<HTMLInputElement>) => {
    const n = Number.parseInt(e.target.value, 10);
    changeThermal({ [key]: Number.isFinite(n) ? n : fallback } as Partial<ThermalPrintSettings>);
  };

  return { message, paper, thermal, compact, adjustable, finishingOpen, setFinishingOpen, reloadLocal, choosePaper, changeThermal, numberField };
}

export type PrintSettings = ReturnType<typeof usePrintSettings>;

// @vitest-environment jsdom
import { expect, it, vi } from 'vitest';
import { DEFAULT_PRINT_PROFILE, PRINT_PROFILE_KEY, THERMAL_SETTINGS_KEY } from './print-settings';
import { freshPrintWorld } from '../test-support/printing-fixtures';

// A first start with only the kv copies left (local storage was cleared).
it('answers the defaults on the first read and the mirrored value once the hydration has run', async () => {
  const world = await freshPrintWorld();
  await world.data.kvSet(`ui_pref:${PRINT_PROFILE_KEY}`, JSON.stringify({ preset: '58mm', printerName: 'Elgin' }));
  await world.data.kvSet(`ui_pref:${THERMAL_SETTINGS_KEY}`, JSON.stringify({ paperWidth: '58' }));
  const settings = await import('./print-settings');
  expect(settings.getPrintProfile()).toEqual(DEFAULT_PRINT_PROFILE);
  expect(settings.getThermalPrintSettings().paperWidth).toBe('80');
  await vi.waitFor(() => expect(settings.getPrintProfile()).toMatchObject({ preset: '58mm', printerName: 'Elgin' }));
  await vi.waitFor(() => expect(settings.getThermalPrintSettings().paperWidth).toBe('58'));
});

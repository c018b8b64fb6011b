// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { DEFAULT_WARRANTY_TERMS, SETTINGS_TEXTS, getStoreSettings, updateStoreSettings } from './settings';
import { STORE, freshInstallation } from '../test-support/access-fixtures';

beforeEach(async () => {
  await freshInstallation();
  await data.settingsRepo.listAsync();
  await data.settingsRepo.clear();
});

describe('store settings row', () => {
  it('a store without a row gets the default row written and answered', async () => {
    const r = await getStoreSettings();
    expect(r).toEqual({
      success: true,
      data: {
        id: STORE,
        warranty_terms: DEFAULT_WARRANTY_TERMS,
        warranty_terms_pinned: false,
        warranty_terms_enabled: true,
        default_tecnico: '',
        tecnico_pinned: false,
        default_warranty_months: 3,
        warranty_months_pinned: false,
        print_mode: 'normal',
      },
    });
    expect(data.settingsRepo.getById(STORE)).toMatchObject({ print_mode: 'normal' });
  });

  it('a stored row without tecnico_pinned is completed and written back, its other fields unchanged', async () => {
    await data.settingsRepo.upsert({ id: STORE, warranty_terms: 'Minha garantia', default_tecnico: 7, extra: 'x' });
    const r = await getStoreSettings();
    expect(r.success && r.data).toMatchObject({
      warranty_terms: 'Minha garantia',
      tecnico_pinned: false,
      default_tecnico: '',
      default_warranty_months: 3,
      extra: 'x',
    });
    expect(data.settingsRepo.getById(STORE)).toMatchObject({ tecnico_pinned: false, extra: 'x' });
  });

  it('an update keeps the stored warranty terms and fields callers added', async () => {
    await data.settingsRepo.upsert({ id: STORE, warranty_terms: 'Minha garantia', custom: 1 });
    const r = await updateStoreSettings({ default_tecnico: 'Carlos' });
    expect(r.success && r.data).toMatchObject({ id: STORE, warranty_terms: 'Minha garantia', default_tecnico: 'Carlos', custom: 1 });
  });

  it('a refused write answers its message', async () => {
    const spy = vi.spyOn(data.settingsRepo, 'upsert').mockResolvedValue(null);
    expect(await updateStoreSettings({ print_mode: 'economia' })).toEqual({ success: false, error: SETTINGS_TEXTS.notSaved });
    spy.mockRestore();
  });

  it('without a store identifier both operations answer the store message', async () => {
    const spy = vi.spyOn(data, 'getActiveStoreId').mockReturnValue(null);
    expect(await getStoreSettings()).toEqual({ success: false, error: SETTINGS_TEXTS.noStore });
    expect(await updateStoreSettings({})).toEqual({ success: false, error: 'Selecione uma loja (adicione ?store=UUID na URL).' });
    spy.mockRestore();
  });
});

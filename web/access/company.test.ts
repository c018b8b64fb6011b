// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { COMPANY_TEXTS, applyCompanyPreset, getCompany, removeCompany, saveCompany, toCompanyCache, type Company } from './company';
import { logout } from './session';
import { OTHER_STORE, STORE, freshInstallation, signInAs } from '../test-support/access-fixtures';

const ROW = `company_row:${STORE}`;
const scoped = (key: string) => `kestrova:${STORE}:${key}`;
const local = (key: string) => JSON.parse(localStorage.getItem(scoped(key)) ?? 'null');

beforeEach(async () => {
  await freshInstallation();
  await data.kvRemove(ROW);
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2025-03-10T12:00:00.000Z'));
  signInAs('admin');
});
afterEach(() => vi.useRealTimers());

describe('saving the profile', () => {
  it('a trade name of blanks is refused and nothing is written', async () => {
    expect(await saveCompany({ nome_fantasia: '   ' })).toEqual({ success: false, error: COMPANY_TEXTS.nameRequired });
    expect(await data.kvGet(ROW)).toBeNull();
    expect(localStorage.getItem(scoped('kestrova-company'))).toBeNull();
  });

  it('writes the encrypted row and the four mirrors, the store-keyed ones scoped twice', async () => {
    const r = await saveCompany({ nome_fantasia: ' Loja Kestrova ', cnpj: ' 12.345 ', cidade: '', mensagem_rodape: 'Volte sempre' });
    expect(r.success).toBe(true);
    const company = (r as { company: Company }).company;
    expect(company).toEqual({
      id: expect.any(String),
      store_id: STORE,
      nome_fantasia: 'Loja Kestrova',
      cnpj: '12.345',
      mensagem_rodape: 'Volte sempre',
      created_at: '2025-03-10T12:00:00.000Z',
      updated_at: '2025-03-10T12:00:00.000Z',
    });
    expect(JSON.parse((await data.kvGet(ROW))!)).toEqual(company);
    expect(local(`kestrova-company:${STORE}`)).toEqual(company);
    expect(local('kestrova-company')).toEqual(company);
    const cache = { nome: 'Loja Kestrova', cnpj: '12.345', slogan: 'Volte sempre' };
    expect(local(`kestrova-company-cache:${STORE}`)).toEqual(cache);
    expect(local('kestrova-company-cache')).toEqual(cache);
  });

  it('a second save keeps id and creation date, changes the update time and clears what was left out', async () => {
    const first = (await saveCompany({ nome_fantasia: 'A', cnpj: '1' })) as { company: Company };
    vi.setSystemTime(new Date('2025-03-11T09:00:00.000Z'));
    const second = (await saveCompany({ nome_fantasia: 'B' })) as { company: Company };
    expect(second.company.id).toBe(first.company.id);
    expect(second.company.created_at).toBe(first.company.created_at);
    expect(second.company.updated_at).toBe('2025-03-11T09:00:00.000Z');
    expect(second.company).not.toHaveProperty('cnpj');
  });

  it('a failed kv write answers its message and puts the previous mirrors back', async () => {
    const first = (await saveCompany({ nome_fantasia: 'Antiga' })) as { company: Company };
    const spy = vi.spyOn(data, 'kvSet').mockRejectedValueOnce('database is locked');
    expect(await saveCompany({ nome_fantasia: 'Nova' })).toEqual({ success: false, error: COMPANY_TEXTS.saveFailed });
    spy.mockRestore();
    expect(local('kestrova-company')).toEqual(first.company);
    expect(local('kestrova-company-cache').nome).toBe('Antiga');
  });

  it('a failed first save leaves no mirror behind', async () => {
    const spy = vi.spyOn(data, 'kvSet').mockRejectedValue('database is locked');
    expect((await saveCompany({ nome_fantasia: 'Nova' })).success).toBe(false);
    spy.mockRestore();
    for (const key of ['kestrova-company', 'kestrova-company-cache', `kestrova-company:${STORE}`]) {
      expect(localStorage.getItem(scoped(key))).toBeNull();
    }
  });

  it('only administrators save or remove, whatever the page shows', async () => {
    signInAs('atendente');
    expect(await saveCompany({ nome_fantasia: 'X' })).toEqual({ success: false, error: COMPANY_TEXTS.adminOnly });
    expect(await removeCompany()).toEqual({ success: false, error: COMPANY_TEXTS.adminOnly });
    logout();
    expect((await saveCompany({ nome_fantasia: 'X' })).success).toBe(false);
    expect(await data.kvGet(ROW)).toBeNull();
  });
});

describe('reading the profile', () => {
  it('with the row missing but the store mirror present, the mirror is answered and written back', async () => {
    const mirror = { id: 'c1', store_id: STORE, nome_fantasia: 'Espelho', created_at: 'x', updated_at: 'x' };
    localStorage.setItem(scoped(`kestrova-company:${STORE}`), JSON.stringify(mirror));
    expect(await getCompany()).toEqual({ success: true, company: mirror });
    expect(JSON.parse((await data.kvGet(ROW))!)).toEqual(mirror);
    expect(local('kestrova-company-cache')).toEqual({ nome: 'Espelho' });
  });

  it('a row of another store is ignored, and so is a global mirror of another store', async () => {
    await data.kvSet(ROW, JSON.stringify({ id: 'c', store_id: OTHER_STORE, nome_fantasia: 'Outra' }));
    localStorage.setItem(scoped('kestrova-company'), JSON.stringify({ id: 'g', store_id: OTHER_STORE, nome_fantasia: 'Outra' }));
    localStorage.setItem(scoped('kestrova-company-cache'), '{"nome":"velho"}');
    expect(await getCompany()).toEqual({ success: true, company: null });
    expect(localStorage.getItem(scoped('kestrova-company-cache'))).toBeNull();
  });

  it('an unreadable row falls through to the mirrors', async () => {
    await saveCompany({ nome_fantasia: 'Salva' });
    const spy = vi.spyOn(data, 'kvGet').mockRejectedValueOnce('disk I/O error');
    expect((await getCompany()).company?.nome_fantasia).toBe('Salva');
    spy.mockRestore();
  });
});

describe('removing and presets', () => {
  it('removal clears the row and every mirror', async () => {
    await saveCompany({ nome_fantasia: 'Some' });
    expect(await removeCompany()).toEqual({ success: true });
    expect(await data.kvGet(ROW)).toBeNull();
    expect(await getCompany()).toEqual({ success: true, company: null });
  });

  it('a read answered before a removal cannot bring the removed profile back', async () => {
    await saveCompany({ nome_fantasia: 'Removida' });
    const row = await data.kvGet(ROW);
    let answer: (value: string | null) => void = () => {};
    const spy = vi.spyOn(data, 'kvGet').mockImplementationOnce(() => new Promise((resolve) => (answer = resolve)));
    const reading = getCompany();
    const removing = removeCompany();
    // The removal may finish before the read's answer arrives: let it, then answer.
    await Promise.race([removing, new Promise((resolve) => setTimeout(resolve, 300))]);
    answer(row);
    await reading;
    expect(await removing).toEqual({ success: true });
    spy.mockRestore();
    expect(await getCompany()).toEqual({ success: true, company: null });
    expect(await data.kvGet(ROW)).toBeNull();
  });

  it('an enabled preset becomes the profile only when the store has none with a trade name', async () => {
    localStorage.setItem(scoped('kestrova-company-preset'), JSON.stringify({ enabled: true, data: { nome_fantasia: 'Preset' } }));
    logout();
    await applyCompanyPreset();
    expect((await getCompany()).company?.nome_fantasia).toBe('Preset');
    signInAs('admin');
    await saveCompany({ nome_fantasia: 'Própria' });
    await applyCompanyPreset();
    expect((await getCompany()).company?.nome_fantasia).toBe('Própria');
  });
});

describe('print block', () => {
  it.each([
    [{ nome_fantasia: 'F', razao_social: 'R' }, 'F'],
    [{ nome_fantasia: '', razao_social: 'Razão' }, 'Razão'],
    [{}, 'Empresa não cadastrada'],
  ])('%j prints as %s', (company, nome) => {
    expect(toCompanyCache(company).nome).toBe(nome);
  });
});

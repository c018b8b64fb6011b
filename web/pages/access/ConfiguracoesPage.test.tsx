// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../../data';
import { CompanyProvider } from '../../access';
import { getCompany, saveCompany } from '../../access/company';
import { verifyDeletionCode } from '../../access/deletionCode';
import { STORE, freshInstallation, signInAs } from '../../test-support/access-fixtures';
import { getPrintProfile, getThermalPrintSettings, PAPER_SIZE_KEY } from '../../printing';
import { attachToastReceiver } from '../../ui/toast';
import { CLEANUP_ACTIONS, pageReload } from './CleanupCard';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { ConfiguracoesPage } from './ConfiguracoesPage';
import { normalizePaperSize } from './paper-size';

let toasts: Array<[string, string]> = [];
let detach: () => void = () => {};

beforeEach(async () => {
  await freshInstallation();
  await data.kvRemove(`company_row:${STORE}`);
  await data.kvRemove(`deletion_code:${STORE}`);
  signInAs('admin');
  toasts = [];
  detach = attachToastReceiver((m, t) => toasts.push([m, t]));
});
afterEach(async () => {
  cleanup();
  detach();
  vi.restoreAllMocks();
  // A profile read the page started may still be on its way; reads take
  // turns, so this one returns after it, before the next case clears storage.
  await getCompany();
});

const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, 0));
  });

function renderPage(path = '/configuracoes') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <CompanyProvider>
        <ConfiguracoesPage />
      </CompanyProvider>
    </MemoryRouter>,
  );
}

const field = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement;
const lastToast = () => toasts[toasts.length - 1];
const scopedPaper = () => data.readScopedJson<unknown>(PAPER_SIZE_KEY, null).data;

describe('settings page: paper size', () => {
  it.each([
    ['A4', '80mm'],
    ['a4', '80mm'],
    ['80MM', '80mm'],
    ['80', '80mm'],
    ['58mm', '58mm'],
    ['58MM', '58mm'],
    ['58', '58mm'],
    ['letter', '80mm'],
    [null, '80mm'],
  ])('reads a stored %s as %s', (stored, size) => {
    expect(normalizePaperSize(stored)).toBe(size);
  });

  it('rewrites a stored "A4" as "80mm" when the page opens', async () => {
    data.writeScopedJson(PAPER_SIZE_KEY, 'A4');
    renderPage();
    await settle();
    expect(scopedPaper()).toBe('80mm');
  });

  it('choosing 58 stores it in the paper key, the print profile and the thermal width, and says so', async () => {
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: '🖨️ Impressão' }));
    fireEvent.click(screen.getByRole('button', { name: /58/ }));
    expect(scopedPaper()).toBe('58mm');
    expect(getPrintProfile().preset).toBe('58mm');
    await waitFor(() => expect(getThermalPrintSettings().paperWidth).toBe('58'));
    expect(screen.getByRole('alert').textContent).toBe('Tamanho de papel alterado para 58mm');
    expect(screen.getByRole('button', { name: /58/ }).getAttribute('aria-pressed')).toBe('true');
    await settle();
  });

  it('an emptied column count is stored as its default', async () => {
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: '🖨️ Impressão' }));
    const input = screen.getByLabelText('Colunas 80mm') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '56' } });
    await waitFor(() => expect(getThermalPrintSettings().columns80mm).toBe(56));
    fireEvent.change(input, { target: { value: '' } });
    await waitFor(() => expect(getThermalPrintSettings().columns80mm).toBe(48));
  });
});

describe('settings page: company', () => {
  it('a blank trade name is refused and nothing is written', async () => {
    renderPage();
    await settle();
    fireEvent.change(field('nome_fantasia'), { target: { value: '   ' } });
    fireEvent.change(field('cidade'), { target: { value: 'Recife' } });
    fireEvent.click(screen.getByText(CONFIG_TEXTS.save));
    await settle();
    expect(lastToast()).toEqual([CONFIG_TEXTS.nameRequired, 'warning']);
    expect((await getCompany()).company).toBeNull();
  });

  it('saves the form and keeps the logo it has no input for', async () => {
    expect((await saveCompany({ nome_fantasia: 'Loja Velha', logo_url: 'data:image/png;base64,AAA' })).success).toBe(true);
    renderPage();
    await waitFor(() => expect(field('nome_fantasia').value).toBe('Loja Velha'));
    fireEvent.change(field('nome_fantasia'), { target: { value: 'Loja Nova' } });
    fireEvent.change(field('cnpj'), { target: { value: '11.222.333/0001-81' } });
    fireEvent.click(screen.getByText(CONFIG_TEXTS.save));
    await waitFor(() => expect(lastToast()).toEqual([CONFIG_TEXTS.saved, 'success']));
    const { company } = await getCompany();
    expect(company).toMatchObject({ nome_fantasia: 'Loja Nova', cnpj: '11.222.333/0001-81', logo_url: 'data:image/png;base64,AAA' });
  });

  it.each([
    ['a CNPJ with a wrong check digit', 'cnpj', '11.222.333/0001-82', 'CNPJ inválido'],
    ['a 3-digit phone', 'telefone', '123', 'Telefone inválido'],
  ])('%s is refused as on the customers page, and nothing is written', async (_, name, value, message) => {
    renderPage();
    await settle();
    fireEvent.change(field('nome_fantasia'), { target: { value: 'Loja Nova' } });
    fireEvent.change(field(name), { target: { value } });
    fireEvent.click(screen.getByText(CONFIG_TEXTS.save));
    await settle();
    expect(lastToast()).toEqual([message, 'error']);
    expect((await getCompany()).company).toBeNull();
  });

  it('an unsaved edit survives a refresh of the company', async () => {
    await saveCompany({ nome_fantasia: 'Loja A' });
    renderPage();
    await waitFor(() => expect(field('nome_fantasia').value).toBe('Loja A'));
    fireEvent.change(field('nome_fantasia'), { target: { value: 'Digitando' } });
    await saveCompany({ nome_fantasia: 'Outra janela' });
    fireEvent.click(screen.getByText(CONFIG_TEXTS.refresh));
    await waitFor(() => expect(lastToast()).toEqual([CONFIG_TEXTS.refreshed, 'info']));
    expect(field('nome_fantasia').value).toBe('Digitando');
  });

  it('a declined removal keeps the company; an accepted one empties the form', async () => {
    await saveCompany({ nome_fantasia: 'Loja A' });
    renderPage();
    await waitFor(() => expect(field('nome_fantasia').value).toBe('Loja A'));
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByText(CONFIG_TEXTS.remove));
    await settle();
    expect((await getCompany()).company?.nome_fantasia).toBe('Loja A');
    fireEvent.click(screen.getByText(CONFIG_TEXTS.remove));
    await waitFor(() => expect(lastToast()).toEqual([CONFIG_TEXTS.removed, 'success']));
    expect(confirm).toHaveBeenCalledWith(CONFIG_TEXTS.removeConfirm);
    await waitFor(() => expect(field('nome_fantasia').value).toBe(''));
    expect((await getCompany()).company).toBeNull();
  });

  it('a non-administrator sees the company form disabled', async () => {
    signInAs('atendente');
    renderPage();
    await settle();
    expect((document.querySelector('fieldset') as HTMLFieldSetElement).disabled).toBe(true);
  });
});

describe('settings page: system tab', () => {
  const openSystem = async () => {
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: '🛠️ Sistema' }));
    await settle();
  };
  const codeInputs = () => [screen.getByLabelText(CONFIG_TEXTS.codeNew), screen.getByLabelText(CONFIG_TEXTS.codeRepeat)];

  it('sets the deletion code as the hash the deletion prompts verify, never showing it back', async () => {
    await openSystem();
    expect(await screen.findByText(CONFIG_TEXTS.codeUnset)).toBeTruthy();
    const [code, repeat] = codeInputs();
    fireEvent.change(code, { target: { value: '4821' } });
    fireEvent.change(repeat, { target: { value: '4821' } });
    fireEvent.click(screen.getByText(CONFIG_TEXTS.codeSave));
    await waitFor(() => expect(lastToast()).toEqual([CONFIG_TEXTS.codeSaved, 'success']), { timeout: 8000 });
    expect(await data.kvGet(`deletion_code:${STORE}`)).toMatch(/^pbkdf2:sha256:150000:[0-9a-f]{32}:[0-9a-f]{64}$/);
    expect(await verifyDeletionCode('4821')).toBe(true);
    expect(screen.getByText(CONFIG_TEXTS.codeSet)).toBeTruthy();
    expect(document.body.textContent).not.toContain('4821');
  }, 15000);

  it.each([
    ['two different entries', '1234', '1235', CONFIG_TEXTS.codeMismatch, 'warning'],
    ['not four digits', '12a4', '12a4', 'A senha de exclusão deve ter exatamente 4 dígitos.', 'error'],
  ])('refuses %s and stores nothing', async (_case, a, b, text, type) => {
    await openSystem();
    const [code, repeat] = codeInputs();
    fireEvent.change(code, { target: { value: a } });
    fireEvent.change(repeat, { target: { value: b } });
    fireEvent.click(screen.getByText(CONFIG_TEXTS.codeSave));
    await waitFor(() => expect(lastToast()).toEqual([text, type]));
    expect(await data.kvGet(`deletion_code:${STORE}`)).toBeFalsy();
  });

  it('a failed backup export says so instead of success', async () => {
    const backup = await import('../../backup');
    vi.spyOn(backup, 'saveBackup').mockResolvedValue({ success: false, method: 'download', error: 'x' });
    await openSystem();
    fireEvent.click(screen.getByText(CONFIG_TEXTS.backupExport));
    await waitFor(() => expect(lastToast()).toEqual([CONFIG_TEXTS.backupFailed, 'error']));
  });

  it('switching sounds off shows an info toast and the information list follows', async () => {
    await openSystem();
    const on = screen.getByRole('switch', { name: CONFIG_TEXTS.soundRow }).getAttribute('aria-checked') === 'true';
    fireEvent.click(screen.getByRole('switch', { name: CONFIG_TEXTS.soundRow }));
    expect(lastToast()).toEqual([CONFIG_TEXTS.soundToast(!on), !on ? 'success' : 'info']);
    if (!on) fireEvent.click(screen.getByRole('switch', { name: CONFIG_TEXTS.soundRow }));
    expect(lastToast()).toEqual([CONFIG_TEXTS.soundToast(false), 'info']);
    expect(screen.getByText(/^Desativado · \d+% · /)).toBeTruthy();
  });
});

describe('settings page: maintenance cleanup', () => {
  const openSystem = async (path?: string) => {
    renderPage(path);
    fireEvent.click(screen.getByRole('tab', { name: '🛠️ Sistema' }));
    await settle();
  };

  it('the cleanup card shows only after a visit with admin=1, and a non-administrator ends the mode', async () => {
    await openSystem();
    expect(screen.queryByText(CONFIG_TEXTS.cleanupCard)).toBeNull();
    cleanup();
    await openSystem('/configuracoes?admin=1');
    expect(screen.getByText(CONFIG_TEXTS.cleanupCard)).toBeTruthy();
    cleanup();
    await openSystem();
    expect(screen.getByText(CONFIG_TEXTS.cleanupCard)).toBeTruthy();
    cleanup();
    signInAs('atendente');
    await openSystem('/configuracoes?admin=1');
    expect(screen.queryByText(CONFIG_TEXTS.cleanupCard)).toBeNull();
    expect(localStorage.getItem('admin_mode')).toBeNull();
  });

  it.each([
    ['a test-data cleanup that finds nothing', 2, '✅ Nenhum dado de teste encontrado', false],
    ['an orphan cleanup that finds nothing', 1, '✅ Nenhum dado órfão encontrado', false],
    ['a full clear, even of an empty store', 0, '✅ 0 itens removidos com sucesso!', true],
  ])('%s: toast and reload as asked', async (_case, index, text, reloads) => {
    const reload = vi.spyOn(pageReload, 'reload').mockImplementation(() => {});
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await openSystem('/configuracoes?admin=1');
    fireEvent.click(screen.getByText(CLEANUP_ACTIONS[index].label));
    await waitFor(() => expect(lastToast()).toEqual([text, 'success']));
    await act(async () => {
      await new Promise((r) => setTimeout(r, 1100));
    });
    expect(reload).toHaveBeenCalledTimes(reloads ? 1 : 0);
  });
});

describe('settings page: cleanup counts', () => {
  it.each([
    [0, 1, '✅ 1 item removido com sucesso!'],
    [1, 1, '✅ 1 item órfão removido!'],
    [2, 1, '✅ 1 item de teste removido!'],
    [2, 3, '✅ 3 itens de teste removidos!'],
  ])('cleanup %s of %s item(s) reads %j', (index, n, text) => {
    expect(CLEANUP_ACTIONS[index].done(n)).toBe(text);
  });
});

describe('settings page: persistence block', () => {
  it('lists the store files, the first eight by name, and a key without its copy', async () => {
    const diagnostics = await import('../../diagnostics');
    diagnostics.setDiagnosticsEnabled(true);
    const dbFiles = Array.from({ length: 10 }, (_, i) => ({
      name: `loja-${i}.db`,
      path: `/dados/db/loja-${i}.db`,
      size: 2048 * (i + 1),
      source: 'dir' as const,
    }));
    vi.spyOn(diagnostics, 'getPersistenceInfo').mockResolvedValue({
      platform: 'desktop',
      appDataDir: '/dados',
      dbDir: '/dados/db',
      dbFiles,
      cryptoKey: { path: '/dados/crypto.key', size: 1536, hasBak: false },
      storeIdKv: STORE,
      dbStatus: 'ok',
    });
    renderPage();
    fireEvent.click(screen.getByRole('tab', { name: '🛠️ Sistema' }));
    fireEvent.click(screen.getByText(CONFIG_TEXTS.showPersistence));
    expect(await screen.findByText('Arquivos .db (10)')).toBeTruthy();
    expect(screen.getByText('loja-7.db — 16 KB')).toBeTruthy();
    expect(screen.queryByText(/loja-8\.db/)).toBeNull();
    expect(screen.getByText('… +2 arquivos')).toBeTruthy();
    expect(screen.getByText('/dados/crypto.key (2 KB) ⚠️ sem .bak')).toBeTruthy();
    expect(screen.queryByText('AppLocalData:')).toBeNull();
    fireEvent.click(screen.getByText(CONFIG_TEXTS.hidePersistence));
    expect(screen.queryByText('Arquivos .db (10)')).toBeNull();
    diagnostics.setDiagnosticsEnabled(false);
  });
});

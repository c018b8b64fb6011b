// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../../test-support/data-fresh';
import { hostWrittenDocument, placeBackupFile } from '../../test-support/picked-backup';
import { hostDouble } from '../../test-support/setup';
import { BACKUP_PAGE_TEXTS } from './texts';

const STORE = '12121212-1212-4121-8121-121212121212';
const OTHER = '34343434-3434-4343-8343-343434343434';

async function setup(principal = false) {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const session = await import('../../access/session');
  session.setCurrentSession({
    userId: 'u',
    username: 'dono@loja.com',
    email: 'dono@loja.com',
    role: 'admin',
    isSuperAdmin: principal,
    storeId: STORE,
    authSource: 'local',
    loginTime: new Date().toISOString(),
    expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
  });
  await fresh.data.clientesRepo.restoreMany([{ id: 'c1', nome: 'Ana' }]);
  const backup = await hostWrittenDocument();
  const toast = await import('../../ui/toast');
  const toasts: string[] = [];
  toast.attachToastReceiver((message) => toasts.push(message));
  const { BackupPage } = await import('./BackupPage');
  render(<BackupPage />);
  return { ...fresh, backup, toasts };
}

/** Picks `doc` in the host's chooser from the page's button, as a person would. */
async function choose(doc: unknown, name = 'backup.json') {
  const text = typeof doc === 'string' ? doc : JSON.stringify(doc);
  // Written and queued as the chooser's answer; the button asks the host for it.
  placeBackupFile(name, text);
  await act(async () => {
    fireEvent.click(document.querySelector('button[data-backup-pick]')!);
  });
}

beforeEach(() => {
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('BackupPage while it loads', () => {
  it('the database check holds its place with a placeholder until its figures arrive in the same card', async () => {
    await setup();
    // setup returns right after the first render: the first read still runs
    const cards = () => Array.from(document.querySelectorAll('.backup-page > section, .backup-page > div')).map((e) => e.className);
    expect(document.querySelector('.backup-diagnostic-card[aria-busy="true"]')).not.toBeNull();
    const before = cards().indexOf('backup-cards');
    await waitFor(() => expect(document.querySelector('.backup-diagnostic-card--loading')).toBeNull());
    expect(document.querySelector('.backup-diagnostic-card')).not.toBeNull();
    expect(cards().indexOf('backup-cards')).toBe(before);
  });
});

describe('BackupPage busy buttons', () => {
  const exportButton = () => screen.getByText(/Fazer Backup Completo|Exportando\.\.\./) as HTMLButtonElement;
  const pickButton = () => document.querySelector('button[data-backup-pick]') as HTMLButtonElement;

  it.each<[string, 'save' | 'open', () => HTMLButtonElement, string, string]>([
    ['an open restore chooser does not make the export say it is exporting', 'open', pickButton, 'Carregando...', 'Fazer Backup Completo'],
    ['an open export save dialog does not make the restore say it is loading', 'save', exportButton, 'Exportando...', 'Restaurar Backup'],
  ])('%s', async (_name, dialog, clicked, ownLabel, otherLabel) => {
    await setup();
    const other = clicked === pickButton ? exportButton : pickButton;
    const answer = hostDouble().dialogs.answerLater(dialog);
    await act(async () => {
      fireEvent.click(clicked());
    });
    await waitFor(() => expect(hostDouble().dialogs.shown.some((d) => d.kind === dialog)).toBe(true));
    expect(clicked().textContent).toBe(ownLabel);
    expect(other().textContent).toBe(otherLabel);
    // Still one action at a time: the other button waits for the dialog.
    expect(other().disabled).toBe(true);
    await act(async () => answer(null));
    await waitFor(() => expect(other().disabled).toBe(false));
    expect(clicked().textContent).not.toBe(ownLabel);
  });
});

describe('BackupPage restore flow', () => {
  it('a backup the program wrote is picked, previewed and restored through the host, and the page holds no file', async () => {
    const { backup, toasts, data } = await setup();
    await data.clientesRepo.restoreMany([{ id: 'c2', nome: 'Bia' }]);
    await choose(backup);
    await waitFor(() => expect(screen.getByText('Confirmar Restauração de Backup')).toBeTruthy());
    expect(document.querySelector('[data-integrity]')?.textContent).not.toBe('FALHA');
    // The page asked the host for the file by its chooser's token, never by bytes or a path.
    const opens = hostDouble().calls.filter((c) => c.cmd === 'backup|open');
    expect(opens).toHaveLength(1);
    expect(Object.keys(opens[0].args)).not.toContain('data');
    expect(opens[0].args.file).toMatch(/^[0-9a-f]{16}$/);
    await act(async () => {
      fireEvent.click(screen.getByText(BACKUP_PAGE_TEXTS.confirm));
    });
    await waitFor(() => expect(toasts).toContain(BACKUP_PAGE_TEXTS.restored));
    expect((await data.clientesRepo.listAsync()).map((c) => c.id)).toEqual(['c1']);
  });

  it('a changed backup asks before going on; accepted, the dialog shows FALHA and the warning', async () => {
    const { backup } = await setup();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await choose({ ...backup, data: { ...backup.data, clientes: [{ id: 'x' }] } });
    await waitFor(() => expect(screen.getByText('Confirmar Restauração de Backup')).toBeTruthy());
    expect(confirm).toHaveBeenCalledWith('ATENÇÃO: O backup pode estar corrompido/modificado. Deseja continuar mesmo assim?');
    const integrity = document.querySelector('[data-integrity]');
    expect(integrity?.textContent).toBe('FALHA');
    expect(document.querySelector('.backup-warning-box--soft')?.textContent).toContain('Falha na integridade');
  });

  it('a declined integrity question opens nothing', async () => {
    const { backup } = await setup();
    vi.spyOn(window, 'confirm').mockReturnValue(false);
    await choose({ ...backup, data: { ...backup.data, clientes: [{ id: 'x' }] } });
    await waitFor(() => expect(window.confirm).toHaveBeenCalled());
    expect(screen.queryByText('Confirmar Restauração de Backup')).toBeNull();
  });

  it.each<[string, boolean, string | null]>([
    [
      'another store stops an administrator who is not the principal account',
      false,
      'Por seguranca, apenas a conta principal pode restaurar backup de outra loja.',
    ],
    ['another store opens the dialog with its warning for the principal account', true, null],
  ])('%s', async (_name, principal, toast) => {
    const { backup, toasts } = await setup(principal);
    const format = await import('../../backup/format');
    const doc = { ...backup, storeId: OTHER };
    doc.integrity = await format.computeBackupIntegrity(doc);
    await choose(doc);
    if (toast) {
      await waitFor(() => expect(toasts).toContain(toast));
      expect(screen.queryByText('Confirmar Restauração de Backup')).toBeNull();
    } else {
      await waitFor(() => expect(document.querySelector('.backup-warning-box')?.textContent).toContain('outra loja'));
    }
  });

  it.each<[string, string, string, string]>([
    ['a file named .zip that is not one', 'não é zip', 'backup.zip', 'O arquivo .zip não é um ZIP ou está incompleto'],
    ['unreadable JSON', '{ quebrado', 'backup.json', 'O arquivo não é um backup do Kestrova'],
    [
      'a document nested deeper than any backup',
      `{"clientId": ${'['.repeat(600)}${']'.repeat(600)}}`,
      'backup.json',
      'O backup tem dados aninhados em mais de 512 níveis',
    ],
  ])('%s shows "Erro ao carregar arquivo de backup" and why', async (_name, text, name, reason) => {
    const { toasts } = await setup();
    await choose(text, name);
    await waitFor(() => expect(toasts.some((t) => t.startsWith(`Erro ao carregar arquivo de backup: ${reason}`))).toBe(true));
  });
});

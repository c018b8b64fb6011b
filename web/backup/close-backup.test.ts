// @vitest-environment jsdom
import nodeFs from 'node:fs';
import nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { fsCall } from '../test-support/data-faults';
import { hostDouble } from '../test-support/setup';

const STORE = '12121212-1212-4121-8121-121212121212';
const DENIED = 'Permission denied (os error 13)';

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  fresh.data.setClientId('loja-centro');
  await fresh.data.clientesRepo.restoreMany([{ id: 'c1', nome: 'Ana' }]);
  const auto = await import('./auto');
  const create = await import('./create');
  // The backups folder refuses the file, as a folder made read-only does.
  fresh.faults.fail(fsCall('fs|write_file', 'backups'), DENIED, 100);
  fresh.faults.fail(fsCall('backup|export', 'backups'), DENIED, 100);
  const createUrl = vi.fn(() => 'blob:x');
  Object.assign(URL, { createObjectURL: createUrl, revokeObjectURL: vi.fn() });
  return { ...fresh, auto, create, createUrl };
}

beforeEach(() => {
  for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
});
afterEach(() => {
  vi.restoreAllMocks();
});

describe('"Fazer backup e sair" with a backups folder that refuses the file', () => {
  it.each<[string, { choose: boolean; picked: boolean }, { ok: boolean; dialogs: string[]; error?: string }]>([
    [
      'leaving without a backup closes at once: no save dialog is left open waiting',
      { choose: false, picked: false },
      { ok: false, dialogs: ['confirm'], error: 'Saída sem backup: a pasta de backups não aceitou o arquivo.' },
    ],
    ['choosing another folder saves the backup there', { choose: true, picked: true }, { ok: true, dialogs: ['confirm', 'save'] }],
    [
      'a cancelled folder choice ends the backup without a browser download that would die with the window',
      { choose: true, picked: false },
      { ok: false, dialogs: ['confirm', 'save'], error: 'Operação cancelada.' },
    ],
  ])('%s', async (_name, answers, expected) => {
    const { auto, create, createUrl } = await setup();
    const picked = nodePath.join(hostDouble().dirs.temp, 'outra-pasta.json.gz');
    hostDouble().dialogs.answerNext('confirm', answers.choose);
    if (answers.choose) hostDouble().dialogs.answerNext('save', answers.picked ? picked : null);

    expect(await auto.runBackupBeforeClose()).toBe(expected.ok);

    const shown = hostDouble().dialogs.shown;
    expect(shown.map((d) => d.kind)).toEqual(expected.dialogs);
    // The question comes first and says why, in Portuguese, with both ways out.
    expect(shown[0].args).toMatchObject({
      title: create.CLOSE_FOLDER_TEXTS.title,
      okLabel: 'Escolher outra pasta',
      cancelLabel: 'Sair sem backup',
    });
    expect(String(shown[0].args.message)).toContain('Não foi possível salvar o backup na pasta de backups');
    expect(String(shown[0].args.message)).toContain(DENIED);
    if (answers.choose) expect(shown[1].args.title).toBe(create.CLOSE_FOLDER_TEXTS.saveTitle);
    expect(nodeFs.existsSync(picked)).toBe(answers.picked);
    expect(createUrl).not.toHaveBeenCalled();
    if (expected.error) expect(auto.getAutoBackupRuntimeState()).toMatchObject({ lastRunOk: false, lastRunError: expected.error });
  });

  it('a scheduled backup with the same folder asks nothing before its save dialog', async () => {
    const { auto } = await setup();
    hostDouble().dialogs.answerNext('save', nodePath.join(hostDouble().dirs.temp, 'agendado.json.gz'));
    expect(await auto.runAutoBackup('scheduled')).toBe(true);
    expect(hostDouble().dialogs.shown.map((d) => d.kind)).toEqual(['save']);
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { BACKUP_FILE_LIMITS, documentCap } from './bounded';

const MIB = 1024 * 1024;
const STORE = '12121212-1212-4121-8121-121212121212';

describe('what a picked backup may inflate to', () => {
  it.each<[string, number, boolean, number]>([
    // 10⁶ sales: a 1.81 GB backup.json packs to ≈160 MB; it was refused at 512 MiB.
    ["a ten-year shop's ZIP is not refused for its history", 160 * MIB, true, BACKUP_FILE_LIMITS.maxDocumentBytes],
    ['a small bomb stops at 256 times its own size', 2 * MIB, true, 512 * MIB],
    ['a tiny file of a new store still opens up to 64 MiB', 10_000, true, 64 * MIB],
    ['a plain file is bounded by what a backup can carry, not by a ratio', 10_000, false, BACKUP_FILE_LIMITS.maxDocumentBytes],
  ])('%s', (_name, fileBytes, compressed, cap) => {
    expect(documentCap(fileBytes, compressed)).toBe(cap);
  });

  it('a tighter limit asked by the caller holds', () => {
    expect(documentCap(160 * MIB, true, 1000)).toBe(1000);
  });
});

describe('a store too large for a backup file', () => {
  beforeEach(() => {
    for (const level of ['error', 'warn', 'log', 'info'] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  it.each<[string, (m: typeof import('./index')) => Promise<{ success: boolean; error?: string }>]>([
    ['the ZIP backup says so when it is made', (m) => m.exportBackupZip(false)],
    ['the silent backup says so instead of asking for another folder', (m) => m.saveBackup(false, { silentDesktop: true })],
  ])('%s', async (_name, run) => {
    localStorage.clear();
    const fresh = await freshData();
    fresh.data.persistStoreId(STORE, { force: true });
    fresh.data.setClientId('loja-centro');
    const backup = await import('./index');
    // The program's attachment store, so the ZIP is the host's to write.
    backup.connectAttachmentStore({ readUsadoFile: async () => null, writeUsadoFile: async () => undefined, usadoFilesFolder: async () => '' });
    fresh.faults.fail((cmd) => cmd === 'backup|export', 'backup too large for its format: 4500000000 bytes');
    const result = await run(backup);
    expect(result).toMatchObject({ success: false, error: backup.EXPORT_TEXTS.tooLarge });
    backup.connectAttachmentStore(null);
  });
});

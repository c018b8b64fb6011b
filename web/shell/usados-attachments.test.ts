// @vitest-environment jsdom
// Until the shell joins them, a backup carries no attachment and a restore
// fails every file: the join must reach the real file store.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe('the used-device attachments reach backups', () => {
  it('writes through the file store and reads the same bytes back once joined', async () => {
    await freshSales();
    const backup = await import('../backup/attachments');
    const { connectUsadosAttachments } = await import('./usados-attachments');
    const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
    // The restore's way in: without the join it has nowhere to write.
    await expect(backup.beginAttachmentReplacement('local', { keepExisting: true })).rejects.toThrow();
    connectUsadosAttachments();
    const replacement = await backup.beginAttachmentReplacement('local', { keepExisting: true });
    await replacement.write('foto-1.jpg', bytes, 'image/jpeg');
    await replacement.commit();
    expect(Array.from((await backup.readAttachment('foto-1.jpg', 'image/jpeg')) ?? [])).toEqual(Array.from(bytes));
    expect(await backup.readAttachment('nao-existe.jpg')).toBeNull();
  });
});

// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import * as data from '../data';
import { STORE, freshInstallation, signInAs } from '../test-support/access-fixtures';
import { DELETION_CODE_TEXTS, hasDeletionCode, setDeletionCode, verifyDeletionCode } from './deletionCode';

beforeEach(async () => {
  await freshInstallation();
  await data.kvRemove(`deletion_code:${STORE}`);
});

describe('deletion code', () => {
  it('a store without a code verifies nothing', async () => {
    expect(await hasDeletionCode()).toBe(false);
    expect(await verifyDeletionCode('')).toBe(false);
    expect(await verifyDeletionCode('1234')).toBe(false);
  });

  it('is kept only as a hash under the store key and verifies the right code only', async () => {
    signInAs('admin');
    expect(await setDeletionCode('4821')).toEqual({ success: true });
    const stored = await data.kvGet(`deletion_code:${STORE}`);
    expect(stored).toMatch(/^pbkdf2:sha256:150000:[0-9a-f]{32}:[0-9a-f]{64}$/);
    expect(stored).not.toContain('4821');
    expect(await hasDeletionCode()).toBe(true);
    expect(await verifyDeletionCode('4821')).toBe(true);
    expect(await verifyDeletionCode('4822')).toBe(false);
  });

  it.each([
    ['atendente', '1234', DELETION_CODE_TEXTS.notAdmin],
    ['admin', '123', DELETION_CODE_TEXTS.notFourDigits],
    ['admin', '12a4', DELETION_CODE_TEXTS.notFourDigits],
    ['admin', '12345', DELETION_CODE_TEXTS.notFourDigits],
  ])('%s setting %j is refused', async (role, code, error) => {
    signInAs(role);
    expect(await setDeletionCode(code)).toEqual({ success: false, error });
    expect(await hasDeletionCode()).toBe(false);
  });

  it('an unreadable kv counts as a store without a code', async () => {
    signInAs('admin');
    await setDeletionCode('4821');
    const spy = vi.spyOn(data, 'kvGet').mockRejectedValue('disk I/O error');
    expect(await hasDeletionCode()).toBe(false);
    expect(await verifyDeletionCode('4821')).toBe(false);
    spy.mockRestore();
  });
});

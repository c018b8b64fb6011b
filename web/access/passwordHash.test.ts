import { createHash, pbkdf2Sync } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { constantTimeEquals, createPasswordHash, hexToBytes, needsPasswordHashUpgrade, verifyPasswordHash } from './passwordHash';

const SALT = '00112233445566778899aabbccddeeff';

function nodePbkdf2(password: string, saltHex: string, iterations: number): string {
  return pbkdf2Sync(password, Buffer.from(saltHex, 'hex'), iterations, 32, 'sha256').toString('hex');
}

function fixture(password: string, iterations: number, saltHex = SALT): string {
  return `pbkdf2:sha256:${iterations}:${saltHex}:${nodePbkdf2(password, saltHex, iterations)}`;
}

const sha = (text: string) => createHash('sha256').update(text, 'utf8').digest('hex');

describe('password hash text', () => {
  it('has the exact five-field form and matches an independent PBKDF2 computation', async () => {
    const text = await createPasswordHash('senha-forte-ç');
    const m = /^pbkdf2:sha256:150000:([0-9a-f]{32}):([0-9a-f]{64})$/.exec(text);
    expect(m).not.toBeNull();
    expect(m![2]).toBe(nodePbkdf2('senha-forte-ç', m![1], 150000));
  });

  it('draws a fresh salt for every hash', async () => {
    const [a, b] = await Promise.all([createPasswordHash('x'), createPasswordHash('x')]);
    expect(a.split(':')[3]).not.toBe(b.split(':')[3]);
  });
});

describe('verifying stored hashes', () => {
  const cases: Array<[string, string, string, boolean]> = [
    ['current pbkdf2 form, right password', 'segredo1', fixture('segredo1', 150000), true],
    ['current pbkdf2 form, wrong password', 'segredo2', fixture('segredo1', 150000), false],
    ['pbkdf2 with 10000 iterations still verifies', 'abc123', fixture('abc123', 10000), true],
    ['pbkdf2 with 9999 iterations never verifies', 'abc123', fixture('abc123', 9999), false],
    ['bare lower-case SHA-256 digest', 'abc123', sha('abc123'), true],
    ['the same digest in upper case does not verify', 'abc123', sha('abc123').toUpperCase(), false],
    ['plain: form', 'abc123', 'plain:abc123', true],
    ['plain: form, wrong password', 'abc124', 'plain:abc123', false],
    ['four fields', 'abc123', fixture('abc123', 150000).split(':').slice(0, 4).join(':'), false],
    ['six fields', 'abc123', `${fixture('abc123', 150000)}:00`, false],
    ['wrong digest name', 'abc123', fixture('abc123', 150000).replace('sha256', 'sha512'), false],
    ['iterations that are not a number', 'abc123', 'pbkdf2:sha256:muitas:00:00', false],
    ['empty text', '', '', false],
    ['garbage', 'abc123', '::::', false],
  ];
  it.each(cases)('%s', async (_name, password, stored, expected) => {
    expect(await verifyPasswordHash(password, stored)).toBe(expected);
  });

  it('a salt of odd length or with non-hex characters is derived as an empty salt', async () => {
    const emptySalt = nodePbkdf2('abc123', '', 10000);
    expect(await verifyPasswordHash('abc123', `pbkdf2:sha256:10000:abc:${emptySalt}`)).toBe(true);
    expect(await verifyPasswordHash('abc123', `pbkdf2:sha256:10000:zz:${emptySalt}`)).toBe(true);
    expect(hexToBytes('0g').length).toBe(0);
  });

  it('a malformed stored value never throws', async () => {
    for (const stored of [null, undefined, 42 as unknown as string, 'pbkdf2:sha256:10000.5:00:00', 'pbkdf2:sha256:1e400:00:00']) {
      await expect(verifyPasswordHash('x', stored)).resolves.toBe(false);
    }
  });
});

describe('upgrade rule', () => {
  it.each([
    [fixture('a', 150000), false],
    [fixture('a', 200000), false],
    [fixture('a', 10000), true],
    [sha('a'), true],
    ['plain:a', true],
    ['anything', true],
  ])('%s → %s', (stored, expected) => {
    expect(needsPasswordHashUpgrade(stored)).toBe(expected);
  });
});

describe('time-independent comparison', () => {
  it.each([
    ['abc', 'abc', true],
    ['abc', 'abd', false],
    ['abc', 'ab', false],
    ['', '', true],
    ['a\u0000', 'a', false],
  ])('%j vs %j', (a, b, expected) => {
    expect(constantTimeEquals(a, b)).toBe(expected);
  });
});

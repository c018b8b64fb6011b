// The offline package checked whole in the page, on small fixtures signed at
// test time with keys made by Web Crypto.
import { zipSync } from 'fflate';
import { writeFileSync, truncateSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { hostDouble } from '../test-support/setup';

const keys = vi.hoisted(() => ({ publicJwk: null as JsonWebKey | null }));
vi.mock('./build-values', async () => {
  const values = (await import('../test-support/updates-fixtures')).CONFIGURED_VALUES;
  return {
    ...values,
    get UPDATE_PACKAGE_PUBLIC_KEY() {
      return keys.publicJwk;
    },
  };
});
vi.mock('./version', async () => (await import('../test-support/updates-fixtures')).SHIPPED_VERSION);

const pkgModule = await import('./offline-package');
const { PACKAGE_TEXTS: T, MAX_UPDATE_PACKAGE_BYTES, pickAndVerifyUpdatePackage, saveUpdatePayloadFile, verifyUpdatePackageBytes } = pkgModule;

const PSS = { name: 'RSA-PSS', modulusLength: 2048, publicExponent: new Uint8Array([1, 0, 1]), hash: 'SHA-256' } as const;
let signer: CryptoKey;
let stranger: CryptoKey;

beforeAll(async () => {
  const ours = await crypto.subtle.generateKey(PSS, true, ['sign', 'verify']);
  const other = await crypto.subtle.generateKey(PSS, true, ['sign', 'verify']);
  keys.publicJwk = await crypto.subtle.exportKey('jwk', ours.publicKey);
  signer = ours.privateKey;
  stranger = other.privateKey;
}, 60_000);

const enc = (t: string) => new TextEncoder().encode(t);
const b64url = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64url');
const PROGRAM = enc('\x7fELF o novo programa');

async function digest(bytes: Uint8Array) {
  return b64url(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource)));
}

async function sign(text: string, key = signer) {
  return b64url(new Uint8Array(await crypto.subtle.sign({ name: 'RSA-PSS', saltLength: 32 }, key, enc(text))));
}

interface Fixture {
  payload?: Record<string, unknown>;
  token?: (first: string, signature: string, json: string) => string;
  strangerSigns?: boolean;
  members?: (token: string) => Record<string, Uint8Array>;
}

async function packageBytes(f: Fixture = {}): Promise<Uint8Array> {
  const payload = {
    v: 1,
    app: 'kestrova-pdv',
    kind: 'update',
    version: '2.0.103',
    fileName: 'kestrova-pdv',
    sha256: await digest(PROGRAM),
    fileSize: PROGRAM.length,
    createdAt: '2026-07-01T12:00:00Z',
    note: 'pendrive',
    ...f.payload,
  };
  const json = JSON.stringify(payload);
  const first = b64url(enc(json));
  const signature = await sign(first, f.strangerSigns ? stranger : signer);
  const token = f.token ? f.token(first, signature, json) : `${first}.${signature}`;
  const members = f.members ? f.members(token) : { 'update.token': enc(`\n ${token} \n`), 'payload/kestrova-pdv': PROGRAM };
  return zipSync(members);
}

describe('verifying a package', () => {
  it.each<[string, Fixture, string | null]>([
    ['a package signed with our key for a newer version passes', {}, null],
    ['a later build of the running base passes', { payload: { version: '2.0.102.20260701000000' } }, null],
    ['a minimum equal to the running base is met', { payload: { minVersion: '2.0.102' } }, null],
    ['the running base without a build part is same-or-older', { payload: { version: '2.0.102' } }, T.notNewer('2.0.102', '2.0.102.20260620030921')],
    [
      'a minimum above the running version refuses',
      { payload: { version: '2.0.110', minVersion: '2.0.105' } },
      T.minVersion('2.0.105', '2.0.102.20260620030921'),
    ],
    ['a v given as the text "1" is not recognised', { payload: { v: '1' } }, T.badToken],
    ['another app is not recognised', { payload: { app: 'outro' } }, T.badToken],
    ['a token with a third segment fails the signature', { token: (a, s) => `${a}.${s}.x` }, T.badSignature],
    ['a signature over the decoded JSON fails', { token: (a, _s, json) => `${a}.${json}` }, T.badSignature],
    ['a signature by another key fails', { strangerSigns: true }, T.badSignature],
    [
      'an installer whose bytes changed is corrupt',
      {
        members: (t) => ({ 'update.token': enc(t), 'payload/kestrova-pdv': enc('\x7fELF outro') }),
      },
      T.badDigest,
    ],
    [
      'a missing named installer falls to the first payload file, which must match',
      {
        members: (t) => ({ 'update.token': enc(t), 'payload/': new Uint8Array(), 'payload/renomeado': PROGRAM }),
      },
      null,
    ],
    ['no update.token', { members: () => ({ 'payload/kestrova-pdv': PROGRAM }) }, T.noToken],
    ['a blank token', { members: () => ({ 'update.token': enc('  \n') }) }, T.emptyToken],
    ['a token without a point', { members: () => ({ 'update.token': enc('abc') }) }, T.emptyToken],
    ['no payload', { members: (t) => ({ 'update.token': enc(t), 'outro/kestrova-pdv': PROGRAM }) }, T.noPayload],
  ])('%s', async (_name, fixture, error) => {
    const result = await verifyUpdatePackageBytes(await packageBytes(fixture));
    if (error === null) {
      expect(result).toHaveProperty('pkg');
      if ('pkg' in result) expect(result.pkg.fileBytes).toEqual(PROGRAM);
    } else expect(result).toEqual({ error });
  });

  it('a digest that differs only in letter case is refused', async () => {
    const upper = (await digest(PROGRAM)).toUpperCase();
    expect(await verifyUpdatePackageBytes(await packageBytes({ payload: { sha256: upper } }))).toEqual({ error: T.badDigest });
  });

  it('bytes that are not a ZIP archive answer the failure, never a pass', async () => {
    const result = await verifyUpdatePackageBytes(enc('isto não é um zip'));
    expect(result).toHaveProperty('error');
    expect(Object.values(T)).not.toContain((result as { error: string }).error);
  });
});

describe('picking a package', () => {
  const write = (name: string, bytes: Uint8Array) => {
    const path = join(hostDouble().dirs.temp, name);
    writeFileSync(path, bytes);
    return path;
  };

  it('reads the first valid path of the dialog answer and verifies it', async () => {
    const path = write('pacote.zip', await packageBytes());
    hostDouble().dialogs.answerNext('open', ['/tmp/../x.zip', path]);
    const result = await pickAndVerifyUpdatePackage();
    expect(result).toHaveProperty('pkg.payload.version', '2.0.103');
    expect(hostDouble().dialogs.shown.at(-1)?.args).toMatchObject({
      filters: [{ name: 'Pacote de Atualização', extensions: ['zip'] }],
    });
  });

  it.each<[string, string | null]>([
    ['a cancelled dialog', null],
    ['a path of another kind', '/tmp/pacote.exe'],
  ])('%s answers canceled', async (_name, answer) => {
    hostDouble().dialogs.answerNext('open', answer);
    expect(await pickAndVerifyUpdatePackage()).toEqual({ canceled: true });
  });

  it('a file one byte over 367,001,600 bytes is unreadable and never read', async () => {
    const path = write('grande.zip', new Uint8Array());
    truncateSync(path, MAX_UPDATE_PACKAGE_BYTES + 1);
    hostDouble().dialogs.answerNext('open', path);
    const reads = () => hostDouble().calls.filter((c) => c.cmd === 'fs|read_file').length;
    const before = reads();
    expect(await pickAndVerifyUpdatePackage()).toEqual({ error: T.unreadable });
    expect(reads()).toBe(before);
  });

  it('a file that cannot be read is unreadable', async () => {
    hostDouble().dialogs.answerNext('open', join(hostDouble().dirs.temp, 'sumiu.zip'));
    expect(await pickAndVerifyUpdatePackage()).toEqual({ error: T.unreadable });
  });
});

describe('saving the installer', () => {
  async function verified(payload: Record<string, unknown> = {}) {
    const result = await verifyUpdatePackageBytes(await packageBytes({ payload }));
    if (!('pkg' in result)) throw new Error('fixture did not verify');
    return result.pkg;
  }

  it('a name without a point is offered with the extension "bin", and the bytes land where chosen', async () => {
    const pkg = await verified();
    const target = join(hostDouble().dirs.download, 'kestrova-pdv.bin');
    hostDouble().dialogs.answerNext('save', target);
    expect(await saveUpdatePayloadFile(pkg)).toEqual({ savedPath: target });
    expect(hostDouble().dialogs.shown.at(-1)?.args).toMatchObject({
      defaultPath: 'kestrova-pdv',
      filters: [{ name: 'Atualização Kestrova', extensions: ['bin'] }],
    });
    const { readFileSync } = await import('node:fs');
    expect(new Uint8Array(readFileSync(target))).toEqual(PROGRAM);
  });

  it('a cancelled dialog answers canceled', async () => {
    hostDouble().dialogs.answerNext('save', null);
    expect(await saveUpdatePayloadFile(await verified())).toEqual({ canceled: true });
  });
});

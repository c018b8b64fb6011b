// Password hashes of local users and of the deletion code.
//
// The stored text is "pbkdf2:sha256:<iterations>:<salt hex>:<hash hex>".
// Older installations still hold a bare SHA-256 digest or "plain:<password>";
// those verify once and are replaced at the next successful login. Nothing
// here throws: a stored value we cannot make sense of simply does not verify.

const PBKDF2_ITERATIONS = 150000;
const PBKDF2_MIN_ITERATIONS = 10000;
const SALT_BYTES = 16;
const HASH_BITS = 256;
const PBKDF2_PREFIX = 'pbkdf2';
const PBKDF2_DIGEST = 'sha256';
const PLAIN_PREFIX = 'plain:';
const SHA256_HEX = /^[0-9a-fA-F]{64}$/;

function subtle(): SubtleCrypto {
  const c = globalThis.crypto;
  if (!c?.subtle) throw new Error('Web Crypto indisponível');
  return c.subtle;
}

function utf8(text: string): Uint8Array<ArrayBuffer> {
  return new TextEncoder().encode(text) as Uint8Array<ArrayBuffer>;
}

function bytesToHex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += b.toString(16).padStart(2, '0');
  return out;
}

/** Odd length or any non-hex character decodes as no bytes at all. */
export function hexToBytes(hex: string): Uint8Array<ArrayBuffer> {
  if (hex.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(hex)) return new Uint8Array(0);
  const out = new Uint8Array(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(i * 2, i * 2 + 2), 16);
  return out;
}

/**
 * Equality whose running time does not depend on where the texts differ, so
 * a wrong guess does not reveal how much of the hash it got right.
 */
export function constantTimeEquals(a: string, b: string): boolean {
  let diff = a.length ^ b.length;
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const ca = i < a.length ? a.charCodeAt(i) : 0;
    const cb = i < b.length ? b.charCodeAt(i) : 0;
    diff |= ca ^ cb;
  }
  return diff === 0;
}

async function pbkdf2Hex(password: string, salt: Uint8Array<ArrayBuffer>, iterations: number): Promise<string> {
  const key = await subtle().importKey('raw', utf8(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle().deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt, iterations }, key, HASH_BITS);
  return bytesToHex(new Uint8Array(bits));
}

async function sha256Hex(text: string): Promise<string> {
  return bytesToHex(new Uint8Array(await subtle().digest('SHA-256', utf8(text))));
}

interface Pbkdf2Parts {
  iterations: number;
  salt: string;
  hash: string;
}

function parsePbkdf2(stored: string): Pbkdf2Parts | null {
  const parts = stored.split(':');
  if (parts.length !== 5 || parts[0] !== PBKDF2_PREFIX || parts[1] !== PBKDF2_DIGEST) return null;
  const iterations = Number(parts[2]);
  if (!Number.isFinite(iterations) || iterations < PBKDF2_MIN_ITERATIONS) return null;
  return { iterations, salt: parts[3], hash: parts[4] };
}

export async function createPasswordHash(password: string): Promise<string> {
  const salt = new Uint8Array(SALT_BYTES);
  globalThis.crypto.getRandomValues(salt);
  const hash = await pbkdf2Hex(String(password ?? ''), salt, PBKDF2_ITERATIONS);
  return `${PBKDF2_PREFIX}:${PBKDF2_DIGEST}:${PBKDF2_ITERATIONS}:${bytesToHex(salt)}:${hash}`;
}

export async function verifyPasswordHash(password: string, stored: string | null | undefined): Promise<boolean> {
  try {
    if (typeof stored !== 'string') return false;
    const typed = String(password ?? '');
    const pbkdf2 = parsePbkdf2(stored);
    if (pbkdf2) {
      const derived = await pbkdf2Hex(typed, hexToBytes(pbkdf2.salt), pbkdf2.iterations);
      return constantTimeEquals(derived, pbkdf2.hash);
    }
    // A legacy digest stored in upper case never matches: the comparison is
    // against the lower-case form on purpose, as older versions wrote it.
    if (SHA256_HEX.test(stored)) return constantTimeEquals(await sha256Hex(typed), stored);
    if (stored.startsWith(PLAIN_PREFIX)) return constantTimeEquals(PLAIN_PREFIX + typed, stored);
    return false;
  } catch {
    return false;
  }
}

export function needsPasswordHashUpgrade(stored: string | null | undefined): boolean {
  if (typeof stored !== 'string') return true;
  const pbkdf2 = parsePbkdf2(stored);
  return !pbkdf2 || pbkdf2.iterations < PBKDF2_ITERATIONS;
}

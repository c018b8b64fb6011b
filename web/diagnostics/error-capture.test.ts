// @vitest-environment jsdom
// Error capture: the caps, the message rules, the one-time migration of the
// older list, overlapping captures, failed reads that must not wipe the
// history, secrets kept out of plain `kv`, and the window listeners.
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  BREADCRUMBS_KEY,
  CAPTURED_ERRORS_KEY,
  LEGACY_CAPTURED_ERRORS_KEY,
  addBreadcrumb,
  captureError,
  getCapturedErrors,
  getErrorCaptureCounts,
  installErrorCapture,
  type Breadcrumb,
  type CapturedError,
} from './error-capture';
import { connectDiagLogKv } from './logger';

class MemoryKv {
  values = new Map<string, string>();
  sets: string[] = [];
  failReads = new Set<string>();
  async get(key: string): Promise<string | null> {
    await Promise.resolve();
    if (this.failReads.has(key)) throw new Error('database is locked');
    return this.values.get(key) ?? null;
  }
  async set(key: string, value: string): Promise<void> {
    await new Promise((resolve) => setTimeout(resolve, 1));
    this.sets.push(key);
    this.values.set(key, value);
  }
  list<T>(key: string): T[] {
    return JSON.parse(this.values.get(key) ?? '[]') as T[];
  }
}

let kv: MemoryKv;

beforeEach(() => {
  kv = new MemoryKv();
  connectDiagLogKv(kv);
});

function legacyEntry(i: number): CapturedError {
  return {
    at: new Date(Date.UTC(2026, 0, 1, 0, i)).toISOString(),
    source: 'window.error',
    message: `falha ${i}`,
    route: '/',
    href: 'app://x/',
    online: true,
    visibility: 'visible',
    storeId: null,
    sessionId: 'antiga',
  };
}

describe('stored lists', () => {
  it('keeps only the newest 60 errors and the newest 250 breadcrumbs', async () => {
    kv.values.set(CAPTURED_ERRORS_KEY, JSON.stringify(Array.from({ length: 60 }, (_, i) => legacyEntry(i))));
    kv.values.set(BREADCRUMBS_KEY, JSON.stringify(Array.from({ length: 250 }, (_, i) => ({ source: 'x', message: `b${i}` }))));
    await captureError(new Error('a sexagésima primeira'), 'window.error');
    const errors = kv.list<CapturedError>(CAPTURED_ERRORS_KEY);
    expect(errors).toHaveLength(60);
    expect(errors[0].message).toBe('a sexagésima primeira');
    expect(errors[59].message).toBe('falha 58');
    const crumbs = kv.list<Breadcrumb>(BREADCRUMBS_KEY);
    expect(crumbs).toHaveLength(250);
    expect(crumbs[249].message).toBe('b248');
  });

  it.each([
    ['a plain string', 'texto simples', 'texto simples', undefined],
    ['an object without message or reason', {}, 'Erro desconhecido', undefined],
    ['an object with a reason', { reason: 'motivo' }, 'motivo', undefined],
    ['an undefined rejection', undefined, 'Erro desconhecido', undefined],
    ['an error whose stack sits on its error field', { message: 'm', error: { stack: 'at x' } }, 'm', 'at x'],
  ])('records %s with the right message and stack', async (_name, error, message, stack) => {
    await captureError(error, 'unhandledrejection');
    const [entry] = await getCapturedErrors();
    expect(entry.message).toBe(message);
    expect(entry.stack).toBe(stack);
    expect(entry.source).toBe('unhandledrejection');
  });

  it('stores a 10,000-character message whole while its breadcrumb holds 500 characters and a 1,500-character stack', async () => {
    const error = new Error('x'.repeat(10_000));
    error.stack = 's'.repeat(5_000);
    await captureError(error, 'window.error', { lineno: 3 });
    const [entry] = await getCapturedErrors();
    expect(entry.message).toHaveLength(10_000);
    const [crumb] = kv.list<Breadcrumb>(BREADCRUMBS_KEY);
    expect(crumb.message).toHaveLength(500);
    expect(crumb.level).toBe('error');
    expect(crumb.meta).toEqual({ stack: 's'.repeat(1_500), lineno: 3 });
  });

  it('keeps both an error and a rejection captured in the same tick', async () => {
    await Promise.all([captureError(new Error('um'), 'window.error'), captureError('dois', 'unhandledrejection')]);
    expect((await getCapturedErrors()).map((e) => e.message).sort()).toEqual(['dois', 'um']);
    expect(await getErrorCaptureCounts()).toEqual({ errors: 2, breadcrumbs: 2 });
  });

  it('writes nothing over the stored history when its read fails', async () => {
    kv.values.set(CAPTURED_ERRORS_KEY, JSON.stringify([legacyEntry(1)]));
    kv.failReads.add(CAPTURED_ERRORS_KEY);
    await captureError(new Error('nova'), 'window.error');
    kv.failReads.clear();
    expect(kv.list<CapturedError>(CAPTURED_ERRORS_KEY).map((e) => e.message)).toEqual(['falha 1']);
  });

  it('replaces an unparsable list with the new entry alone', async () => {
    kv.values.set(BREADCRUMBS_KEY, '{quebrado');
    await addBreadcrumb('x', 'y');
    expect(kv.list<Breadcrumb>(BREADCRUMBS_KEY)).toHaveLength(1);
  });

  it('keeps bearer tokens, PEM blocks and password hashes out of the stored lists, without cutting', async () => {
    const hash = `pbkdf2:sha256:100000:${'a'.repeat(32)}:${'b'.repeat(64)}`;
    const error = new Error(`falhou com Bearer abc.def e ${hash} fim`);
    error.stack = 'at -----BEGIN PRIVATE KEY-----\nMIIsecreto\n-----END PRIVATE KEY----- depois';
    await captureError(error, 'window.error', { note: 'Bearer zzz' });
    const stored = kv.values.get(CAPTURED_ERRORS_KEY)! + kv.values.get(BREADCRUMBS_KEY)!;
    for (const secret of ['abc.def', 'MIIsecreto', 'b'.repeat(64), 'zzz']) expect(stored).not.toContain(secret);
    const [entry] = await getCapturedErrors();
    expect(entry.message).toBe('falhou com [redigido] e [redigido] fim');
    expect(entry.stack).toBe('at [redigido] depois');
  });
});

describe('migration of the older list', () => {
  it('migrates the first 60 of 75 older entries once, then reads only the new key', async () => {
    kv.values.set(LEGACY_CAPTURED_ERRORS_KEY, JSON.stringify(Array.from({ length: 75 }, (_, i) => legacyEntry(i))));
    const first = await getCapturedErrors();
    expect(first).toHaveLength(60);
    expect(kv.list<CapturedError>(CAPTURED_ERRORS_KEY)).toHaveLength(60);
    kv.values.set(LEGACY_CAPTURED_ERRORS_KEY, '[]');
    expect(await getCapturedErrors()).toHaveLength(60);
  });

  it('migrates nothing when one older entry is malformed', async () => {
    const entries: unknown[] = [legacyEntry(1), { at: 'x', source: 'y' }];
    kv.values.set(LEGACY_CAPTURED_ERRORS_KEY, JSON.stringify(entries));
    expect(await getCapturedErrors()).toEqual([]);
    expect(kv.sets).toEqual([]);
  });

  it('writes and migrates nothing when the new key cannot be read', async () => {
    kv.values.set(LEGACY_CAPTURED_ERRORS_KEY, JSON.stringify([legacyEntry(1)]));
    kv.failReads.add(CAPTURED_ERRORS_KEY);
    expect(await getCapturedErrors()).toEqual([]);
    await captureError(new Error('nova'), 'window.error');
    expect(kv.sets).not.toContain(CAPTURED_ERRORS_KEY);
  });

  it('masks secrets of the older (encrypted) list as it migrates', async () => {
    kv.values.set(LEGACY_CAPTURED_ERRORS_KEY, JSON.stringify([{ ...legacyEntry(1), message: 'Bearer segredo' }]));
    await getCapturedErrors();
    expect(kv.values.get(CAPTURED_ERRORS_KEY)).not.toContain('segredo');
  });
});

describe('the window listeners', () => {
  beforeAll(() => installErrorCapture());

  async function settle() {
    for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 2));
  }

  it('records a window error event without an error object by its message text', async () => {
    window.dispatchEvent(new ErrorEvent('error', { message: 'Script error.', filename: 'a.js', lineno: 7, colno: 2 }));
    await settle();
    const [entry] = await getCapturedErrors();
    expect(entry).toMatchObject({ source: 'window.error', message: 'Script error.' });
    const [crumb] = kv.list<Breadcrumb>(BREADCRUMBS_KEY);
    expect(crumb.meta).toEqual({ filename: 'a.js', lineno: 7, colno: 2 });
  });

  it('lets a wrapped push return what the browser returns and still change the route', async () => {
    const result = window.history.pushState({}, '', '/vendas?x=1');
    expect(result).toBeUndefined();
    expect(window.location.pathname).toBe('/vendas');
    await settle();
    expect(kv.list<Breadcrumb>(BREADCRUMBS_KEY)[0]).toMatchObject({ source: 'history.pushState', message: '/vendas?x=1' });
  });

  it.each([
    ['hidden', 'warn'],
    ['visible', 'info'],
  ])('records the window turning %s as a %s breadcrumb', async (state, level) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
    document.dispatchEvent(new Event('visibilitychange'));
    await settle();
    expect(kv.list<Breadcrumb>(BREADCRUMBS_KEY)[0]).toMatchObject({ message: `visibility=${state}`, level });
  });
});

import { afterEach, describe, expect, test, vi } from 'vitest';
import { hasHostBridge, invoke, setSessionToken, whenSignedIn } from './invoke';
import { setTransport } from '../test-support/transport';
import { hostDouble, signInHostDouble } from '../test-support/host';

type Posted = { cmd: string; args: Record<string, unknown> };

// A stand-in for the door the program's web-process extension gives the page.
function fakeWebKit(reply: (message: Posted) => Promise<unknown>) {
  const posted: string[] = [];
  (globalThis as Record<string, unknown>).__kestrovaIpc = {
    postMessage: (text: string) => {
      posted.push(text);
      return reply(JSON.parse(text) as Posted);
    },
  };
  return posted;
}

afterEach(() => {
  setTransport(hostDouble().transport);
  signInHostDouble();
});

describe('the WebKit door', () => {
  test.each([
    [null, '{"cmd":"event|listen","args":{"event":"close-requested"}}'],
    ['t0k3n', '{"cmd":"event|listen","args":{"event":"close-requested"},"session":"t0k3n"}'],
  ])('a call is posted as one JSON text of cmd and args, with the session token %j beside them', async (token, text) => {
    setSessionToken(token);
    const posted = fakeWebKit(async () => 7);
    await expect(invoke('event|listen', { event: 'close-requested' })).resolves.toBe(7);
    expect(posted).toEqual([text]);
  });

  test("a WebKit rejection reaches the caller as the host's plain text", async () => {
    fakeWebKit(() => Promise.reject(new Error('forbidden path: /etc/passwd')));
    const err = await invoke('fs|stat', { path: '/etc/passwd' }).catch((e: unknown) => e);
    expect(err).toBe('forbidden path: /etc/passwd');
    expect((err as { message?: unknown }).message).toBeUndefined();
  });

  test('a message that cannot become JSON fails as text without reaching the host', async () => {
    const posted = fakeWebKit(async () => null);
    await expect(invoke('sql|execute', { db: 'x', query: 'SELECT ?', values: [1n] })).rejects.toBeTypeOf('string');
    expect(posted).toEqual([]);
  });

  test('without a host the call fails with a text', async () => {
    setTransport(null);
    expect(hasHostBridge()).toBe(false);
    await expect(invoke('app|name')).rejects.toBe('host bridge unavailable');
  });
});

test('a transport that rejects with a string keeps that string', async () => {
  setTransport(() => Promise.reject('Permission denied (os error 13)'));
  await expect(invoke('fs|read_file', { path: '/x' })).rejects.toBe('Permission denied (os error 13)');
});

test('a transport that throws before answering still fails as text', async () => {
  setTransport(() => {
    throw new TypeError('boom');
  });
  await expect(invoke('app|name')).rejects.toBe('boom');
});

test('a reloaded copy of the door still reaches the chosen transport and host events', async () => {
  vi.resetModules();
  const door = await import('./index');
  await expect(door.invoke('app|name')).resolves.toBe('Kestrova PDV');
  const seen: unknown[] = [];
  await door.events.listen('kestrova:reloaded', (p) => seen.push(p));
  hostDouble().events.deliver('kestrova:reloaded', 1);
  expect(seen).toEqual([1]);
});

describe('the session a document finds in its tab', () => {
  // A tab's storage as a new document sees it: `answers` are its successive reads.
  function tabWithReads(...answers: Array<string | null>) {
    let read = 0;
    const store: Record<string, unknown> = {
      getItem: () => answers[Math.min(read++, answers.length - 1)],
      setItem: () => undefined,
      removeItem: () => undefined,
    };
    vi.stubGlobal('sessionStorage', store);
    delete (globalThis as Record<symbol, unknown>)[Symbol.for('kestrova.session')];
  }

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  test('a first read that finds no token does not send every later call of the document signed out', async () => {
    tabWithReads(null, 'kept-token');
    const posted = fakeWebKit(async () => null);
    await invoke('app|name');
    await invoke('app|name');
    await invoke('app|name');
    expect(posted.map((text) => (JSON.parse(text) as { session?: string }).session)).toEqual([undefined, 'kept-token', 'kept-token']);
  });

  test('work waiting for the sign-in starts when the token arrives, not before', async () => {
    tabWithReads(null);
    fakeWebKit(async () => null);
    let started = false;
    const waiting = whenSignedIn().then(() => (started = true));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(started).toBe(false);
    setSessionToken('fresh');
    await waiting;
    expect(started).toBe(true);
  });
});

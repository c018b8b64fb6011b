// A configured build for the updater's tests: the values Vite would compile
// in, a shipped-looking version, a manifest server and a host check double.
import { vi } from 'vitest';
import { hostDouble } from '../test-support/setup';
import type { DesktopUpdateInfo } from './types';

export const CONFIGURED_VALUES = {
  DESKTOP_UPDATE_ENDPOINTS: 'https://atualizacoes.example.com.br/pdv/latest.json',
  DESKTOP_UPDATE_PUBKEY: 'dW50cnVzdGVkIGNvbW1lbnQ6IGtleQo=',
  DESKTOP_UPDATE_TARGET: '',
  DESKTOP_UPDATE_TIMEOUT_MS: 180000,
  UPDATE_PLATFORM_KEY: 'linux-x86_64',
  UPDATE_PACKAGE_PUBLIC_KEY: null,
};

export const SHIPPED_VERSION = {
  APP_BASE_VERSION: '2.0.102',
  APP_VERSION: '2.0.102.20260620030921',
  APP_BUILD_ID: '5034660',
  APP_BUILD_DATE: '2026-06-20T03:09:21.892Z',
  APP_BUILD_COMMIT: '5034660',
};

type Reply = { status: number; body?: unknown } | 'network-error';

/** Answers the manifest address with `manifest`, the embedded records with `records`. */
export function stubFetch(manifest: () => Reply, records: Record<string, unknown> = {}) {
  const calls: Array<{ url: string; init?: RequestInit }> = [];
  const fetchMock = vi.fn(async (url: string, init?: RequestInit) => {
    calls.push({ url, init });
    const path = url.split('?')[0];
    const reply: Reply = path.startsWith('https://') ? manifest() : path in records ? { status: 200, body: records[path] } : { status: 404 };
    if (reply === 'network-error') throw new TypeError('Load failed');
    return new Response(typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body ?? null), {
      status: reply.status,
    });
  });
  vi.stubGlobal('fetch', fetchMock);
  return calls;
}

export const manifestOffering = (version: string, extra: Record<string, unknown> = {}): Reply => ({
  status: 200,
  body: {
    version,
    notes: 'Linha 1\n\n  Linha 2  \nLinha 3\nLinha 4\nLinha 5',
    pub_date: '2026-07-01T09:30:00-03:00',
    platforms: { 'linux-x86_64': { url: `https://atualizacoes.example.com.br/pdv/${version}/kestrova-pdv`, signature: 'x' } },
    ...extra,
  },
});

export const nativeAnswer = (version: string | null, available = version !== null): Omit<DesktopUpdateInfo, 'source'> => ({
  available,
  currentVersion: '2.0.102',
  version,
  body: available ? 'Notas do servidor' : null,
  date: available ? '2026-07-01 9:30:00.0 -03:00:00' : null,
  target: 'linux-x86_64',
  downloadUrl: available ? 'https://atualizacoes.example.com.br/pdv/kestrova-pdv' : null,
});

/** The host's check answers with `answer` (a value, a thrown text, or a promise that never settles). */
export function hostCheck(answer: () => unknown) {
  const calls: unknown[] = [];
  hostDouble().commands.set('desktop_check_update', (args) => {
    calls.push(args.config);
    return answer();
  });
  return calls;
}

export function hostInstall(answer: () => unknown) {
  const calls: unknown[] = [];
  hostDouble().commands.set('desktop_install_update', (args) => {
    calls.push(args.config);
    return answer();
  });
  return calls;
}

export const never = () => new Promise(() => undefined);

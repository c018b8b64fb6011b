// @vitest-environment jsdom
// The snapshot over the real data store and host double, its export to the
// logs folder (and the download fallback), the copy, and the last pass every
// export gets.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';

const STORE = '56565656-5656-4565-8565-565656565656';

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const snapshot = await import('./snapshot');
  const sources = await import('./sources');
  const logger = await import('./logger');
  return { ...fresh, snapshot, sources, logger };
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => vi.restoreAllMocks());

describe('collectDiagnosticSnapshot', () => {
  it('collects identity, counts, guard and release, keeps at most 200 log entries and logs one line', async () => {
    const { data, snapshot, sources, logger } = await setup();
    const db = await data.openStoreDatabase(STORE);
    await db.execute("INSERT INTO records(pk, tableKey, id, value, updatedAt) VALUES('clientes:1','clientes','1','{}',1)");
    sources.connectDiagnosticSources({
      versions: { APP_VERSION: '1.2.3.20260101000000', APP_BASE_VERSION: '1.2.3', APP_BUILD_ID: 'abc', APP_BUILD_DATE: 'd', APP_BUILD_COMMIT: 'abc' },
    });
    logger.setDiagnosticsEnabled(true);
    for (let i = 0; i < 230; i += 1) logger.appendDiagLog('warn', `linha ${i}`);
    const snap = await snapshot.collectDiagnosticSnapshot();
    expect(snap.version).toBe('P10U');
    expect(snap.identity.storeId).toBe(STORE);
    expect(snap.identity.deviceIdPresent).toBe(snap.identity.deviceId !== '');
    expect(snap.tableCounts).toEqual({ clientes: 1 });
    expect(snap.logs.length).toBeLessThanOrEqual(200);
    expect(snap.release).toMatchObject({
      packageVersion: '1.2.3',
      versionAligned: true,
      updateConfigured: false,
      updateTarget: 'linux-x86_64',
      updatePending: null,
    });
    expect(snap.guard.pendingWrites).toEqual([]);
    expect(logger.getDiagLogs().at(-1)?.message).toBe('[P10U] snapshot coletado');
  });
});

describe('exportDiagnosticReport', () => {
  it('writes the text and the JSON into the logs folder, UTC-stamped, with sensitive keys redacted', async () => {
    const { snapshot, dirs } = await setup();
    const snap = await snapshot.collectDiagnosticSnapshot();
    snap.logs.push({ ts: 1, level: 'info', message: 'Bearer abc.def', meta: { tableKey: 'clientes', nested: [{ senhaCliente: '1234' }] } } as never);
    const result = await snapshot.exportDiagnosticReport(snap);
    expect(result.ok).toBe(true);
    expect(result.textPath).toBe(nodePath.join(dirs.appData, 'logs', result.textFileName));
    const json = nodeFs.readFileSync(result.jsonPath!, 'utf8');
    expect(json).not.toMatch(/abc\.def|1234/);
    const parsed = JSON.parse(json);
    expect(parsed.logs.at(-1).meta).toEqual({ tableKey: '[redigido]', nested: [{ senhaCliente: '[redigido]' }] });
    expect(parsed.persistence.cryptoKey).toEqual(snap.persistence.cryptoKey);
    expect(nodeFs.readFileSync(result.textPath!, 'utf8')).toContain('=== KESTROVA PDV - DIAGNOSTICO TECNICO P10U ===');
  });

  it('without a data folder offers both downloads and answers ok false with "appDataDir indisponivel"', async () => {
    const { snapshot, sources } = await setup();
    const snap = await snapshot.collectDiagnosticSnapshot();
    sources.connectDiagnosticSources({ getAppDirs: async () => ({}) });
    const clicked: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push(this.download);
    });
    URL.createObjectURL = vi.fn(() => 'blob:x');
    URL.revokeObjectURL = vi.fn();
    const result = await snapshot.exportDiagnosticReport(snap);
    expect(result).toEqual({
      ok: false,
      textFileName: expect.stringMatching(/\.txt$/),
      jsonFileName: expect.stringMatching(/\.json$/),
      error: 'appDataDir indisponivel',
    });
    expect(clicked).toEqual([result.textFileName, result.jsonFileName]);
  });
});

describe('the export pass', () => {
  it.each([
    ['a key named like a secret at any depth', { a: [{ b: { apiToken: 'x' } }] }, { a: [{ b: { apiToken: '[redigido]' } }] }],
    ['a bearer token inside a text', { msg: 'auth Bearer abc123 ok' }, { msg: 'auth [redigido] ok' }],
    ['a password hash inside a text', { msg: `h=pbkdf2:sha256:600000:${'a'.repeat(32)}:${'b'.repeat(64)}` }, { msg: 'h=[redigido]' }],
    [
      'the key file metadata, kept',
      { cryptoKey: { path: '/d/secure/crypto.key', size: 44 } },
      { cryptoKey: { path: '/d/secure/crypto.key', size: 44 } },
    ],
  ])('replaces %s', async (_name, input, expected) => {
    const { redactExportValue } = await import('./export-safety');
    expect(redactExportValue(input)).toEqual(expected);
  });
});

// @vitest-environment jsdom
// The support pack over the real data store and host double: its entries and
// their order, the host log tails, the file name, and one fixture of secrets
// that must not reach any entry. Also the self-test, the masks and the tones.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { unzipSync, strFromU8 } from 'fflate';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';

const STORE = '78787878-7878-4787-8787-787878787878';
const PASSWORD_HASH = `pbkdf2:sha256:600000:${'c'.repeat(32)}:${'d'.repeat(64)}`;
const PEM = '-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkq\n-----END PRIVATE KEY-----';

async function setup() {
  localStorage.clear();
  const fresh = await freshData();
  fresh.data.persistStoreId(STORE, { force: true });
  const pack = await import('./support-pack');
  const sources = await import('./sources');
  const logger = await import('./logger');
  const capture = await import('./error-capture');
  const saved: Array<{ bytes: Uint8Array; options: unknown }> = [];
  sources.connectDiagnosticSources({
    saveFileWithDialog: async (bytes, options) => {
      saved.push({ bytes, options });
      return true;
    },
  });
  return { ...fresh, pack, sources, logger, capture, saved };
}

function unpack(bytes: Uint8Array): Array<[string, string]> {
  return Object.entries(unzipSync(bytes)).map(([name, data]) => [name, strFromU8(data)]);
}

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('downloadSupportPack', () => {
  it('saves every entry in order through the save dialog, with no secret in any of them', async () => {
    const { pack, logger, capture, saved, dirs, data } = await setup();
    logger.setDiagnosticsEnabled(true);
    logger.appendDiagLog('warn', 'venda', { senhaCliente: 'S3nh4-Distinta' });
    await capture.captureError(new Error('falhou Bearer tok-XYZ-123'), 'window.error');
    await capture.captureError(new Error(`hash ${PASSWORD_HASH}`), 'window.error');
    pack.runSelfTest();
    nodeFs.writeFileSync(nodePath.join(dirs.appLog, 'kestrova.log'), `linha\n${PEM}\nfim\n`);
    await data.kvSet('kestrova:captured-errors', JSON.stringify([{ message: 'antigo', token: 'abc' }]));

    await pack.downloadSupportPack();

    expect(saved).toHaveLength(1);
    expect(saved[0]!.options).toEqual({
      filename: expect.stringMatching(/^suporte-kestrova-.+-\d{4}-\d{2}-\d{2}\.zip$/),
      filters: [{ name: 'Suporte Kestrova', extensions: ['zip'] }],
      allowedExtensions: ['zip'],
    });
    const entries = unpack(saved[0]!.bytes);
    expect(entries.map(([name]) => name)).toEqual([
      'meta.json',
      'errors.json',
      'crash-log.json',
      'perf.json',
      'self-test.json',
      'diag-log.json',
      'persistence-info.json',
      'SUPPORT-SUMMARY.md',
      'TESTE-PDV_OFFLINE.md',
      'logs/kestrova.log',
    ]);
    const all = entries.map(([, text]) => text).join('\n');
    for (const secret of ['S3nh4-Distinta', 'tok-XYZ-123', PASSWORD_HASH, 'MIIEvQIBADANBgkq', '"abc"']) {
      expect(all).not.toContain(secret);
    }
    const byName = Object.fromEntries(entries);
    expect(JSON.parse(byName['errors.json']!)).toHaveLength(2);
    expect(JSON.parse(byName['meta.json']!)).toMatchObject({ app: 'Kestrova PDV', crashLogCount: 1 });
    expect(byName['TESTE-PDV_OFFLINE.md']!.split('\n')).toHaveLength(10);
    expect(byName['TESTE-PDV_OFFLINE.md']!.endsWith('Suporte.\n')).toBe(true);
    expect(byName['SUPPORT-SUMMARY.md']).toContain(`- store ativo: ${STORE}`);
  });

  it('leaves out the ring, the self-test and the persistence entries when they are missing, and "[]" for unreadable error lists', async () => {
    const { pack, saved, capture, persistenceFail } = await setup().then(async (s) => ({
      ...s,
      persistenceFail: vi.spyOn(await import('./persistence'), 'getPersistenceInfo'),
    }));
    persistenceFail.mockRejectedValue(new Error('x'));
    vi.spyOn(capture, 'getCapturedErrors').mockRejectedValue(new Error('kv'));
    const { entries } = await pack.buildSupportPackEntries();
    expect(entries.map(([n]) => n)).toEqual(['meta.json', 'errors.json', 'crash-log.json', 'perf.json', 'TESTE-PDV_OFFLINE.md']);
    expect(entries[1]![1]).toBe('[]');
    expect(saved).toHaveLength(0);
  });

  it('logs only its warning when the dialog is cancelled', async () => {
    const { pack, sources, logger } = await setup();
    sources.connectDiagnosticSources({ saveFileWithDialog: async () => false });
    await expect(pack.downloadSupportPack()).resolves.toBeUndefined();
    expect(logger.getDiagLogs().map((e) => e.message)).toEqual(['[SupportPack] Falha ao salvar via dialog/fs (desktop).']);
  });
});

describe('collectAppLogTails', () => {
  it('takes the last 600,000 bytes of the first five regular .log files by name, skipping links, folders and other endings', async () => {
    const { pack, dirs } = await setup();
    const log = dirs.appLog;
    nodeFs.mkdirSync(nodePath.join(dirs.appData, 'secure'), { recursive: true });
    nodeFs.writeFileSync(nodePath.join(dirs.appData, 'secure', 'crypto.key'), 'SEGREDO-DA-CHAVE');
    nodeFs.symlinkSync(nodePath.join(dirs.appData, 'secure', 'crypto.key'), nodePath.join(log, 'a-link.log'));
    nodeFs.mkdirSync(nodePath.join(log, 'b-pasta.log'));
    nodeFs.writeFileSync(nodePath.join(log, 'c-notas.txt'), 'x');
    const big = Buffer.alloc(2_000_000, 'a');
    big.write('FIM', 2_000_000 - 3);
    nodeFs.writeFileSync(nodePath.join(log, 'd-big.LOG'), big);
    for (const name of ['e1', 'e2', 'e3', 'e4', 'e5', 'e6']) nodeFs.writeFileSync(nodePath.join(log, `${name}.log`), name);
    const tails = await pack.collectAppLogTails();
    expect(tails.map((t) => t.name)).toEqual(['d-big.LOG', 'e1.log', 'e2.log', 'e3.log', 'e4.log']);
    expect(tails[0]!.text).toHaveLength(600_000);
    expect(tails[0]!.text.endsWith('FIM')).toBe(true);
    expect(tails.map((t) => t.text).join('')).not.toContain('SEGREDO-DA-CHAVE');
  });
});

describe('the pack file name', () => {
  it.each([
    ['a device id with a UUID, 23:30 at -03:00', 'device-0123abcd-0000-4000-8000-00000000abcd', 'suporte-kestrova-device-0-00abcd-2026-06-21.zip'],
    ['no device id', '', 'suporte-kestrova---2026-06-21.zip'],
  ])('is built from %s', async (_name, deviceId, expected) => {
    const { supportPackFileName } = await import('./support-pack');
    // 2026-06-20 23:30 in São Paulo is the next day in UTC.
    expect(supportPackFileName(deviceId, new Date('2026-06-20T23:30:00-03:00'))).toBe(expected);
  });
});

describe('maskIdentifier and summaryTone', () => {
  it.each([
    ['', 6, 4, '—'],
    ['   ', 8, 6, '—'],
    ['abcdefghij', 6, 4, 'ab•••'],
    ['abcdefghijklmnopq', 8, 6, 'ab•••'],
    ['device-0123abcd-0000-4000-8000-00000000abcd', 8, 6, 'device-0…00abcd'],
  ])('masks %j with %i/%i as %j', async (value, head, tail, expected) => {
    const { maskIdentifier } = await import('./support-pack');
    expect(maskIdentifier(value, head, tail)).toBe(expected);
  });

  it.each([
    ['critical', 'danger'],
    ['Atenção', 'warn'],
    ['ready', 'ok'],
    ['', 'info'],
    ['warning', 'warn'],
    ['desconhecido', 'info'],
  ])('reads the status %j as %j', async (status, tone) => {
    const { summaryTone } = await import('./support-pack');
    expect(summaryTone(status)).toBe(tone);
  });
});

describe('runSelfTest', () => {
  it('passes the storage check when storage works and fails it with the exception when it throws, storing the result', async () => {
    const { pack } = await setup();
    performance.mark('app_start');
    performance.mark('app_render');
    const good = pack.runSelfTest();
    expect(good.checks.map((c) => [c.id, c.ok])).toEqual([
      ['perf-marks', true],
      ['localstorage', true],
      ['perf-snapshot', true],
      ['low-end', true],
    ]);
    expect(good.ok).toBe(true);
    expect(pack.getLastSelfTest()?.createdAt).toBe(good.createdAt);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('cota excedida');
    });
    const bad = pack.runSelfTest();
    expect(bad.ok).toBe(false);
    expect(bad.checks[1]).toEqual({ id: 'localstorage', name: 'LocalStorage leitura/gravação', ok: false, details: 'cota excedida' });
  });
});

describe('support summary', () => {
  it('masks the identifiers and formats the lines without secrets', async () => {
    const { pack } = await setup();
    const summary = await pack.buildSupportSummary();
    expect(summary.identity.storeId).toBe('78787878…787878');
    expect(summary.persistence).toMatchObject({ status: 'ok', storage: 'SQLite local / AppData', dbStatus: 'ok' });
    const text = pack.formatSupportSummary(summary);
    expect(text.split('\n')[0]).toBe('Kestrova PDV — Diagnóstico de Sistema');
    expect(text).toContain('Runtime: Desktop (GTK + WebKitGTK)');
    expect(text).toContain('Impressora: Não selecionada');
  });

  it('counts the older crash list, 0 when it cannot be read', async () => {
    const { pack, data } = await setup();
    expect(await pack.countCapturedErrors()).toBe(0);
    await data.kvSet('kestrova:captured-errors', JSON.stringify([{}, {}]));
    expect(await pack.countCapturedErrors()).toBe(2);
    await data.kvSet('kestrova:captured-errors', '{quebrado');
    expect(await pack.countCapturedErrors()).toBe(0);
  });
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { hostDouble } from '../test-support/host';
import { setTransport } from '../test-support/transport';

type Diag = typeof import('./index');
type Data = Awaited<ReturnType<typeof freshData>>['data'];

const realImmediate = setImmediate;
async function drain(rounds = 80): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((resolve) => realImmediate(resolve));
}

async function setup(
  storage: Record<string, string> = {},
): Promise<{ diag: Diag; data: Data; faults: Awaited<ReturnType<typeof freshData>>['faults'] }> {
  localStorage.clear();
  for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
  const { data, faults } = await freshData();
  const diag = await import('./index');
  await diag.getDiagLogsAsync();
  return { diag, data, faults };
}

const localCopy = () => JSON.parse(localStorage.getItem('ks_diag_logs_v1') ?? 'null');
const diagnosticsOn = () => localStorage.setItem('kestrova:diagnostics-enabled', '1');
const kvWrites = (faults: Awaited<ReturnType<typeof freshData>>['faults']) =>
  faults.calls.filter((c) => c.cmd === 'sql|execute' && (c.args.values as unknown[] | undefined)?.[0] === 'kestrova:diag-log-v2');

let consoleSpies: Record<string, ReturnType<typeof vi.spyOn>>;
beforeEach(() => {
  consoleSpies = Object.fromEntries(
    (['log', 'info', 'debug', 'warn', 'error'] as const).map((m) => [m, vi.spyOn(console, m).mockImplementation(() => undefined)]),
  );
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('logger levels with diagnostics off', () => {
  it('a warning skips the console, joins the ring, writes the local copy at once and kv once after a burst', async () => {
    const { diag, faults } = await setup();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    faults.clear();
    diag.logger.warn('[Teste] primeiro');
    diag.logger.warn('[Teste] segundo');
    expect(consoleSpies.warn).not.toHaveBeenCalled();
    expect(diag.getDiagLogs().map((e) => [e.level, e.message])).toEqual([
      ['warn', '[Teste] primeiro'],
      ['warn', '[Teste] segundo'],
    ]);
    expect(localCopy()).toHaveLength(2);
    vi.advanceTimersByTime(200);
    diag.logger.warn('[Teste] terceiro');
    vi.advanceTimersByTime(249);
    await drain();
    expect(kvWrites(faults)).toHaveLength(0);
    vi.advanceTimersByTime(1);
    await drain();
    expect(kvWrites(faults)).toHaveLength(1);
    expect(
      hostDouble()
        .logs.filter((l) => l.level === 'warn')
        .map((l) => l.message),
    ).toEqual(['[Teste] primeiro', '[Teste] segundo', '[Teste] terceiro']);
  });

  it('info, debug, diagnostic and log leave no trace anywhere', async () => {
    const { diag } = await setup();
    diag.logger.info('i');
    diag.logger.debug('d');
    diag.logger.diagnostic('x');
    diag.logger.log('l');
    await drain();
    for (const m of ['log', 'info', 'debug']) expect(consoleSpies[m]).not.toHaveBeenCalled();
    expect(diag.getDiagLogs()).toEqual([]);
    expect(hostDouble().logs).toEqual([]);
  });

  it('an error always reaches the console, the ring and the host', async () => {
    const { diag } = await setup();
    diag.logger.error('[Vendas] falhou', { id: 1 });
    await drain();
    expect(consoleSpies.error).toHaveBeenCalledWith('[Vendas] falhou', { id: 1 });
    expect(diag.getDiagLogs()[0]).toMatchObject({ level: 'error', message: '[Vendas] falhou {"id":1}' });
    expect(hostDouble().logs.map((l) => [l.level, l.message])).toEqual([['error', '[Vendas] falhou {"id":1}']]);
  });

  it('a once-key is used up even while its call does nothing', async () => {
    const { diag } = await setup();
    diag.logger.infoOnce('k', 'primeira');
    diagnosticsOn();
    diag.logger.infoOnce('k', 'segunda');
    diag.logger.warnOnce('w', 'aviso');
    diag.logger.warnOnce('w', 'aviso de novo');
    expect(diag.getDiagLogs().map((e) => e.message)).toEqual(['aviso']);
  });

  it('reads the switch on every call; only the exact accepted texts count', async () => {
    const { diag } = await setup();
    for (const [text, on] of [
      ['1', true],
      ['true', true],
      ['on', true],
      ['yes', true],
      ['TRUE', false],
      ['0', false],
      ['', false],
    ] as const) {
      localStorage.setItem('kestrova:diagnostics-enabled', text);
      expect(diag.isDiagnosticsEnabled()).toBe(on);
    }
    localStorage.removeItem('kestrova:diagnostics-enabled');
    localStorage.setItem('kestrova-diagnostics-enabled', 'yes');
    expect(diag.isDiagnosticsEnabled()).toBe(false);
    expect(diag.readDiagnosticsSwitchWithLegacy()).toBe(true);
  });
});

describe('logger with diagnostics on', () => {
  it('warn and error go console, host, ring; info and debug go console, ring, host', async () => {
    const { diag, faults } = await setup({ 'kestrova:diagnostics-enabled': '1' });
    const order: string[] = [];
    consoleSpies.warn.mockImplementation(() => void order.push('console'));
    consoleSpies.info.mockImplementation(() => void order.push('console'));
    const setItem = Storage.prototype.setItem;
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (this: Storage, k: string, v: string) {
      if (k === 'ks_diag_logs_v1') order.push('ring');
      return setItem.call(this, k, v);
    });
    faults.clear();
    const base = faults.transport;
    setTransport((c, a, t) => {
      if (c === 'log|log') order.push('host');
      return base(c, a, t);
    });
    diag.logger.warn('w');
    expect(order.splice(0)).toEqual(['console', 'host', 'ring']);
    diag.logger.info('i');
    expect(order.splice(0)).toEqual(['console', 'ring', 'host']);
  });
});

describe('error objects', () => {
  it('keeps the name and message of an error whose stack holds frames only, as on WebKit', async () => {
    const { diag } = await setup();
    const webkitError = new TypeError('boom');
    webkitError.stack = 'criarVenda@kestrova://localhost/assets/vendas.js:10:5\nonClick@kestrova://localhost/assets/pdv.js:3:1';
    diag.logger.error('[Vendas] erro:', webkitError);
    const nodeError = new RangeError('fora');
    diag.logger.error(nodeError);
    await drain();
    const [first, second] = diag.getDiagLogs();
    expect(first.message).toBe(`[Vendas] erro: TypeError: boom\n${webkitError.stack}`);
    expect((first.meta as { stack: string }).stack).toBe(webkitError.stack);
    expect(second.message).toBe(nodeError.stack);
    expect(hostDouble().logs[0].message).toContain('TypeError: boom');
  });
});

describe('redaction', () => {
  it('takes secrets out of messages before the ring and the host log see them', async () => {
    const { diag } = await setup();
    const pem = '-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nkqhkiG9w0BAQEF\n-----END PRIVATE KEY-----';
    diag.logger.warn('chamada com Bearer abc.def.ghi falhou', { senha: '1234', usuario: 'ana' });
    diag.logger.warn(`chave: ${pem} fim`);
    await drain();
    const messages = diag.getDiagLogs().map((e) => e.message);
    expect(messages).toEqual(['chamada com [redigido] falhou {"senha":"[redigido]","usuario":"ana"}', 'chave: [redigido] fim']);
    expect(hostDouble().logs.map((l) => l.message)).toEqual(messages);
  });

  it('cuts a message to 1,000 characters', async () => {
    const { diag } = await setup();
    diag.appendDiagLog('warn', 'x'.repeat(1500));
    expect(diag.getDiagLogs()[0].message).toHaveLength(1000);
  });

  it('redacts meta by key pattern, depth and size', async () => {
    const { diag } = await setup();
    const meta = {
      senha: 'a',
      apiKey: 'b',
      keyboardLayout: 'c',
      Authorization: 'd',
      nested: { l1: { l2: { l3: { l4: { l5: {} } } } } },
      many: Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`k${i}`, i])),
      list: Array.from({ length: 25 }, (_, i) => i),
      fn: () => 1,
    };
    const out = diag.redactForLog(meta) as Record<string, unknown>;
    expect([out.senha, out.apiKey, out.keyboardLayout, out.Authorization]).toEqual(Array(4).fill('[redigido]'));
    expect(out.nested).toEqual({ l1: { l2: { l3: '[limite]' } } });
    expect(Object.keys(out.many as object)).toHaveLength(30);
    expect(out.list).toHaveLength(20);
    expect(typeof out.fn).toBe('string');
    expect(diag.redactForLog({ a: [[[[['deep string']]]]] })).toEqual({ a: [[['[limite]']]] });
    expect(diag.redactForLog({ e: new Error('x'), d: new Date(0) })).toEqual({ e: {}, d: {} });
  });
});

describe('the ring and its stored copies', () => {
  it('201 appends keep the last 200 in memory and in both copies', async () => {
    const { diag, data } = await setup();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (let i = 0; i < 201; i++) diag.appendDiagLog('warn', `m${i}`);
    vi.advanceTimersByTime(250);
    await drain();
    vi.useRealTimers();
    await vi.waitFor(async () => expect(JSON.parse((await data.kvGet('kestrova:diag-log-v2')) ?? '[]')).toHaveLength(200));
    const ring = diag.getDiagLogs();
    expect(ring).toHaveLength(200);
    expect(ring[0].message).toBe('m1');
    expect(localCopy()[0].message).toBe('m1');
    expect(JSON.parse((await data.kvGet('kestrova:diag-log-v2'))!)[0].message).toBe('m1');
  });

  it('merges the local and kv copies at start, dropping broken entries and counting duplicates once', async () => {
    localStorage.clear();
    const shared = { ts: 10, level: 'warn', message: 'igual' };
    const { data } = await freshData();
    await data.kvSet('kestrova:diag-log-v2', JSON.stringify([shared, { ts: 30, level: 'error', message: 'do kv' }]));
    localStorage.setItem('ks_diag_logs_v1', JSON.stringify([{ ts: 5, level: 'info' }, shared, { ts: 20, level: 'info', message: 'local' }, null]));
    vi.resetModules();
    setTransport(hostDouble().transport);
    await import('../data');
    const diag = await import('./index');
    const entries = await diag.getDiagLogsAsync();
    expect(entries.map((e) => e.message)).toEqual(['igual', 'local', 'do kv']);
    expect(localCopy().map((e: { message: string }) => e.message)).toEqual(['igual', 'local', 'do kv']);
  });

  it('clearing writes "[]" locally and to kv before it resolves, and a pending delayed write cannot bring the logs back', async () => {
    const { diag, data } = await setup();
    diag.logger.warn('algo');
    await vi.waitFor(async () => expect(await data.kvGet('kestrova:diag-log-v2')).toMatch(/algo/), { timeout: 2000 });
    diag.logger.warn('outro'); // schedules a delayed kv write of the full ring
    await diag.clearDiagLogs();
    expect(localStorage.getItem('ks_diag_logs_v1')).toBe('[]');
    expect(await data.kvGet('kestrova:diag-log-v2')).toBe('[]');
    await new Promise((resolve) => setTimeout(resolve, 400));
    expect(await data.kvGet('kestrova:diag-log-v2')).toBe('[]');
  });
});

describe('the diagnostics switch', () => {
  it('writes the key, sets or removes data-diag and announces the change', async () => {
    const { diag } = await setup();
    const seen: unknown[] = [];
    window.addEventListener('kestrova:perf-mode-changed', (e) => seen.push((e as CustomEvent).detail));
    diag.setDiagnosticsEnabled(true);
    expect(localStorage.getItem('kestrova:diagnostics-enabled')).toBe('1');
    expect(document.documentElement.getAttribute('data-diag')).toBe('1');
    diag.setDiagnosticsEnabled(false);
    expect(localStorage.getItem('kestrova:diagnostics-enabled')).toBe('0');
    expect(document.documentElement.hasAttribute('data-diag')).toBe(false);
    diag.applyDiagnosticsAttribute();
    expect(document.documentElement.hasAttribute('data-diag')).toBe(false);
    expect(seen).toEqual([{ diagnostics: true }, { diagnostics: false }]);
    expect(diag.isDesktopApp()).toBe(true);
  });
});

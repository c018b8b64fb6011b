// @vitest-environment jsdom
// The update check against a faked manifest server and host: which source
// decides, the time limits, the log lines, and the state a check leaves
// (pending record, markers, hasUpdate).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CONFIGURED_VALUES, SHIPPED_VERSION, hostCheck, manifestOffering, nativeAnswer, never, stubFetch } from '../test-support/updates-fixtures';

vi.mock('./build-values', async () => (await import('../test-support/updates-fixtures')).CONFIGURED_VALUES);
vi.mock('./version', async () => (await import('../test-support/updates-fixtures')).SHIPPED_VERSION);

const { applyCheck, checkLatestJson, runUpdateCheck } = await import('./check');
const { getDesktopUpdatePending, getUpdateLog, appendUpdateLog, UPDATE_PENDING_KEY, LAST_SEEN_VERSION_KEY, LAST_SEEN_COMMIT_KEY } =
  await import('./store');
const { unreadChangelogSections } = await import('./records');

// Under a loaded machine a check takes far longer than Testing Library's 1 s default.
const WAIT = { timeout: 15000, interval: 20 };

function hooks() {
  const lines: Array<[string, string]> = [];
  const errors: Array<string | null> = [];
  const confirmed: unknown[] = [];
  return {
    lines,
    errors,
    confirmed,
    hooks: {
      log: (type: string, message: string) => void lines.push([type, message]),
      setError: (m: string | null) => void errors.push(m),
      onBackgroundConfirmed: (n: unknown) => void confirmed.push(n),
    },
  };
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the page's manifest read", () => {
  it.each<[string, ReturnType<typeof manifestOffering>, Partial<Record<string, unknown>>]>([
    ['the base version itself is no update', manifestOffering('2.0.102'), { available: false, version: null }],
    ['one more in the third number is an update', manifestOffering('2.0.103'), { available: true, version: '2.0.103' }],
    [
      'a single platform entry under another name gives its address',
      manifestOffering('2.0.103', { platforms: { 'darwin-aarch64': { url: 'https://x/outra' } } }),
      { downloadUrl: 'https://x/outra' },
    ],
    [
      'without platforms the manifest address is used',
      manifestOffering('2.0.103', { platforms: undefined, url: 'https://x/raiz' }),
      { downloadUrl: 'https://x/raiz', target: 'linux-x86_64' },
    ],
    ['a blank version fails with its text', { status: 200, body: { version: '  ' } }, { available: false, error: 'latest.json sem versão' }],
    ['a 503 fails with its status', { status: 503, body: {} }, { available: false, error: 'HTTP 503' }],
  ])('%s', async (_name, reply, expected) => {
    const calls = stubFetch(() => reply);
    const result = await checkLatestJson();
    expect(result).toMatchObject({ source: 'latest-json', currentVersion: '2.0.102', ...expected });
    expect(calls[0].url).toMatch(/^https:\/\/atualizacoes\.example\.com\.br\/pdv\/latest\.json\?ts=\d+$/);
    expect(calls[0].init).toMatchObject({ cache: 'no-store' });
  });

  it('a read with a cause carries the cause, not its own failure', async () => {
    stubFetch(() => 'network-error');
    expect(await checkLatestJson('Assinatura da atualização inválida.')).toMatchObject({
      available: false,
      error: 'Assinatura da atualização inválida.',
    });
  });
});

describe('the check proper', () => {
  it('a manifest offering an update answers at once; the host confirms within 6 s in the background', async () => {
    vi.useFakeTimers();
    stubFetch(() => manifestOffering('2.0.103'));
    let release: (v: unknown) => void = () => undefined;
    const sent = hostCheck(() => new Promise((r) => (release = r)));
    const h = hooks();
    const result = await runUpdateCheck(h.hooks);
    expect(result).toMatchObject({ available: true, version: '2.0.103', source: 'latest-json' });
    expect(h.lines).toEqual([['check', 'latest.json online: 2.0.103 disponível para 2.0.102.']]);
    await vi.waitFor(() => expect(sent).toHaveLength(1), WAIT);
    expect(sent[0]).toEqual({
      endpoints: ['https://atualizacoes.example.com.br/pdv/latest.json'],
      pubkey: CONFIGURED_VALUES.DESKTOP_UPDATE_PUBKEY,
      timeoutMs: 180000,
    });
    release(nativeAnswer('2.0.103'));
    await vi.waitFor(() => expect(h.confirmed).toHaveLength(1), WAIT);
    expect(h.confirmed[0]).toMatchObject({ source: 'native', version: '2.0.103' });
    expect(h.lines[1]).toEqual(['check', 'Updater nativo confirmou a atualização 2.0.103.']);
  });

  it('a background host check silent past 6 s sets the error and keeps the manifest result', async () => {
    vi.useFakeTimers();
    stubFetch(() => manifestOffering('2.0.103'));
    hostCheck(never);
    const h = hooks();
    const result = await runUpdateCheck(h.hooks);
    await vi.advanceTimersByTimeAsync(5999);
    expect(h.errors).toEqual([null]);
    await vi.advanceTimersByTimeAsync(1);
    expect(result?.available).toBe(true);
    expect(h.errors[1]).toMatch(/não respondeu em 6 s/);
    expect(h.lines[1][0]).toBe('error');
    expect(h.confirmed).toEqual([]);
  });

  it('without an update in the manifest the host check decides, awaited up to 12 s', async () => {
    stubFetch(() => manifestOffering('2.0.102'));
    hostCheck(() => nativeAnswer('2.0.103'));
    const h = hooks();
    expect(await runUpdateCheck(h.hooks)).toMatchObject({ available: true, version: '2.0.103', source: 'native' });
    expect(h.lines).toEqual([]);
  });

  it('a host answer without update is logged with the server part "sem versão"', async () => {
    stubFetch(() => manifestOffering('2.0.102'));
    hostCheck(() => nativeAnswer(null));
    const h = hooks();
    expect(await runUpdateCheck(h.hooks)).toMatchObject({ available: false, source: 'native' });
    expect(h.lines).toEqual([['check', 'latest.json online sem update: servidor=sem versão instalado=2.0.102.']]);
  });

  it('a host check that times out reads the manifest again with the time-out as cause', async () => {
    vi.useFakeTimers();
    let manifestReads = 0;
    stubFetch(() => (manifestReads++ === 0 ? 'network-error' : manifestOffering('2.0.103')));
    hostCheck(never);
    const h = hooks();
    const pending = runUpdateCheck(h.hooks);
    await vi.advanceTimersByTimeAsync(12000);
    const result = await pending;
    expect(manifestReads).toBe(2);
    expect(result).toMatchObject({ available: true, version: '2.0.103', source: 'latest-json' });
    expect(result?.error).toMatch(/não respondeu em 12 s/);
    expect(h.lines.map((l) => l[1])).toEqual([
      expect.stringMatching(/^Falha ao verificar updater nativo: .*12 s/),
      'latest.json indica atualização disponível (2.0.103).',
    ]);
  });

  it("a failing host check shows the host's text", async () => {
    stubFetch(() => 'network-error');
    hostCheck(() => {
      throw 'Could not fetch a valid release JSON from the remote';
    });
    const h = hooks();
    const result = await runUpdateCheck(h.hooks);
    expect(h.errors).toEqual([null, 'Could not fetch a valid release JSON from the remote']);
    expect(result).toMatchObject({ available: false, error: 'Could not fetch a valid release JSON from the remote' });
  });
});

describe('applying a check', () => {
  const record = { version: '2.0.102', build: '2.0.102', commit: '5034660' };
  const available = { ...nativeAnswer('2.0.103'), source: 'native' as const };
  const none = { ...nativeAnswer(null), source: 'native' as const };

  it('the first check stores APP_VERSION and the commit but reports both markers absent; the next reports them', () => {
    const first = applyCheck(none, record, null, true);
    expect([first.lastSeenVersion, first.lastSeenCommit]).toEqual([null, null]);
    expect(localStorage.getItem(LAST_SEEN_VERSION_KEY)).toBe(SHIPPED_VERSION.APP_VERSION);
    expect(localStorage.getItem(LAST_SEEN_COMMIT_KEY)).toBe('5034660');
    const second = applyCheck(none, record, null, true);
    expect([second.lastSeenVersion, second.lastSeenCommit]).toEqual([SHIPPED_VERSION.APP_VERSION, '5034660']);
  });

  it('a check finding no update removes the record an earlier one left, so the window may close again', () => {
    expect(applyCheck(available, record, null, true).desktopUpdatePending).toBe(true);
    expect(getDesktopUpdatePending()).toMatchObject({ pending: true, version: '2.0.103', downloadUrl: available.downloadUrl });
    expect(applyCheck(none, record, null, true).desktopUpdatePending).toBe(false);
    expect(localStorage.getItem(UPDATE_PENDING_KEY)).toBeNull();
  });

  it.each<[string, boolean, Parameters<typeof applyCheck>[0], boolean]>([
    ["the host's confirmed update, none stored", false, available, true],
    ["the page's own manifest read alone, none stored", false, { ...available, source: 'latest-json' }, false],
    ["the page's own manifest read alone, one stored", true, { ...available, source: 'latest-json' }, true],
    [
      'an update the host cannot install, one stored',
      true,
      { ...none, notInstallable: { code: 'too-large', version: '2.0.103', reason: 'x' } },
      false,
    ],
  ])('the pending record after %s', (_name, stored, result, expected) => {
    if (stored) applyCheck(available, record, null, true);
    expect(applyCheck(result, record, null, true).desktopUpdatePending).toBe(expected);
    expect(getDesktopUpdatePending() !== null).toBe(expected);
  });

  it.each<[string, Parameters<typeof applyCheck>, boolean]>([
    ['an offered newer version', [available, record, null, true], true],
    ['the installed record alone', [none, record, null, true], false],
    ['another commit in the version record', [none, { ...record, commit: 'abcdef0' }, null, true], true],
    ['another commit in the change log', [none, record, { commit: 'abcdef0', sections: {} }, true], true],
    ['a null result with nothing loaded', [null, null, null, false], false],
  ])('hasUpdate for %s', (_name, args, expected) => {
    expect(applyCheck(...args).hasUpdate).toBe(expected);
  });

  it.each<[string, Parameters<typeof applyCheck>, string | null]>([
    ['found', [available, record, null, true], 'Atualização desktop encontrada (2.0.103).'],
    ['found without version', [{ ...available, version: null }, record, null, true], 'Atualização desktop encontrada (versão não informada).'],
    [
      'a manifest result with an error',
      [{ ...none, source: 'latest-json', error: 'HTTP 404' }, record, null, true],
      'Auto-update desktop não confirmou atualização: HTTP 404',
    ],
    ['nothing new', [none, record, null, true], 'Auto-update desktop verificado sem nova versão.'],
    [
      'the host cannot install it',
      [{ ...none, notInstallable: { code: 'other-file-system', version: '2.0.103', reason: 'Outro disco.' } }, record, null, true],
      'Atualização desktop 2.0.103 encontrada, mas não pode ser instalada aqui: Outro disco.',
    ],
    [
      'updates come with the package',
      [{ ...none, notInstallable: { code: 'package-managed', version: null, reason: 'Pelo apt.' } }, record, null, true],
      'Pelo apt.',
    ],
    ['not configured, change log newer', [null, record, { commit: 'abcdef0', sections: {} }, false], 'Changelog do desktop carregado.'],
    ['not configured, nothing newer', [null, record, null, false], null],
  ])('the final log line when %s', (_name, args, line) => {
    expect(applyCheck(...args).logLine).toBe(line);
  });

  it('an update result becomes the page manifest: title, date and trimmed note lines', () => {
    expect(applyCheck({ ...available, body: ' a \n\n b ' }, record, null, true).manifest).toEqual({
      version: '2.0.103',
      title: 'Atualização desktop 2.0.103',
      date: available.date,
      items: ['a', 'b'],
    });
  });
});

describe('the update log and the change log', () => {
  it('keeps the last 50 entries: the 51st append drops the oldest', () => {
    for (let i = 1; i <= 51; i++) appendUpdateLog('check', `linha ${i}`);
    const log = getUpdateLog();
    expect(log).toHaveLength(50);
    expect(log[0].message).toBe('linha 2');
    expect(log[49]).toMatchObject({ type: 'check', message: 'linha 51' });
  });

  it('a stored log that is not a list reads as empty', () => {
    localStorage.setItem('kestrova:update-log', '{"a":1}');
    expect(getUpdateLog()).toEqual([]);
  });

  it('unread entries stop at the seen hash; a section without it counts whole; none without a hash', () => {
    const e = (hash: string) => ({ hash, date: '2026-06-01T10:00:00-03:00', type: 'fix', text: hash });
    const changelog = { commit: 'c3', sections: { Correções: [e('c3'), e('c2'), e('c1')], Outros: [e('o2'), e('o1')], Vazia: [] } };
    expect(unreadChangelogSections(changelog, 'c2')).toEqual({ Correções: [e('c3')], Outros: [e('o2'), e('o1')] });
    expect(unreadChangelogSections(changelog, 'c3')).toEqual({ Outros: [e('o2'), e('o1')] });
    expect(unreadChangelogSections(changelog, null)).toEqual({});
  });
});

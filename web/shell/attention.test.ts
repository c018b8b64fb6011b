// @vitest-environment jsdom
// The attention centre's engine over one fixture of items (the collections
// are replaced), the read and notice states with their kv mirrors, and the
// panel's placement.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const lists = vi.hoisted(() => ({
  vendas: [] as unknown[],
  emAberto: { ordensAbertas: 0, cobrancasVencidas: 0, cobrancasPendentes: 0 },
  produtos: [] as unknown[],
  saldo: 0,
  throwEmAberto: false,
}));

// The views and counts stand for the collections: the sales count runs the
// sales' own rule over the fixture (the host's count of it is tested in
// web/sales/pendencias.test.ts); the products one the active-and-without-stock
// rule; the open orders and receivables are the host's counts as given (their
// rules over the index are tested in web/finance/em-aberto.test.ts).
vi.mock('../sales/pendencias', async (orig) => {
  const real = await orig<typeof import('../sales/pendencias')>();
  const { vendaComPendencia } = await import('../sales/vistas');
  return {
    ...real,
    vendasComPendenciaConhecidas: () => lists.vendas.filter((v) => vendaComPendencia(v as never)).length,
    produtosSemEstoqueConhecidos: () =>
      (lists.produtos as Array<Record<string, unknown>>).filter((p) => p.ativo === true && Number(p.estoque ?? 0) <= 0).length,
  };
});
vi.mock('../finance', async (orig) => ({
  ...(await orig<object>()),
  emAbertoConhecido: () => {
    if (lists.throwEmAberto) throw new Error('fria');
    return lists.emAberto;
  },
  saldoDoDiaConhecido: () => lists.saldo,
}));

const STORE = '45454545-4545-4454-8454-454545454545';
const NOW = new Date(2026, 5, 20, 10, 0, 0);
const NO_BACKUP = { alert: { daysSinceBackup: 0, showAlert: false, lastBackupMs: 0, message: '' }, runtime: {} };
const BACKUP_OLD = {
  alert: { daysSinceBackup: 4, showAlert: true, lastBackupMs: 1, message: '🔴 Último backup há 4 dias — faça um backup agora' },
  runtime: {},
};

async function setup() {
  localStorage.clear();
  const { freshInstallation } = await import('../test-support/access-fixtures');
  await freshInstallation(STORE);
  const attention = await import('./attention');
  attention.resetAttentionHydration();
  return attention;
}

beforeEach(() => {
  Object.assign(lists, {
    vendas: [],
    emAberto: { ordensAbertas: 0, cobrancasVencidas: 0, cobrancasPendentes: 0 },
    produtos: [],
    saldo: 0,
    throwEmAberto: false,
  });
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('computeAttentionItems', () => {
  it.each([
    {
      name: "the host's counts of open orders and receivables",
      emAberto: { ordensAbertas: 3, cobrancasVencidas: 2, cobrancasPendentes: 1 },
      falha: false,
      esperados: [
        ['ordens-abertas', 3, 'warn'],
        ['cobrancas-vencidas', 2, 'danger'],
        ['cobrancas-pendentes', 1, 'warn'],
      ],
    },
    {
      name: 'nothing of a count that throws',
      emAberto: { ordensAbertas: 3, cobrancasVencidas: 2, cobrancasPendentes: 1 },
      falha: true,
      esperados: [],
    },
  ])('lists pending sales, products without stock, the backup and $name', async ({ emAberto, falha, esperados }) => {
    const attention = await setup();
    lists.saldo = -10;
    lists.vendas = [{ numero_venda: 'pend-0001' }, { status_pagamento: 'pendente' }, { numero_venda: 'V-1' }];
    lists.emAberto = emAberto;
    lists.throwEmAberto = falha;
    lists.produtos = [{ ativo: true }, { ativo: false, estoque: 0 }, { ativo: true, estoque: 3 }];
    const items = attention.computeAttentionItems(NOW, BACKUP_OLD);
    expect(items.map((i) => [i.id, i.count, i.tone])).toEqual([
      ['saldo-negativo', 1, 'danger'],
      ['vendas-pendentes', 2, 'warn'],
      ...esperados,
      ['produtos-sem-estoque', 1, 'warn'],
      ['backup-pendente', 1, 'warn'],
    ]);
    expect(items.at(-1)).toMatchObject({ title: 'Backup precisa de atenção', message: '🔴 Último backup há 4 dias — faça um backup agora' });
  });

  it('a store file found empty comes first, as danger, naming the newest backup and leading to the backup page until a restore', async () => {
    const attention = await setup();
    const data = await import('../data');
    const { hostDouble } = await import('../test-support/host');
    const nodeFs = await import('node:fs');
    const nodePath = await import('node:path');
    const { appData } = hostDouble().dirs;
    await data.kvSet(`store_record_count:${STORE}`, '12');
    nodeFs.mkdirSync(nodePath.join(appData, 'backups'), { recursive: true });
    nodeFs.writeFileSync(nodePath.join(appData, 'backups', 'backup-kestrova-cli-2026-06-19.json.gz'), 'gz');
    await data.closeStoreDatabases(STORE);
    nodeFs.mkdirSync(nodePath.join(appData, 'db'), { recursive: true });
    nodeFs.writeFileSync(nodePath.join(appData, 'db', `kestrova-${STORE}.db`), '');
    // A collection not loaded yet: its load opens the store again (the core
    // ones were loaded with the installation).
    await data.codigosRepo.listAsync();
    lists.produtos = [{ ativo: true }];
    const items = attention.computeAttentionItems(NOW, NO_BACKUP);
    expect(items.map((i) => [i.id, i.tone, i.path])).toEqual([
      ['banco-da-loja', 'danger', '/backup'],
      ['produtos-sem-estoque', 'warn', '/estoque'],
    ]);
    expect(items[0]).toMatchObject({ title: 'Arquivo do banco da loja vazio', actionLabel: 'Restaurar backup' });
    expect(items[0].message).toMatch(
      new RegExp(
        `^O arquivo kestrova-${STORE}\\.db estava vazio \\(0 bytes\\) quando antes tinha 12 registro\\(s\\) e foi guardado como kestrova-${STORE}\\.db\\.vazio-\\d{8}-\\d{6}; .* Restaure o backup mais recente \\(backup-kestrova-cli-2026-06-19\\.json\\.gz\\) na tela Backup antes de lançar dados novos\\.$`,
      ),
    );
    window.dispatchEvent(new StorageEvent('storage', { key: 'kestrova-backup-restored', newValue: '1' }));
    await vi.waitFor(() => expect(attention.computeAttentionItems(NOW, NO_BACKUP).map((i) => i.id)).toEqual(['produtos-sem-estoque']));
  });

  it('after marking all seen drops the top-bar badge to 0, keeps the items, and still counts danger in alertUnreadCount', async () => {
    const attention = await setup();
    lists.saldo = -1;
    lists.produtos = [{ ativo: true }];
    const before = attention.computeAttentionSummary(NOW, NO_BACKUP);
    expect([before.alertBadgeCount, before.alertBadgeTone, before.alertUnreadCount]).toEqual([2, 'danger', 2]);
    expect(attention.markManyAttentionSeen(before.items.map((i) => i.id))).toBe(2);
    const after = attention.computeAttentionSummary(NOW, NO_BACKUP);
    expect(after.items).toHaveLength(2);
    expect([after.alertBadgeCount, after.alertBadgeTone, after.alertUnreadCount]).toEqual([0, 'neutral', 1]);
  });

  it('snoozes at least 15 minutes and mirrors the read state into kv under the store-scoped key', async () => {
    const attention = await setup();
    const data = await import('../data');
    lists.produtos = [{ ativo: true }];
    vi.useFakeTimers({ now: NOW, toFake: ['Date'] });
    attention.snoozeAttention('produtos-sem-estoque', 5);
    vi.setSystemTime(new Date(NOW.getTime() + 14 * 60_000));
    expect(attention.computeAttentionItems(new Date(), NO_BACKUP)).toEqual([]);
    vi.setSystemTime(new Date(NOW.getTime() + 15 * 60_000 + 1));
    expect(attention.computeAttentionItems(new Date(), NO_BACKUP).map((i) => [i.id, i.isSeen])).toEqual([['produtos-sem-estoque', true]]);
    const key = data.scopedStorageKey('kestrova-attention-readstate-v1');
    await vi.waitFor(async () => expect(JSON.parse((await data.kvGet(key)) ?? '{}')).toHaveProperty('produtos-sem-estoque'));
  });
});

describe('system notices', () => {
  it('hydrates from kv once with the local entries winning', async () => {
    const attention = await setup();
    const data = await import('../data');
    await data.kvSet(
      data.scopedStorageKey('system-notices-state-v1'),
      JSON.stringify({ 'message:ajuda-rapida': { status: 'read', updatedAt: 'x' }, 'legacy:y': { status: 'resolved', updatedAt: 'x' } }),
    );
    data.writeScopedJson('system-notices-state-v1', { 'message:ajuda-rapida': { status: 'unread', updatedAt: 'local' } });
    const hydrated = new Promise((resolve) => window.addEventListener('kestrova:system-notices-changed', resolve, { once: true }));
    attention.listSystemNotices();
    await hydrated;
    expect(data.readScopedJson<Record<string, { updatedAt: string }>>('system-notices-state-v1').data).toEqual({
      'message:ajuda-rapida': { status: 'unread', updatedAt: 'local' },
      'legacy:y': { status: 'resolved', updatedAt: 'x' },
    });
  });

  it('marks the quick help read on /ajuda, hides it for good when dismissed, and creates the welcome notification once', async () => {
    const attention = await setup();
    const first = attention.listSystemNotices();
    expect(first.map((n) => [n.title, n.status])).toEqual([
      ['Bem-vindo ao Kestrova', 'unread'],
      ['Ajuda rápida', 'unread'],
    ]);
    expect(attention.markRouteNoticesRead('/ajuda')).toBe(1);
    expect(attention.listSystemNotices().filter((n) => n.type === 'message' && n.status === 'unread')).toEqual([]);
    expect(attention.dismissNotice('message:ajuda-rapida')).toBe(true);
    expect(attention.listSystemNotices().map((n) => n.id)).toEqual([first[0]!.id]);
    expect(attention.markCommonNoticesRead()).toBe(1);
    expect(attention.getNotificacoes()).toMatchObject([{ lida: true }]);
    expect(attention.markRouteNoticesRead('')).toBe(0);
  });
});

describe('the panel placement', () => {
  it.each([
    [300, 800, null, { width: 284, left: 8, top: 80 }],
    [1280, 800, { top: 10, left: 1000, right: 1040, bottom: 50, width: 40, height: 40 }, { width: 444, left: 596, top: 58 }],
  ])('in a %i px window fits the panel', async (w, h, anchor, expected) => {
    const { panelPlacement } = await import('./AttentionPanel');
    expect(panelPlacement(anchor, w, h)).toMatchObject(expected);
  });
});

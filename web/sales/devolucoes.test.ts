// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE, produtoDe } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const dados = (valor = 30) => ({
  vendaId: 'v1',
  vendaNumero: 'V-0001',
  clienteId: 'c1',
  clienteNome: 'Ana',
  motivo: 'Defeito',
  itens: [],
  valorDevolvido: valor,
});

describe('the limit of one return', () => {
  it.each<[string, Record<string, unknown>, number, boolean]>([
    ['50.00 of a net total of 50.005', { total_liquido: 50.005, total_final: 80 }, 50, false],
    ['50.02 of a net total of 50.00', { total_liquido: 50 }, 50.02, true],
    ['50.01 of a net total of 50.00 (within a cent)', { total_liquido: 50 }, 50.01, false],
    ['a sale without a net total is limited by its final total', { total_final: 40, total: 90 }, 45, true],
    ['a sale with neither falls back to its total', { total: 90 }, 45, false],
  ])('%s', async (_case, venda, valor, refused) => {
    const { sales } = await freshSales();
    expect(sales.excedeLimite(valor, sales.limiteDevolucao(venda))).toBe(refused);
  });
});

describe('returns refused by the service', () => {
  it.each<[string, number, string]>([
    ['a refund of 0', 0, '⚠️ Informe um valor devolvido válido.'],
    ['a negative refund', -5, '⚠️ Informe um valor devolvido válido.'],
    ['a refund that is not a number', Number.NaN, '⚠️ Informe um valor devolvido válido.'],
    ['an infinite refund', Number.POSITIVE_INFINITY, '⚠️ Informe um valor devolvido válido.'],
    ['a refund above what the sale took in', 50.02, '⚠️ Valor devolvido (R$\u00a050,02) não pode ser maior que o total da venda (R$\u00a050,00).'],
  ])('%s is refused with its reason and nothing is written', async (_case, valor, motivo) => {
    const { sales, data, finance } = await freshSales();
    await data.vendasRepo.upsert({ id: 'v1', numero: 1, total: 50, total_final: 50, total_liquido: 50, storeId: STORE });
    expect(await sales.criarDevolucao(dados(valor))).toEqual({ ok: false, motivo });
    expect(await data.devolucoesRepo.listAsync()).toEqual([]);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
  });
});

describe('recording and deleting a return', () => {
  it('posts one exit of the refunded amount, moves no stock, and fires its events', async () => {
    const { sales, finance } = await freshSales();
    const p = produtoDe(await sales.criarProduto({ nome: 'Capa', preco: 10, estoque: 5 }));
    const seen: string[] = [];
    window.addEventListener('kestrova-devolucao-criada', (e) => seen.push((e as CustomEvent).detail.devolucaoId));
    const r = await sales.criarDevolucao(dados(30));
    if (!r.ok) throw new Error(r.motivo);
    const dev = r.devolucao;
    expect(dev).toMatchObject({ storeId: STORE, valorDevolvido: 30, itens: [] });
    expect(seen).toEqual([dev.id]);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(ledger).toHaveLength(1);
    expect(ledger[0]).toMatchObject({
      tipo: 'saida',
      valor: 30,
      origem_tipo: 'devolucao',
      categoria: 'devolucao',
      origem_id: dev.id,
      responsavel: 'Sistema',
      descricao: 'Devolução - Ana - Defeito',
    });
    expect((await sales.listarProdutosAsync()).find((x) => x.id === p.id)!.estoque).toBe(5);

    expect(await sales.deletarDevolucao(dev.id)).toBe(true);
    const after = await finance.listarMovimentacoesAsync();
    expect(after).toHaveLength(2);
    expect(after.find((m) => m.origem_tipo === 'estorno')).toMatchObject({ tipo: 'entrada', valor: 30 });
    expect((await sales.listarProdutosAsync()).find((x) => x.id === p.id)!.estoque).toBe(5);
    expect(await sales.deletarDevolucao(dev.id)).toBe(false);
  });

  it('deleting a return whose exit was never posted writes one fallback entry', async () => {
    const { sales, finance, data } = await freshSales();
    await data.devolucoesRepo.upsert({ id: 'dev-antiga-123456', valorDevolvido: 12.5, clienteNome: 'Ana', storeId: STORE });
    await sales.listarDevolucoesAsync();
    expect(await sales.deletarDevolucao('dev-antiga-123456')).toBe(true);
    const ledger = await finance.listarMovimentacoesAsync();
    expect(ledger).toHaveLength(1);
    expect(ledger[0]).toMatchObject({ tipo: 'entrada', valor: 12.5, categoria: 'CANCELA_DEVOLUCAO' });
    expect(String(ledger[0].descricao)).toContain('🔄 Estorno - Devolução 123456 (fallback)');
  });

  const INSERT = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records');
  it.each<[string, (cmd: string, args: Record<string, unknown>) => boolean, string]>([
    ['the return cannot be written', INSERT, '❌ Erro ao registrar devolução.'],
    // only the ledger's write fails: the return written first is taken back out
    ['its exit cannot be posted', (cmd, args) => INSERT(cmd, args) && JSON.stringify(args).includes('"finance'), '❌ Erro ao registrar devolução.'],
  ])('refuses with its reason and keeps no return without its exit when %s', async (_when, failing, motivo) => {
    const { sales, faults, data, finance } = await freshSales();
    faults.fail(failing, 'disk full');
    const seen: string[] = [];
    window.addEventListener('kestrova-devolucao-criada', () => seen.push('criada'));
    expect(await sales.criarDevolucao(dados())).toEqual({ ok: false, motivo });
    faults.clear();
    expect(await data.devolucoesRepo.listAsync()).toEqual([]);
    expect(await finance.listarMovimentacoesAsync()).toEqual([]);
    expect(seen).toEqual([]);
  });
});

// @vitest-environment jsdom
// The supplier service over the Node double: its refusals, what it stores
// and a failed write answered as a reason.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales } from '../test-support/sales-fixtures';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

const insertOf = (cmd: string, args: Record<string, unknown>) =>
  cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records') && (args.values as unknown[])?.[1] === 'fornecedores';

async function setup() {
  const w = await freshSales();
  return { ...w, fornecedores: await import('./fornecedores') };
}

describe('the supplier service', () => {
  it.each<[string, { nome: string; telefone?: string; site?: string }, string]>([
    ['a blank name', { nome: '   ' }, 'Nome é obrigatório'],
    ['a phone that is not one', { nome: 'Gama', telefone: '12' }, 'Telefone inválido'],
  ])('refuses %s with its reason and stores nothing', async (_name, dados, motivo) => {
    const w = await setup();
    expect(await w.fornecedores.salvarFornecedor({ ativo: true, ...dados })).toEqual({ ok: false, motivo });
    expect(await w.fornecedores.listarFornecedoresAsync()).toEqual([]);
  });

  it('stores a trimmed supplier, edits it keeping its creation date and drops a cleared site', async () => {
    const w = await setup();
    const criado = await w.fornecedores.salvarFornecedor({ nome: ' Gama ', site: ' gama.com ', telefone: '', ativo: true });
    if (!criado.ok) throw new Error(criado.motivo);
    expect(criado.fornecedor).toMatchObject({ nome: 'Gama', site: 'gama.com', ativo: true });
    expect(criado.fornecedor).not.toHaveProperty('telefone');
    const editado = await w.fornecedores.salvarFornecedor({ nome: 'Gama Peças', site: '', ativo: false }, criado.fornecedor);
    if (!editado.ok) throw new Error(editado.motivo);
    expect(editado.fornecedor).toMatchObject({
      id: criado.fornecedor.id,
      nome: 'Gama Peças',
      ativo: false,
      created_at: criado.fornecedor.created_at,
    });
    expect(editado.fornecedor).not.toHaveProperty('site');
    expect(await w.fornecedores.listarFornecedoresAsync()).toEqual([editado.fornecedor]);
  });

  it.each<[string, (w: Awaited<ReturnType<typeof setup>>) => Promise<{ ok: boolean }>, string]>([
    [
      'a write that fails',
      async (w) => {
        w.faults.fail(insertOf, 'disk full', 1);
        return w.fornecedores.salvarFornecedor({ nome: 'Gama', ativo: true });
      },
      'Erro ao salvar fornecedor',
    ],
    ['the removal of an unknown supplier', (w) => w.fornecedores.excluirFornecedor('nope'), 'Erro ao excluir'],
  ])('answers %s with its reason', async (_name, act, motivo) => {
    const w = await setup();
    expect(await act(w)).toEqual({ ok: false, motivo });
  });
});

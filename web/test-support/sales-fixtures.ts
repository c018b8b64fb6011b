// Shared set-up of the sales and ledger tests: a first start over the Node
// double (fresh folders and modules), the store identifier in place, and the
// sales and finance modules loaded after the data store so they share it.
import { freshData } from './data-fresh';
import { chaveOrdemVenda } from '../sales/sequence';
import type { FaultControl } from './data-faults';

export const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';

export interface SalesWorld {
  data: Awaited<ReturnType<typeof freshData>>['data'];
  faults: FaultControl;
  dirs: Awaited<ReturnType<typeof freshData>>['dirs'];
  sales: typeof import('../sales/index');
  finance: typeof import('../finance/index');
}

// `root` keeps the folders of an earlier start and `keepStorage` its local
// storage: a restart of the program.
export async function freshSales(options: { root?: string; keepStorage?: boolean } = {}): Promise<SalesWorld> {
  if (!options.keepStorage && typeof localStorage !== 'undefined') {
    localStorage.clear();
    sessionStorage.clear();
  }
  delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
  const { data, faults, dirs } = await freshData(options.root === undefined ? undefined : { root: options.root });
  data.persistStoreId(STORE, { force: true, reason: 'test' });
  const sales = await import('../sales/index');
  const finance = await import('../finance/index');
  return { data, faults, dirs, sales, finance };
}

// A sale line of a catalogue product.
export function linha(produtoId: string, quantidade: number, precoUnitario: number, extra: Record<string, unknown> = {}) {
  return { produtoId, produtoNome: `Produto ${produtoId}`, quantidade, precoUnitario, subtotal: quantidade * precoUnitario, ...extra };
}

// Warning and error lines sent to the host log (as the door saw them).
export function logLines(world: Pick<SalesWorld, 'faults'>): string[] {
  return world.faults.calls.filter((c) => c.cmd === 'log|log').map((c) => String(c.args.message));
}

// The product a creation that must succeed answered; its reason otherwise.
export function produtoDe(r: import('../sales/types').ProdutoResult): import('../sales/types').Produto {
  if (!r.ok) throw new Error(r.motivo);
  return r.produto;
}

// The sales list's display order sorted afresh (the page reads it a window at
// a time from the host): by `chaveOrdemVenda`, then by id.
export function ordenarVendas<T extends Pick<import('../sales/types').Venda, 'id' | 'number_status' | 'numero_venda_num' | 'data'>>(
  vendas: readonly T[],
): T[] {
  const compararChaves = (a: readonly number[], b: readonly number[]) => {
    for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  };
  return vendas
    .map((venda) => ({ venda, key: chaveOrdemVenda(venda) }))
    .sort((a, b) => compararChaves(a.key, b.key) || (a.venda.id < b.venda.id ? -1 : a.venda.id > b.venda.id ? 1 : 0))
    .map((x) => x.venda);
}

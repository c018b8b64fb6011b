// Shared set-up of the sales and ledger tests: a first start over the Node
// double (fresh folders and modules), the store identifier in place, and the
// sales and finance modules loaded after the data store so they share it.
import { freshData } from '../test-support/data-fresh';
import type { FaultControl } from '../test-support/data-faults';

export const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';

export interface SalesWorld {
  data: Awaited<ReturnType<typeof freshData>>['data'];
  faults: FaultControl;
  sales: typeof import('./index');
  finance: typeof import('../finance/index');
}

// `root` keeps the folders of an earlier start and `keepStorage` its local
// storage: a restart of the program.
export async function freshSales(options: { root?: string; keepStorage?: boolean } = {}): Promise<SalesWorld> {
  if (!options.keepStorage && typeof localStorage !== 'undefined') localStorage.clear();
  delete (globalThis as Record<string, unknown>).__KESTROVA_SINGLE_STORE_ID;
  const { data, faults } = await freshData(options.root === undefined ? undefined : { root: options.root });
  data.persistStoreId(STORE, { force: true, reason: 'test' });
  const sales = await import('./index');
  const finance = await import('../finance/index');
  return { data, faults, sales, finance };
}

// A sale line of a catalogue product.
export function linha(produtoId: string, quantidade: number, precoUnitario: number, extra: Record<string, unknown> = {}) {
  return { produtoId, produtoNome: `Produto ${produtoId}`, quantidade, precoUnitario, subtotal: quantidade * precoUnitario, ...extra };
}

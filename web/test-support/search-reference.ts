// The in-memory searches the sales list and the customers page ran before
// the host searched for them: each record's search text (lower case, no
// accents) built once, a keystroke a substring test per record.
// bench/point-of-sale.measure.ts times them as the baseline of those
// lists; the program never runs them.
import { normalizeSearch } from '../format';
import type { Venda } from '../sales/types';
import type { Cliente } from '../shop/types';

interface VendaIndexada {
  venda: Venda;
  key: string;
}

const texto = (v: unknown): string => (typeof v === 'string' ? v : '');

export function indexarVendas(vendas: readonly Venda[]): VendaIndexada[] {
  return vendas.map((venda) => {
    const partes = [texto(venda.numero_venda), texto(venda.clienteNome), texto(venda.vendedor)];
    if (Array.isArray(venda.itens)) {
      for (const i of venda.itens) partes.push(texto(i?.produtoNome), texto(i?.produtoMarca), texto(i?.produtoModelo));
    }
    partes.push(venda.total === undefined || venda.total === null ? '' : String(venda.total));
    return { venda, key: normalizeSearch(partes.join('\u0001')) };
  });
}

export function filtrarVendas(items: readonly VendaIndexada[], query: string): Venda[] {
  const q = normalizeSearch(query.trim());
  return (q ? items.filter((i) => i.key.includes(q)) : items).map((i) => i.venda);
}

interface ClienteIndexado {
  cliente: Cliente;
  key: string;
}

function searchKey(c: Cliente): string {
  return normalizeSearch([c.nome, c.email, c.telefone, c.cpf].map((v) => (typeof v === 'string' ? v : '')).join(' '));
}

// Newest first, a missing date last.
export function indexarClientes(list: Cliente[]): ClienteIndexado[] {
  const sorted = [...list].sort((a, b) => {
    const x = a.created_at ?? '';
    const y = b.created_at ?? '';
    if (x === y) return 0;
    if (!x) return 1;
    if (!y) return -1;
    return x < y ? 1 : -1;
  });
  return sorted.map((cliente) => ({ cliente, key: searchKey(cliente) }));
}

export function filtrarClientes(items: readonly ClienteIndexado[], query: string): Cliente[] {
  const q = normalizeSearch(query.trim());
  return (q ? items.filter((i) => i.key.includes(q)) : items).map((i) => i.cliente);
}

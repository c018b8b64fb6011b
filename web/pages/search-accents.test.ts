// Every search the counter uses ignores case and accents the same way:
// "pelicula" finds "Película" in the sales list, the returns and the customer
// searches; a query that is not there finds nothing. (The products and stock
// pages and the product picker ask the host's index: their cases are in
// sales/janela-produtos.test.ts and sales/ProductAutocomplete.test.tsx.)
import { describe, expect, it } from 'vitest';
import type { Devolucao, Venda } from '../sales/types';
import type { Cliente } from '../shop/types';
import { matchClientes } from '../ui/ClientAutocomplete';
import { filtrarDevolucoes } from './sales/devolucao-model';
import { filtrarClientes, filtrarVendas, indexarClientes, indexarVendas } from '../test-support/search-reference';

const venda = {
  id: 'v1',
  numero_venda: 'V-0001',
  clienteNome: 'João Conceição',
  itens: [{ produtoNome: 'Película 3D iPhone' }],
  total: 20,
} as unknown as Venda;
const devolucao = { id: 'd1', clienteNome: 'João Conceição', motivo: 'Película trincada', valorDevolvido: 20 } as unknown as Devolucao;
const cliente = { id: 'c1', nome: 'Mária Conceição', telefone: '(11) 98888-7777', created_at: '2025-01-01' } as Cliente;

type Search = (q: string) => string[];
const vendas: Search = (q) => filtrarVendas(indexarVendas([venda]), q).map((v) => v.id);
const clientes: Search = (q) => filtrarClientes(indexarClientes([cliente]), q).map((c) => c.id);
const devolucoes: Search = (q) => filtrarDevolucoes([devolucao], q).map((d) => d.id);
const clientePicker: Search = (q) => matchClientes([cliente], q).map((c) => c.id);

describe('searching without case or accents', () => {
  it.each<[string, Search, string, string[]]>([
    ['the in-memory sales search the bench times', vendas, 'pelicula', ['v1']],
    ['the in-memory sales search the bench times', vendas, 'joao conceicao', ['v1']],
    ['the in-memory sales search the bench times', vendas, 'carregador', []],
    ['the returns page', devolucoes, 'PELICULA', ['d1']],
    ['the returns page', devolucoes, 'joao', ['d1']],
    ['the returns page', devolucoes, 'carregador', []],
    ['the in-memory customer search the bench times', clientes, 'conceicao', ['c1']],
    ['the in-memory customer search the bench times', clientes, 'MARIA', ['c1']],
    ['the in-memory customer search the bench times', clientes, 'carregador', []],
    ['the customer picker', clientePicker, 'CONCEIÇÃO', ['c1']],
    ['the customer picker', clientePicker, 'maria', ['c1']],
  ])('%s: %j finds %j', (_, search, query, ids) => {
    expect(search(query)).toEqual(ids);
  });
});

// @vitest-environment jsdom
import * as nodeFs from 'node:fs';
import * as nodeOs from 'node:os';
import * as nodePath from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshData } from '../test-support/data-fresh';
import { findClienteByPhone, formatCep, formatCpf, formatPhone, isValidCep, isValidCpf, isValidEmail, isValidPhone } from './clientes';
import type { Cliente, ClienteResult } from './types';

const STORE = '0f8fad5b-d9cb-469f-a165-70867728950e';

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

async function freshShop(root?: string) {
  // an earlier run's folder keeps its store file: a second start over it
  if (root === undefined) localStorage.clear();
  const { data, faults } = await freshData(root === undefined ? undefined : { root });
  data.persistStoreId(STORE, { force: true, reason: 'test' });
  const shop = await import('./index');
  return { data, faults, shop };
}

describe('the customer form checks and formats', () => {
  it.each<[string, (v: string) => boolean, string, boolean]>([
    ['a CPF typed as bare digits', isValidCpf, '52998224725', true],
    ['a formatted CPF', isValidCpf, '529.982.247-25', true],
    ['eleven equal digits', isValidCpf, '111.111.111-11', false],
    ['a CPF with a wrong last check digit', isValidCpf, '529.982.247-26', false],
    ['a CPF of ten digits', isValidCpf, '5299822472', false],
    ['a phone of 9 digits', isValidPhone, '119999999', false],
    ['a phone of 10 digits', isValidPhone, '1133334444', true],
    ['a phone of 11 digits', isValidPhone, '(11) 98888-7777', true],
    ['a phone of 12 digits', isValidPhone, '551198888777', false],
    ['a CEP of 8 digits', isValidCep, '01310-100', true],
    ['a CEP of 7 digits', isValidCep, '0131010', false],
    ['an e-mail with a dotted domain', isValidEmail, ' ana@loja.com.br ', true],
    ['an e-mail without a dot after the at sign', isValidEmail, 'ana@loja', false],
    ['an e-mail with a blank inside', isValidEmail, 'an a@loja.com', false],
    ['an e-mail with two at signs', isValidEmail, 'a@b@c.com', false],
  ])('%s: %s', (_case, check, value, ok) => {
    expect(check(value)).toBe(ok);
  });

  it.each<[(v: string) => string, string, string]>([
    [formatCpf, '52998224725', '529.982.247-25'],
    [formatPhone, '1133334444', '(11) 3333-4444'],
    [formatPhone, '11988887777', '(11) 98888-7777'],
    [formatCep, '01310100', '01310-100'],
    [formatPhone, '', ''],
  ])('formats %#: %s as %s', (format, input, output) => {
    expect(format(input)).toBe(output);
  });

  it('finds a customer by the whole phone or by its last 8 digits, never with fewer than 10 typed', () => {
    const list = [
      { id: 'a', nome: 'Sem fone' },
      { id: 'b', nome: 'Bia', telefone: '(11) 98888-7777' },
      { id: 'c', nome: 'Caio', telefone: '(21) 98888-7777' },
    ] as Cliente[];
    expect(findClienteByPhone(list, '21988887777')?.id).toBe('b');
    expect(findClienteByPhone(list, '(11) 98888-7777')?.id).toBe('b');
    expect(findClienteByPhone(list, '988887777')).toBeNull();
    expect(findClienteByPhone(list, '1133334444')).toBeNull();
  });
});

// The customer an operation that must succeed answered; its reason otherwise.
function clienteDe(r: ClienteResult): Cliente {
  if (!r.ok) throw new Error(r.motivo);
  return r.cliente;
}

describe('the customer service', () => {
  it('saves a trimmed customer with stamps and store, fires created then storage', async () => {
    const { shop } = await freshShop();
    const seen: string[] = [];
    window.addEventListener('kestrova-cliente-criado', (e) => seen.push(`criado:${(e as CustomEvent).detail.id}`));
    window.addEventListener('storage', (e) => seen.push(`storage:${(e as StorageEvent).key}`));
    const c = clienteDe(await shop.criarCliente({ nome: '  Ana  ', telefone: ' (11) 3333-4444 ' }));
    expect(c).toMatchObject({ nome: 'Ana', telefone: '(11) 3333-4444', storeId: STORE });
    expect(c.created_at).toBe(c.updated_at);
    expect(c).not.toHaveProperty('email');
    expect(seen).toEqual([`criado:${c.id}`, 'storage:kestrova-clientes-updated']);
    expect((await shop.listarClientesAsync()).map((x) => x.id)).toEqual([c.id]);
  });

  const INSERT = (cmd: string, args: Record<string, unknown>) => cmd === 'sql|execute' && String(args.query).startsWith('INSERT INTO records');
  it.each<[string, Record<string, unknown>, boolean, string]>([
    ['a blank name', { nome: '   ' }, false, 'Nome do cliente é obrigatório'],
    ['no name at all', {}, false, 'Nome do cliente é obrigatório'],
    ['a text field that is not text', { nome: 'Ana', email: 5 }, false, 'Cliente criado é inválido'],
    ['a failed write', { nome: 'Ana' }, true, 'Erro ao criar cliente. Verifique os dados e tente novamente.'],
  ])('refuses a new customer with %s, answering its reason, with no event', async (_name, input, writeFails, motivo) => {
    const { shop, faults } = await freshShop();
    const seen: string[] = [];
    window.addEventListener('kestrova-cliente-criado', () => seen.push('criado'));
    if (writeFails) faults.fail(INSERT, 'disk full');
    expect(await shop.criarCliente(input as never)).toEqual({ ok: false, motivo });
    faults.clear();
    expect(seen).toEqual([]);
    expect(await shop.listarClientesAsync()).toEqual([]);
  });

  it('an update without email keeps it and one with an empty email stores it empty', async () => {
    const { shop } = await freshShop();
    const c = clienteDe(await shop.criarCliente({ nome: 'Ana', email: 'ana@x.com' }));
    const kept = clienteDe(await shop.atualizarCliente(c.id, { cidade: ' Recife ' }));
    expect(kept).toMatchObject({ email: 'ana@x.com', cidade: 'Recife', created_at: c.created_at, storeId: STORE });
    const emptied = clienteDe(await shop.atualizarCliente(c.id, { email: '' }));
    expect(emptied.email).toBe('');
  });

  it.each<[string, string | null, Record<string, unknown>, boolean, string]>([
    ['an unknown id', 'nope', { nome: 'X' }, false, 'Cliente com id nope não encontrado'],
    ['a blank name', null, { nome: ' ' }, false, 'Nome do cliente não pode ser vazio'],
    ['a text field that is not text', null, { cidade: 7 }, false, 'Cliente atualizado é inválido'],
    ['a failed write', null, { cidade: 'Recife' }, true, 'Erro ao atualizar cliente. Verifique os dados e tente novamente.'],
  ])('refuses an update with %s, answering its reason, and keeps the stored customer', async (_name, id, patch, writeFails, motivo) => {
    const { shop, faults } = await freshShop();
    const c = clienteDe(await shop.criarCliente({ nome: 'Ana' }));
    if (writeFails) faults.fail(INSERT, 'disk full');
    expect(await shop.atualizarCliente(id ?? c.id, patch as never)).toEqual({ ok: false, motivo });
    faults.clear();
    expect(await shop.listarClientesAsync()).toEqual([c]);
  });

  it('a delete fires the updated event (there is no deletion event) and a second delete answers false', async () => {
    const { shop } = await freshShop();
    const c = clienteDe(await shop.criarCliente({ nome: 'Ana' }));
    const seen: string[] = [];
    window.addEventListener('kestrova-cliente-atualizado', (e) => seen.push((e as CustomEvent).detail.id));
    expect(await shop.deletarCliente(c.id)).toBe(true);
    expect(seen).toEqual([c.id]);
    expect(await shop.deletarCliente(c.id)).toBe(false);
    expect(shop.listarClientes()).toEqual([]);
  });

  it('leaves out stored rows without a name or with a numeric e-mail', async () => {
    const { shop, data } = await freshShop();
    await data.clientesRepo.upsert({ id: 'ok', nome: 'Ana', storeId: STORE });
    await data.clientesRepo.upsert({ id: 'sem-nome', storeId: STORE });
    await data.clientesRepo.upsert({ id: 'email', nome: 'Bia', email: 5, storeId: STORE });
    expect((await shop.listarClientesAsync()).map((c) => c.id)).toEqual(['ok']);
  });
});

describe('a customer stored by an earlier run, in a run that never loaded the register', () => {
  // Two customers written, then a new start over the same folder: nothing of
  // the register is in this run's list until something loads it whole.
  async function secondStart() {
    const root = nodeFs.mkdtempSync(nodePath.join(nodeOs.tmpdir(), 'kestrova-clientes-'));
    const first = await freshShop(root);
    await first.data.clientesRepo.restoreMany([
      { id: 'c1', nome: 'Ana', telefone: '(11) 3333-4444', storeId: STORE },
      { id: 'c2', nome: 'Bruno', storeId: STORE },
    ]);
    await first.data.flushPendingWrites();
    return { root, ...(await freshShop(root)) };
  }

  it('is updated and deleted by its id as the index holds it', async () => {
    const { root, shop } = await secondStart();
    try {
      expect(clienteDe(await shop.atualizarCliente('c1', { nome: ' Ana Maria ' }))).toMatchObject({ nome: 'Ana Maria', telefone: '(11) 3333-4444' });
      expect(await shop.lerCliente('c1')).toMatchObject({ nome: 'Ana Maria' });
      expect(await shop.deletarCliente('c2')).toBe(true);
      expect(await shop.lerCliente('c2')).toBeNull();
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });

  it('a read the host cannot answer fails the update and the delete, and changes nothing', async () => {
    const { root, shop, faults } = await secondStart();
    try {
      faults.fail((cmd) => cmd === 'sql|window_get', 'database is locked');
      expect(await shop.atualizarCliente('c1', { nome: 'Outra' })).toEqual({
        ok: false,
        motivo: 'Erro ao atualizar cliente. Verifique os dados e tente novamente.',
      });
      expect(await shop.deletarCliente('c2')).toBe(false);
      faults.clear();
      expect([...(await shop.lerClientes(['c1', 'c2'])).values()].map((c) => c.nome).sort()).toEqual(['Ana', 'Bruno']);
    } finally {
      nodeFs.rmSync(root, { recursive: true, force: true });
    }
  });
});

describe('the customers of the rows in sight', () => {
  it('are read by id in batches the host accepts, past its 200 ids, leaving out ids that are not customers', async () => {
    const { shop, data, faults } = await freshShop();
    const ids = Array.from({ length: 230 }, (_, i) => `c${i}`);
    await data.clientesRepo.restoreMany(ids.map((id) => ({ id, nome: `Cliente ${id}`, storeId: STORE })));
    await data.clientesRepo.upsert({ id: 'sem-nome', nome: ' ', storeId: STORE });
    faults.clear();
    const lidos = await shop.lerClientes([...ids, 'c0', 'sem-nome', 'nenhum', '']);
    expect([...lidos.keys()].sort()).toEqual([...ids].sort());
    expect(lidos.get('c7')?.nome).toBe('Cliente c7');
    const listas = faults.calls.filter((c) => c.cmd === 'sql|window').map((c) => ((c.args.where as { id: string[] }).id ?? []).length);
    expect(listas).toEqual([200, 32]);
  });
});

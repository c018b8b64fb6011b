// Customer orders: create, update through their statuses with the deposit,
// delivery and purchase postings, delete, and the overdue rule.
//
// Easy to get wrong:
// - a key present in an update's patch without a value removes the stored
//   one (a cleared form field);
// - when a posting fails the order goes back to what it was, and a posting
//   this same update already wrote is mirrored, so the ledger keeps no money
//   for a change that did not happen;
// - `dataPrevisao` is a calendar date: compare it with today's local date,
//   never through `new Date("YYYY-MM-DD")`, which reads it as UTC midnight.
import { encomendasRepo, generateId, requireStoreId } from '../data';
import { logger } from '../diagnostics';
import { errorText } from '../platform';
import { lerCliente } from './clientes';
import { emitChangeEvent } from '../events';
import { criarEstornoEspelhoDeMovimentacao } from '../ledger/estornos';
import { criarLancamentoCompraEncomenda, criarLancamentoEntregaEncomenda, criarLancamentoSinalEncomenda } from './lancamentos';
import { listarMovimentacoesAsync } from '../ledger/movimentacoes';
import type { Encomenda, EncomendaResult, StatusEncomenda } from './types';

export const ENCOMENDA_EVENTS = {
  criada: 'kestrova-encomenda-criada',
  atualizada: 'kestrova-encomenda-atualizada',
  storage: 'kestrova-encomendas-updated',
} as const;

export const ENCOMENDA_TEXTS = {
  semLoja: 'store_id não configurado',
  selecioneCliente: 'Selecione um cliente.',
  quantidadeInvalida: 'Informe uma quantidade válida maior que zero.',
  falhaCriar: 'Falha ao criar encomenda.',
  falhaAtualizar: 'Falha ao salvar encomenda. O financeiro local foi preservado sem divergência.',
  rollback: '[Encomendas] Erro ao criar lançamentos financeiros. Aplicando rollback da encomenda:',
  restaurarFalhou: '[Encomendas] Falha ao restaurar encomenda após erro financeiro:',
  espelhoFalhou: '[Encomendas] Falha ao espelhar lançamento desta atualização:',
  motivoEspelho: (id: string) => `Rollback de atualização de encomenda (${id.slice(-6)})`,
  clienteIlegivel: '[Encomendas] Falha ao ler o cliente da encomenda:',
} as const;

export const ENCOMENDA_STATUS_LABELS: Record<StatusEncomenda, string> = {
  solicitada: 'Solicitada',
  em_transito: 'Em Trânsito',
  recebida: 'Recebida',
  cancelada: 'Cancelada',
  pago: 'Pago',
  entregue: 'Entregue',
};

const FINAIS = new Set(['recebida', 'cancelada', 'pago', 'entregue']);

type EncomendaInput = Partial<Omit<Encomenda, 'id'>>;

function num(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function emitir(name: string, id: string): void {
  try {
    emitChangeEvent(name, { encomendaId: id }, ENCOMENDA_EVENTS.storage);
  } catch {
    // a failing listener is not the service's failure
  }
}

// Every row of the cache, unsorted (no record check for this collection).
export function listarEncomendas(): Encomenda[] {
  return encomendasRepo.list() as Encomenda[];
}

export async function listarEncomendasAsync(): Promise<Encomenda[]> {
  return (await encomendasRepo.listAsync()) as Encomenda[];
}

const recusa = (motivo: string): { ok: false; motivo: string } => ({ ok: false, motivo });

// An order names a customer of the register and asks for a whole number of
// units, at least one; an update checks the fields it carries. The customer
// is looked up in the host's index; a read that fails refuses the save with
// `falha` (the store's fault, not the user's choice).
async function motivoDaRegra(record: Partial<Encomenda>, criando: boolean, falha: string): Promise<string | null> {
  const has = (key: keyof Encomenda) => criando || Object.prototype.hasOwnProperty.call(record, key);
  if (has('clienteId')) {
    const clienteId = record.clienteId;
    if (typeof clienteId !== 'string' || clienteId.trim() === '') return ENCOMENDA_TEXTS.selecioneCliente;
    try {
      if (!(await lerCliente(clienteId))) return ENCOMENDA_TEXTS.selecioneCliente;
    } catch (err) {
      logger.error(ENCOMENDA_TEXTS.clienteIlegivel, errorText(err));
      return falha;
    }
  }
  if (has('quantidade')) {
    const q = record.quantidade;
    if (typeof q !== 'number' || !Number.isSafeInteger(q) || q < 1) return ENCOMENDA_TEXTS.quantidadeInvalida;
  }
  return null;
}

export async function criarEncomenda(input: EncomendaInput): Promise<EncomendaResult> {
  const storeId = requireStoreId('Encomendas');
  if (!storeId) return recusa(ENCOMENDA_TEXTS.semLoja);
  const motivo = await motivoDaRegra(input ?? {}, true, ENCOMENDA_TEXTS.falhaCriar);
  if (motivo) return recusa(motivo);
  const record = { ...input, id: generateId(), dataSolicitacao: new Date().toISOString(), storeId } as Encomenda;
  const saved = (await encomendasRepo.upsert(record)) as Encomenda | null;
  if (!saved) return recusa(ENCOMENDA_TEXTS.falhaCriar);
  emitir(ENCOMENDA_EVENTS.criada, saved.id);
  return { ok: true, encomenda: saved };
}

export async function atualizarEncomenda(id: string, patch: Partial<Encomenda>): Promise<EncomendaResult> {
  const motivo = await motivoDaRegra(patch ?? {}, false, ENCOMENDA_TEXTS.falhaAtualizar);
  if (motivo) return recusa(motivo);
  await encomendasRepo.listAsync();
  const previous = encomendasRepo.getById(id) as Encomenda | null;
  if (!previous) return recusa(ENCOMENDA_TEXTS.falhaAtualizar);
  const merged: Record<string, unknown> = { ...previous };
  for (const [key, value] of Object.entries(patch ?? {})) {
    if (value === undefined || value === null) delete merged[key];
    else merged[key] = value;
  }
  merged.id = previous.id;
  const saved = (await encomendasRepo.upsert(merged as Encomenda)) as Encomenda | null;
  if (!saved) return recusa(ENCOMENDA_TEXTS.falhaAtualizar);

  const before = await idsDaEncomenda(id);
  const status = patch?.status;
  const steps: Array<() => Promise<boolean>> = [];
  if (status === 'pago' && previous.status !== 'pago' && num(saved.valorSinal) > 0) {
    steps.push(() => criarLancamentoSinalEncomenda(saved, num(saved.valorSinal), 'Sistema'));
  }
  if (status === 'entregue' && previous.status !== 'entregue') {
    const saldo = num(saved.valorTotal) - num(saved.valorSinal);
    if (saldo > 0) steps.push(() => criarLancamentoEntregaEncomenda(saved, saldo, 'Sistema'));
    if (num(saved.valorCompra) > 0) steps.push(() => criarLancamentoCompraEncomenda(saved, num(saved.valorCompra), 'Sistema'));
  }
  for (const step of steps) {
    let ok: boolean;
    try {
      ok = await step();
    } catch (err) {
      logger.error(ENCOMENDA_TEXTS.rollback, id, err);
      ok = false;
    }
    if (ok) continue;
    logger.error(ENCOMENDA_TEXTS.rollback, id);
    await espelharEscritas(id, before);
    try {
      if (!(await encomendasRepo.upsert(previous))) logger.error(ENCOMENDA_TEXTS.restaurarFalhou, id);
    } catch (err) {
      logger.error(ENCOMENDA_TEXTS.restaurarFalhou, id, err);
    }
    return recusa(ENCOMENDA_TEXTS.falhaAtualizar);
  }
  emitir(ENCOMENDA_EVENTS.atualizada, id);
  return { ok: true, encomenda: saved };
}

async function idsDaEncomenda(id: string): Promise<Set<string>> {
  const ledger = await listarMovimentacoesAsync();
  return new Set(ledger.filter((m) => m.origem_tipo === 'encomenda' && m.origem_id === id).map((m) => m.id));
}

// Mirrors the order's postings written since `before` was read: none of
// them was live before this update, so none of them should stay.
async function espelharEscritas(id: string, before: Set<string>): Promise<void> {
  try {
    const ledger = await listarMovimentacoesAsync();
    for (const mov of ledger) {
      if (mov.origem_tipo !== 'encomenda' || mov.origem_id !== id || before.has(mov.id)) continue;
      if (!(await criarEstornoEspelhoDeMovimentacao(mov, 'Sistema', ENCOMENDA_TEXTS.motivoEspelho(id)))) {
        logger.error(ENCOMENDA_TEXTS.espelhoFalhou, mov.id);
      }
    }
  } catch (err) {
    logger.error(ENCOMENDA_TEXTS.espelhoFalhou, id, err);
  }
}

// Postings of the order stay in the ledger; no event.
export async function deletarEncomenda(id: string): Promise<boolean> {
  try {
    await encomendasRepo.listAsync();
    return await encomendasRepo.remove(id);
  } catch {
    return false;
  }
}

function hojeLocal(now: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${p(now.getMonth() + 1)}-${p(now.getDate())}`;
}

export function isEncomendaAtrasada(encomenda: Pick<Encomenda, 'dataPrevisao' | 'status'>, now: Date = new Date()): boolean {
  const previsao = typeof encomenda.dataPrevisao === 'string' ? encomenda.dataPrevisao.slice(0, 10) : '';
  if (!/^\d{4}-\d{2}-\d{2}$/.test(previsao)) return false;
  if (FINAIS.has(String(encomenda.status ?? ''))) return false;
  return previsao < hojeLocal(now);
}

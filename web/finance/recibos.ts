// Receipts: simple numbered vouchers for money received. Generating one
// enters the money in the ledger as a hand-made entry; deleting it mirrors
// that entry (or writes a fallback when the entry was deleted by hand).
//
// Easy to get wrong:
// - the number is the highest stored number + 1: computed from the loaded
//   collection (`listAsync`), never from a cache that may still be empty,
//   which would hand out "0001" again;
// - numbers keep at least 4 digits and are never cut ("10000" after "9999").
import { createWriteBatch, generateId, recibosRepo, requireStoreId } from '../data';
import { formatSequenceNumber, reservarNumero } from '../ledger/sequence';
import { logger } from '../diagnostics';
import { emitChangeEvent } from '../events';
import { criarEstornoFallback, criarEstornosEspelhoPorOrigem } from '../ledger/estornos';
import { criarMovimentacao } from '../ledger/movimentacoes';
import { quemAge, quemAgePorEmail } from '../access/acting';

type TipoRecibo = 'venda' | 'servico' | 'cobranca' | 'outro';

export interface Recibo {
  id: string;
  // four digits with leading zeros; longer numbers keep all their digits
  numero: string;
  data: string;
  clienteId?: string;
  clienteNome: string;
  clienteTelefone?: string;
  tipo: TipoRecibo | string;
  valor: number;
  descricao: string;
  formaPagamento: string;
  observacoes?: string;
  storeId?: string;
  [field: string]: unknown;
}

type ReciboInput = Omit<Recibo, 'id' | 'numero' | 'data' | 'storeId'>;

export type ReciboResult = { ok: true; recibo: Recibo } | { ok: false; motivo: string };

export const TIPO_RECIBO_LABELS: Record<string, string> = {
  venda: 'Venda',
  servico: 'Ordem de Serviço',
  cobranca: 'Cobrança',
  outro: 'Outro',
};

export const FORMA_RECIBO_LABELS: Record<string, string> = {
  dinheiro: 'Dinheiro',
  pix: 'PIX',
  cartao: 'Cartão',
  outro: 'Transferência/Outro',
};

export const RECIBO_EVENTS = {
  criado: 'kestrova-recibo-criado',
  deletado: 'kestrova-recibo-deletado',
  storage: 'kestrova-recibos-updated',
} as const;

export const RECIBO_TEXTS = {
  semLoja: 'store_id não configurado',
  descricaoObrigatoria: 'Descrição é obrigatória.',
  valorInvalido: 'Informe um valor válido.',
  semCliente: 'Selecione um cliente ou informe o nome.',
  falhaGerar: 'Falha ao gerar recibo. Nada foi registrado.',
  lojaInvalida: '[Recibos] store_id inválido/ausente',
  falhaSalvar: '[Recibos] Falha ao salvar recibo no repositório local.',
  falhaMovimentacao: '[Recibos] Falha ao criar movimentação (recibo continuou):',
  naoEncontrado: (id: string) => `Recibo com id ${id} não encontrado para deletar`,
  motivoDeletado: (numero: string) => `Recibo ${numero} deletado`,
  descFallback: (numero: string) => `🔄 Estorno - Recibo ${numero} (fallback)`,
  estornosCriados: (id: string, fontes: number, criados: number) =>
    `[Recibos] Estornos criados para recibo ${id} (fontes=${fontes}, criados=${criados})`,
  erroEstorno: '[Recibos] Erro ao criar estorno espelho:',
  descEntrada: (numero: string, cliente: string) => `Recibo #${numero}${cliente ? ` - ${cliente}` : ''}`,
} as const;

// Synchronous and unchecked: every cached row; empty until the collection
// has loaded (the first call starts the load).
export function listarRecibos(): Recibo[] {
  return recibosRepo.list() as Recibo[];
}

// Every stored row, once the collection has loaded.
export async function listarRecibosAsync(): Promise<Recibo[]> {
  return (await recibosRepo.listAsync()) as Recibo[];
}

export function proximoNumeroRecibo(recibos: readonly Pick<Recibo, 'numero'>[]): string {
  let max = 0;
  for (const r of recibos) {
    const n = Number.parseInt(String(r?.numero ?? ''), 10);
    if (Number.isFinite(n) && n > max) max = n;
  }
  return String(max + 1).padStart(4, '0');
}

const blank = (v: unknown) => typeof v !== 'string' || v.trim() === '';

// A receipt says what was paid, by whom, and an amount of reais above zero.
function motivoDaRegra(dados: ReciboInput): string | null {
  if (!dados || blank(dados.descricao)) return RECIBO_TEXTS.descricaoObrigatoria;
  if (typeof dados.valor !== 'number' || !Number.isFinite(dados.valor) || !(dados.valor > 0)) return RECIBO_TEXTS.valorInvalido;
  if (blank(dados.clienteNome)) return RECIBO_TEXTS.semCliente;
  return null;
}

export async function gerarRecibo(dados: ReciboInput): Promise<ReciboResult> {
  const motivo = motivoDaRegra(dados);
  if (motivo) return { ok: false, motivo };
  const storeId = requireStoreId('Recibos.gerarRecibo');
  if (!storeId) {
    logger.error(RECIBO_TEXTS.lojaInvalida);
    return { ok: false, motivo: RECIBO_TEXTS.semLoja };
  }
  const existentes = (await recibosRepo.listAsync()) as Recibo[];
  // The store's receipt counter (started from the highest stored number),
  // written with the receipt: two receipts made at once never share one.
  const reserva = await reservarNumero('recibo', storeId, () => Number.parseInt(proximoNumeroRecibo(existentes), 10) - 1);
  let saved: Recibo | null = null;
  try {
    const numero = reserva ? formatSequenceNumber(reserva.value) : proximoNumeroRecibo(existentes);
    const record: Recibo = { ...(dados as Recibo), id: generateId(), numero, data: new Date().toISOString(), storeId };
    const lote = createWriteBatch();
    if (reserva) lote.takeNumber(reserva);
    if (await lote.upsert(recibosRepo, record)) saved = (await lote.commit()).ok ? record : null;
    else lote.discard();
  } catch {
    saved = null;
  } finally {
    reserva?.release();
  }
  if (!saved) {
    logger.error(RECIBO_TEXTS.falhaSalvar);
    return { ok: false, motivo: RECIBO_TEXTS.falhaGerar };
  }
  try {
    const nome = typeof saved.clienteNome === 'string' ? saved.clienteNome.trim() : '';
    const mov = await criarMovimentacao('entrada', saved.valor, quemAgePorEmail(), RECIBO_TEXTS.descEntrada(saved.numero, nome), {
      origem_tipo: 'manual',
      origem_id: saved.id,
      categoria: 'recibo',
      forma_pagamento: saved.formaPagamento,
    });
    if (!mov) logger.error(RECIBO_TEXTS.falhaMovimentacao, saved.id);
  } catch (err) {
    logger.error(RECIBO_TEXTS.falhaMovimentacao, err);
  }
  emitChangeEvent(RECIBO_EVENTS.criado, { reciboId: saved.id }, RECIBO_EVENTS.storage);
  return { ok: true, recibo: saved };
}

export async function deletarRecibo(id: string): Promise<boolean> {
  const recibo = ((await recibosRepo.listAsync()) as Recibo[]).find((r) => r?.id === id);
  if (!recibo) {
    logger.warn(RECIBO_TEXTS.naoEncontrado(id));
    return false;
  }
  try {
    const quem = quemAge();
    const label = (typeof recibo.numero === 'string' && recibo.numero) || id.slice(-6);
    const r = await criarEstornosEspelhoPorOrigem('manual', id, quem, RECIBO_TEXTS.motivoDeletado(label));
    if (r.sourceCount === 0) {
      const valor = typeof recibo.valor === 'number' ? recibo.valor : 0;
      await criarEstornoFallback(id, quem, 'saida', valor, 'ESTORNO_MANUAL', RECIBO_TEXTS.descFallback(label));
    }
    logger.info(RECIBO_TEXTS.estornosCriados(id, r.sourceCount, r.created));
  } catch (err) {
    logger.error(RECIBO_TEXTS.erroEstorno, err);
  }
  const removed = await recibosRepo.remove(id);
  if (removed) emitChangeEvent(RECIBO_EVENTS.deletado, { reciboId: id }, RECIBO_EVENTS.storage);
  return removed;
}

// Writing service orders: create with its number, update with its ledger
// corrections, delete with its reversals. A new order and its number are
// written in one transaction (a rolled-back order leaves the counter as it
// was); after that every correction is a compensating write, and each one is
// only made when the step before it is known to be complete. Create and
// update answer the saved order or the refusal's `motivo`.
//
// Secrets: `senhaCliente` and `senhaPadrao` must never reach a log line, so
// log ids and numbers here, never an order, a patch or the form's state.
import { createWriteBatch, generateId, ordensRepo, requireStoreId, type NumberReservation } from '../data';
import { logger } from '../diagnostics';
import { criarEstornoFallback, criarEstornosEspelhoPorOrigem } from '../ledger/estornos';
import { criarLancamentosOrdem } from './lancamentos';
import { emitChangeEvent } from '../events';
import { quemAge } from '../access/acting';
import { calcularValorTaxa, isCardMethod, isWithinTolerance } from '../ledger/money';
import { formatSequenceNumber, maiorNumero, makePendingNumber, reservarNumero } from '../ledger/sequence';
import { errorText, NO_MESSAGE } from '../platform';
import { isValidOrdemServico, listarOrdensAsync } from './ordens';
import type { OrdemResult, OrdemServico } from './types';

export const ORDEM_EVENTS = {
  criada: 'kestrova-ordem-criada',
  atualizada: 'kestrova-ordem-atualizada',
  deletada: 'kestrova-ordem-deletada',
  storage: 'kestrova-ordens-updated',
} as const;

const ORDEM_TEXTS = {
  semCliente: 'Selecione um cliente valido antes de salvar a O.S.',
  semEquipamento: 'Informe o equipamento para continuar.',
  semDefeito: 'Informe pelo menos um defeito relatado para abrir a O.S.',
  servicoNegativo: 'O valor do servico nao pode ser negativo.',
  pecasNegativo: 'O valor das pecas nao pode ser negativo.',
  semLoja: 'A loja ativa nao foi identificada. Reabra o sistema ou troque novamente para a loja correta.',
  invalida: 'Os dados da O.S. ficaram invalidos. Revise cliente, equipamento e valores.',
  salvarFalhou: 'Nao foi possivel salvar a O.S. localmente. Tente novamente.',
  naoEncontrada: 'A O.S. nao foi encontrada para atualizacao. Recarregue a lista.',
  nomeVazio: 'O nome do cliente nao pode ficar vazio.',
  equipamentoVazio: 'O equipamento nao pode ficar vazio.',
  defeitoVazio: 'Informe o defeito antes de salvar a O.S.',
  atualizadaInvalida: 'Os dados atualizados da O.S. ficaram invalidos. Revise os campos e tente novamente.',
  atualizarFalhou: 'Nao foi possivel salvar a O.S. atualizada. Tente novamente.',

  logSemCliente: 'Cliente é obrigatório',
  logSemEquipamento: 'Equipamento é obrigatório',
  logSemDefeito: 'Defeito é obrigatório',
  logServicoNegativo: 'Valor do serviço não pode ser negativo',
  logPecasNegativo: 'Valor das peças não pode ser negativo',
  logInvalida: 'Ordem criada é inválida',
  logSalvarFalhou: '[Ordens] Erro ao salvar ordem',
  logNumeroFalhou: '[Ordens] Falha ao numerar a OS; seguirá com número pendente:',
  logNaoEncontrada: (id: string) => `Ordem com id ${id} não encontrada`,
  logNomeVazio: 'Nome do cliente não pode ser vazio',
  logEquipamentoVazio: 'Equipamento não pode ser vazio',
  logDefeitoVazio: 'Defeito não pode ser vazio',
  logAtualizadaInvalida: 'Ordem atualizada é inválida',
  logAtualizarFalhou: '[Ordens] Erro ao salvar ordem atualizada',
  logLancamentos: '[Ordens] Erro ao criar lançamentos financeiros (OS continuou):',
  logCorrecao: '[Ordens] Erro ao aplicar correção auditável de pagamento (OS continuou):',
  logExclusaoCancelada: '[Ordens] Exclusão cancelada: erro ao criar estorno financeiro obrigatório:',
  logExclusaoDuplicada: '[Ordens] Exclusão já em andamento para esta ordem; pedido ignorado',
  logExcluirNaoEncontrada: (id: string) => `[Ordens] Ordem ${id} não encontrada para exclusão`,

  motivoCorrecao: (numero: string, antiga: string, nova: string) => `OS ${numero} correção de pagamento (${antiga} → ${nova})`,
  motivoLancamentoCorrecao: 'Correção de pagamento',
  motivoExclusao: (numero: string) => `OS ${numero} deletada`,
  estornoIncompleto: (numero: string, r: { sourceCount: number; created: number; skipped: number; failed: number }) =>
    `Estorno incompleto da OS ${numero}: fontes=${r.sourceCount}, criados=${r.created}, pulados=${r.skipped}, falhas=${r.failed}`,
  descFallback: (numero: string) => `🔄 Estorno - OS ${numero} (fallback)`,
  fallbackFalhou: (numero: string) => `Falha ao criar estorno fallback da OS ${numero}`,
} as const;

// Money differences at or under this are rounding noise, not a correction.
const TOLERANCE = 0.009;

const TRIMMED_ON_CREATE = [
  'clienteNome',
  'equipamento',
  'defeito',
  'marca',
  'modelo',
  'cor',
  'defeito_tipo',
  'defeito_descricao',
  'situacao',
  'observacoes',
  'tecnico',
  'senhaCliente',
  'senhaPadrao',
  'laudoTecnico',
] as const;
const CLEARED_WHEN_EMPTY = ['marca', 'modelo', 'cor', 'situacao', 'observacoes', 'tecnico', 'senhaCliente', 'senhaPadrao', 'laudoTecnico'] as const;

const NUMBERING = ['numero', 'numero_os', 'numero_os_num', 'number_status', 'number_assigned_at'] as const;

export type OrdemInput = Partial<OrdemServico>;
type OrdemPatch = Partial<OrdemServico>;

function refuse(log: string, motivo: string, ...args: unknown[]): OrdemResult {
  logger.error(log, ...args);
  return { ok: false, motivo };
}

function trimmed(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function blank(value: unknown): boolean {
  return trimmed(value) === '';
}

function amount(value: unknown): number {
  return typeof value === 'number' ? value : 0;
}

function below0(value: unknown): boolean {
  return typeof value === 'number' && value < 0;
}

function methodText(value: unknown): string {
  return typeof value === 'string' && value ? value.toLowerCase() : 'n/a';
}

function feeFor(total: number, desconto: number, metodo: unknown, percent: unknown): number {
  if (!isCardMethod(metodo) || typeof percent !== 'number' || !(percent > 0)) return 0;
  return calcularValorTaxa(total - desconto, percent);
}

export async function criarOrdem(input: OrdemInput): Promise<OrdemResult> {
  if (blank(input.clienteId) || blank(input.clienteNome)) return refuse(ORDEM_TEXTS.logSemCliente, ORDEM_TEXTS.semCliente);
  if (blank(input.equipamento)) return refuse(ORDEM_TEXTS.logSemEquipamento, ORDEM_TEXTS.semEquipamento);
  if (blank(input.defeito)) return refuse(ORDEM_TEXTS.logSemDefeito, ORDEM_TEXTS.semDefeito);
  if (below0(input.valorServico)) return refuse(ORDEM_TEXTS.logServicoNegativo, ORDEM_TEXTS.servicoNegativo);
  if (below0(input.valorPecas)) return refuse(ORDEM_TEXTS.logPecasNegativo, ORDEM_TEXTS.pecasNegativo);

  const total = amount(input.valorServico) + amount(input.valorPecas);
  const desconto = typeof input.desconto === 'number' ? input.desconto : 0;
  const percent = input.taxa_cartao_percentual;
  const fee =
    typeof input.taxa_cartao_valor === 'number' && input.taxa_cartao_valor !== 0
      ? input.taxa_cartao_valor
      : feeFor(total, desconto, input.formaPagamento, percent);
  const net = Math.max(0, total - desconto - fee);

  const storeId = requireStoreId('Ordens');
  if (!storeId) return { ok: false, motivo: ORDEM_TEXTS.semLoja };

  try {
    await ordensRepo.preloadLocal();
  } catch {
    // a failed load answers the records at hand
  }
  // Held until the order's batch ends: the next order waits for it.
  const reserva = await reservarNumero('os', storeId, () => maiorNumero(ordensRepo.items(), 'numero_os_num'));
  try {
    return await criarOrdemNumerada(input, storeId, reserva, { total, desconto, percent, fee, net });
  } finally {
    reserva?.release();
  }
}

interface Valores {
  total: number;
  desconto: number;
  percent: number | undefined;
  fee: number;
  net: number;
}

async function criarOrdemNumerada(input: OrdemInput, storeId: string, reserva: NumberReservation | null, valores: Valores): Promise<OrdemResult> {
  const { total, desconto, percent, fee, net } = valores;
  const now = new Date().toISOString();
  let numbering: Partial<OrdemServico>;
  if (reserva) {
    numbering = { numero_os: formatSequenceNumber(reserva.value), numero_os_num: reserva.value, number_status: 'final', number_assigned_at: now };
  } else {
    logger.warn(ORDEM_TEXTS.logNumeroFalhou);
    numbering = { numero_os: makePendingNumber(), number_status: 'pending' };
  }

  const record: Record<string, unknown> = { ...input };
  delete record.numero_os_num;
  delete record.number_assigned_at;
  for (const key of TRIMMED_ON_CREATE) {
    if (typeof record[key] === 'string') record[key] = (record[key] as string).trim();
  }
  const pagamentoDado = input.status_pagamento !== undefined || (typeof input.formaPagamento === 'string' && input.formaPagamento !== '');
  const ordem: Record<string, unknown> & OrdemServico = {
    ...(record as OrdemServico),
    acessorios: Array.isArray(input.acessorios) ? input.acessorios : [],
    warranty_terms_snapshot:
      typeof input.warranty_terms_snapshot === 'string'
        ? input.warranty_terms_snapshot
        : input.warranty_terms_snapshot == null
          ? ''
          : String(input.warranty_terms_snapshot),
    warranty_terms_enabled: Boolean(input.warranty_terms_enabled),
    id: generateId(),
    ...numbering,
    numero: `OS-${numbering.numero_os}`,
    dataAbertura: now,
    status: input.status ?? 'aberta',
    valorTotal: total,
    total_bruto: total,
    desconto,
    taxa_cartao_valor: fee,
    taxa_cartao_percentual: percent,
    total_liquido: net,
    status_pagamento: input.status_pagamento ?? (typeof input.formaPagamento === 'string' && input.formaPagamento ? 'pago' : 'pendente'),
    data_pagamento: input.data_pagamento ?? (pagamentoDado ? now : undefined),
    storeId,
  };
  if (ordem.taxa_cartao_percentual === undefined) delete ordem.taxa_cartao_percentual;
  if (ordem.data_pagamento === undefined) delete ordem.data_pagamento;
  if (ordem.status === 'concluida') ordem.dataConclusao = now;

  if (!isValidOrdemServico(ordem)) return refuse(ORDEM_TEXTS.logInvalida, ORDEM_TEXTS.invalida, { id: (ordem as { id?: unknown }).id });

  const lote = createWriteBatch();
  if (reserva && !lote.takeNumber(reserva)) return refuse(ORDEM_TEXTS.logSalvarFalhou, ORDEM_TEXTS.salvarFalhou, { id: ordem.id });
  if (!(await lote.upsert(ordensRepo, ordem))) {
    lote.discard();
    return refuse(ORDEM_TEXTS.logSalvarFalhou, ORDEM_TEXTS.salvarFalhou, { id: ordem.id });
  }
  const gravado = await lote.commit();
  if (!gravado.ok) return refuse(ORDEM_TEXTS.logSalvarFalhou, ORDEM_TEXTS.salvarFalhou, { id: ordem.id, erro: gravado.error });
  const salva: OrdemServico = ordem;

  if (salva.status_pagamento === 'pago') {
    try {
      const ok = await criarLancamentosOrdem(salva, { revision: 1 });
      if (!ok) logger.error(ORDEM_TEXTS.logLancamentos, { id: salva.id, numero: salva.numero });
    } catch (err) {
      logger.error(ORDEM_TEXTS.logLancamentos, errorText(err));
    }
  }
  emitChangeEvent(ORDEM_EVENTS.criada, { ordemId: salva.id }, ORDEM_EVENTS.storage);
  return { ok: true, ordem: salva };
}

export async function atualizarOrdem(id: string, patch: OrdemPatch): Promise<OrdemResult> {
  // the cache is empty before the collection has loaded
  const atual = (await listarOrdensAsync()).find((o) => o.id === id);
  if (!atual) return refuse(ORDEM_TEXTS.logNaoEncontrada(id), ORDEM_TEXTS.naoEncontrada);
  const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key) && (patch as Record<string, unknown>)[key] !== undefined;
  if (has('clienteNome') && blank(patch.clienteNome)) return refuse(ORDEM_TEXTS.logNomeVazio, ORDEM_TEXTS.nomeVazio);
  if (has('equipamento') && blank(patch.equipamento)) return refuse(ORDEM_TEXTS.logEquipamentoVazio, ORDEM_TEXTS.equipamentoVazio);
  if (has('defeito') && blank(patch.defeito)) return refuse(ORDEM_TEXTS.logDefeitoVazio, ORDEM_TEXTS.defeitoVazio);
  if (below0(patch.valorServico)) return refuse(ORDEM_TEXTS.logServicoNegativo, ORDEM_TEXTS.servicoNegativo);
  if (below0(patch.valorPecas)) return refuse(ORDEM_TEXTS.logPecasNegativo, ORDEM_TEXTS.pecasNegativo);

  const merged: Record<string, unknown> = { ...atual, ...patch, id: atual.id };
  // an order's number is settled at creation; a patch carrying stale or
  // foreign numbering fields must not renumber it
  for (const key of NUMBERING) {
    if (atual[key] === undefined) delete merged[key];
    else merged[key] = atual[key];
  }
  for (const key of ['clienteNome', 'equipamento', 'defeito'] as const) {
    merged[key] = has(key) ? trimmed(patch[key]) : atual[key];
  }
  for (const key of CLEARED_WHEN_EMPTY) {
    const value = trimmed(patch[key]);
    if (value) merged[key] = value;
    else delete merged[key];
  }
  merged.warranty_terms_snapshot = has('warranty_terms_snapshot')
    ? String(patch.warranty_terms_snapshot || '')
    : typeof atual.warranty_terms_snapshot === 'string'
      ? atual.warranty_terms_snapshot
      : '';
  if (has('warranty_terms_enabled')) merged.warranty_terms_enabled = Boolean(patch.warranty_terms_enabled);
  for (const key of ['valorServico', 'valorPecas'] as const) {
    const value = (patch as Record<string, unknown>)[key];
    if (typeof value === 'number') merged[key] = value;
    else delete merged[key];
  }

  const total = amount(merged.valorServico) + amount(merged.valorPecas);
  const desconto = typeof patch.desconto === 'number' ? patch.desconto : typeof atual.desconto === 'number' ? atual.desconto : 0;
  const percent = patch.taxa_cartao_percentual !== undefined ? patch.taxa_cartao_percentual : atual.taxa_cartao_percentual;
  const metodo = patch.formaPagamento !== undefined ? patch.formaPagamento : atual.formaPagamento;
  let fee: number;
  if (typeof patch.taxa_cartao_valor === 'number') fee = patch.taxa_cartao_valor;
  else if (typeof atual.taxa_cartao_valor === 'number' && atual.taxa_cartao_valor !== 0) fee = atual.taxa_cartao_valor;
  else fee = feeFor(total, desconto, metodo, percent);
  const net = Math.max(0, total - desconto - fee);

  const oldTotal = amount(atual.valorServico) + amount(atual.valorPecas);
  const oldDesconto = typeof atual.desconto === 'number' ? atual.desconto : 0;
  const oldFee =
    typeof atual.taxa_cartao_valor === 'number'
      ? atual.taxa_cartao_valor
      : feeFor(Math.max(0, oldTotal - oldDesconto), 0, atual.formaPagamento, atual.taxa_cartao_percentual);

  const oldStatus = atual.status_pagamento ?? 'pendente';
  const newStatus = patch.status_pagamento ?? oldStatus;
  const moneyChanged =
    !isWithinTolerance(Math.max(0, oldTotal - oldDesconto), Math.max(0, total - desconto), TOLERANCE) ||
    !isWithinTolerance(oldFee, fee, TOLERANCE) ||
    methodText(atual.formaPagamento) !== methodText(metodo);
  const correcao = oldStatus === 'pago' && newStatus === 'pago' && moneyChanged;
  const storedRev = typeof atual.finance_rev === 'number' && Number.isFinite(atual.finance_rev) ? atual.finance_rev : 1;
  const current = Math.max(1, storedRev);
  const revision = correcao ? current + 1 : current;

  Object.assign(merged, {
    valorTotal: total,
    total_bruto: total,
    desconto,
    taxa_cartao_valor: fee,
    taxa_cartao_percentual: percent,
    total_liquido: net,
    status_pagamento: newStatus,
    finance_rev: revision,
  });
  if (merged.taxa_cartao_percentual === undefined) delete merged.taxa_cartao_percentual;
  // payment is stamped once, at creation
  if (atual.data_pagamento === undefined) delete merged.data_pagamento;
  else merged.data_pagamento = atual.data_pagamento;
  if (merged.status === 'concluida' && !merged.dataConclusao) merged.dataConclusao = new Date().toISOString();

  if (!isValidOrdemServico(merged)) return refuse(ORDEM_TEXTS.logAtualizadaInvalida, ORDEM_TEXTS.atualizadaInvalida, { id });
  let salva: OrdemServico | null = null;
  try {
    salva = (await ordensRepo.upsert(merged as OrdemServico)) as OrdemServico | null;
  } catch (err) {
    return refuse(ORDEM_TEXTS.logAtualizarFalhou, ORDEM_TEXTS.atualizarFalhou, errorText(err));
  }
  if (!salva) return refuse(ORDEM_TEXTS.logAtualizarFalhou, ORDEM_TEXTS.atualizarFalhou, { id });

  const ficouPaga = newStatus === 'pago' && oldStatus !== 'pago';
  const concluiu = patch.status === 'concluida' && atual.status !== 'concluida' && newStatus === 'pago';
  if (ficouPaga || concluiu) {
    try {
      const ok = await criarLancamentosOrdem(salva, { revision: typeof salva.finance_rev === 'number' ? salva.finance_rev : 1 });
      if (!ok) logger.error(ORDEM_TEXTS.logLancamentos, { id, numero: salva.numero });
    } catch (err) {
      logger.error(ORDEM_TEXTS.logLancamentos, errorText(err));
    }
  }
  if (correcao) {
    try {
      const r = await criarEstornosEspelhoPorOrigem(
        'ordem_servico',
        id,
        quemAge(),
        ORDEM_TEXTS.motivoCorrecao(salva.numero, methodText(atual.formaPagamento), methodText(metodo)),
      );
      // Posting the new revision over a half-mirrored one would count the
      // income twice; the reconciliation picks the order up instead.
      if (r.failed > 0 || r.created + r.skipped < r.sourceCount) {
        logger.error(ORDEM_TEXTS.logCorrecao, ORDEM_TEXTS.estornoIncompleto(salva.numero, r));
      } else {
        const ok = await criarLancamentosOrdem(salva, { revision, motivo: ORDEM_TEXTS.motivoLancamentoCorrecao });
        if (!ok) logger.error(ORDEM_TEXTS.logCorrecao, { id, numero: salva.numero, revision });
      }
    } catch (err) {
      logger.error(ORDEM_TEXTS.logCorrecao, errorText(err));
    }
  }
  emitChangeEvent(ORDEM_EVENTS.atualizada, { ordemId: id }, ORDEM_EVENTS.storage);
  return { ok: true, ordem: salva };
}

const exclusoes = new Set<string>();

export async function deletarOrdem(id: string): Promise<boolean> {
  // two deletes of one order at once would both mirror every posting
  if (exclusoes.has(id)) {
    logger.warn(ORDEM_TEXTS.logExclusaoDuplicada, id);
    return false;
  }
  exclusoes.add(id);
  try {
    return await deletarOrdemAgora(id);
  } finally {
    exclusoes.delete(id);
  }
}

async function deletarOrdemAgora(id: string): Promise<boolean> {
  // every stored row, valid or not: an invalid order must still be removable
  const ordem = (await ordensRepo.listAsync()).find((o) => o?.id === id) as Partial<OrdemServico> | undefined;
  if (!ordem) {
    logger.warn(ORDEM_TEXTS.logExcluirNaoEncontrada(id));
    return false;
  }
  const numero = typeof ordem.numero === 'string' ? ordem.numero : id;
  const pessoa = quemAge();
  let falha: string | null = null;
  try {
    const r = await criarEstornosEspelhoPorOrigem('ordem_servico', id, pessoa, ORDEM_TEXTS.motivoExclusao(numero));
    if (r.failed > 0 || r.created + r.skipped < r.sourceCount) falha = ORDEM_TEXTS.estornoIncompleto(numero, r);
    else if (r.sourceCount === 0 && ordem.status_pagamento === 'pago') {
      const valor = [ordem.total_liquido, ordem.valorTotal].find((v) => v !== undefined && v !== null);
      const ok = await criarEstornoFallback(id, pessoa, 'saida', Number(valor ?? 0), 'ESTORNO_OS', ORDEM_TEXTS.descFallback(numero));
      if (!ok) falha = ORDEM_TEXTS.fallbackFalhou(numero);
    }
  } catch (err) {
    falha = errorText(err, NO_MESSAGE);
  }
  if (falha) {
    logger.error(ORDEM_TEXTS.logExclusaoCancelada, falha);
    return false;
  }
  let removida = false;
  try {
    removida = await ordensRepo.remove(id);
  } catch (err) {
    logger.error(ORDEM_TEXTS.logExclusaoCancelada, errorText(err));
    removida = false;
  }
  if (removida) emitChangeEvent(ORDEM_EVENTS.deletada, { ordemId: id }, ORDEM_EVENTS.storage);
  return removida;
}

export function ordenarOrdens<T extends Pick<OrdemServico, 'number_status' | 'numero_os_num' | 'dataAbertura'>>(ordens: readonly T[]): T[] {
  return ordens.slice().sort((a, b) => {
    const pa = a.number_status === 'pending' ? 0 : 1;
    const pb = b.number_status === 'pending' ? 0 : 1;
    if (pa !== pb) return pa - pb;
    const na = typeof a.numero_os_num === 'number' ? a.numero_os_num : 0;
    const nb = typeof b.numero_os_num === 'number' ? b.numero_os_num : 0;
    if (na !== nb) return nb - na;
    return String(b.dataAbertura ?? '').localeCompare(String(a.dataAbertura ?? ''));
  });
}

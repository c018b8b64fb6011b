// The sale service: checks a sale (the catalogue rules live here: a product
// missing or inactive is not sold, short stock is refused), holds its stock,
// numbers it, and writes its stock moves, the sale and its postings in one
// transaction; deletes a sale by returning its stock and mirroring its
// postings. Also the validity rule of a stored sale. Every refusal is the
// answer's `motivo`.
//
// Easy to get wrong:
// - stock moves by a quantity against the product as stored, inside the
//   transaction that writes it, and is refused there when short: a sale
//   that fails leaves no value of its own behind, and one committed
//   meanwhile by another sale or an edit keeps its move;
// - the number is held from its reservation until the batch ends and is
//   written with the sale: a rolled-back sale leaves the counter unchanged;
// - between reading stock and reservations and writing the reservation map
//   there is no await, or two sales could hold the same last unit;
// - a sale's stock, the sale and its postings are written in one
//   transaction (a WriteBatch): until its commit nothing is on disk and no
//   page has heard of them; a failure at any step writes none of them, so
//   there is never half a sale to compensate;
// - the reads a step needs (products, the ledger) happen before the batch is
//   sent: the transaction holds the store's connection only while its rows
//   go through.
import {
  createWriteBatch,
  filterValid,
  financeiroRepo,
  generateId,
  produtosRepo,
  requireStoreId,
  storageFaultText,
  readRecord,
  readWindow,
  vendasRepo,
  type Repository,
  type WriteBatch,
} from '../data';
import { quemAge } from '../access/acting';
import { errorText, NO_MESSAGE } from '../platform';
import { logger } from '../diagnostics';
import { criarEstornoFallback, criarEstornosEspelhoPorOrigem } from '../ledger/estornos';
import { anunciarMovimentacao, montarMovimentacao, type GravarMovimentacao } from '../ledger/movimentacoes';
import type { Movimentacao } from '../ledger/types';
import { criarLancamentosVenda } from './lancamentos';
import { emitChangeEvent } from '../events';
import { aplicarDesconto, calcularValorTaxa, isCardMethod, isWithinTolerance, somarSubtotais } from './money';
import { anunciarAtualizacaoProduto, isValidProduto, moverEstoque, moverEstoqueDe, PRODUTO_TEXTS } from './produtos';
import { gravarReservas, lerReservas, liberarReservas } from './reservas';
import { formatSequenceNumber, maiorNumero, makePendingNumber, reservarNumero } from '../ledger/sequence';
import { FORMAS_PAGAMENTO_VENDA, type CriarVendaResult, type Produto, type Venda, type VendaInput } from './types';

export const VENDA_EVENTS = {
  criada: 'kestrova-venda-criada',
  deletada: 'kestrova-venda-deletada',
  storage: 'kestrova-vendas-updated',
} as const;

// Messages for the page (kept unaccented where the page has always shown
// them so) and log lines.
export const VENDA_TEXTS = {
  semItens: 'Adicione pelo menos um item antes de finalizar a venda.',
  semVendedor: 'Nao foi possivel identificar o vendedor. Feche e abra a tela novamente.',
  semLoja: 'A loja ativa nao foi identificada. Reabra o sistema ou troque novamente para a loja correta.',
  reenvioFalhou: 'Nao foi possivel atualizar a venda pendente. Tente novamente em alguns segundos.',
  invalida: 'Os dados da venda ficaram invalidos. Revise os itens, desconto e forma de pagamento.',
  produtoNaoEncontrado: 'Produto não encontrado. Remova o item e selecione novamente.',
  // an inactive product reads to the seller as one no longer in the catalogue
  produtoInativo: 'Produto não encontrado. Remova o item e selecione novamente.',
  estoqueInsuficiente: PRODUTO_TEXTS.estoqueCurto,
  estoqueFalhou: 'Nao foi possivel atualizar o estoque desta venda. Nenhum item foi confirmado no caixa.',
  salvarFalhou: 'A venda nao foi salva localmente. Verifique a loja ativa e tente novamente.',
  lancamentosFalharam: 'A venda foi cancelada para evitar inconsistencia financeira. Tente novamente e confira o fluxo de caixa.',

  logSemItens: 'Venda deve ter pelo menos um item',
  logTotalDivergente: '[Vendas] Total fornecido não corresponde ao cálculo, usando valor calculado',
  logSemVendedor: 'Vendedor é obrigatório',
  logReenvio: (id: string) => `[Vendas] Venda ${id} já existe, atualizando em vez de criar nova`,
  logReenvioFalhou: '[Vendas] Erro ao atualizar venda existente',
  logInvalida: 'Venda criada é inválida',
  logProdutoNaoEncontrado: '[Vendas] Produto não encontrado na pré-validação; venda bloqueada antes da numeração',
  logProdutoInativo: '[Vendas] Produto inativo bloqueado antes de finalizar venda',
  logEstoqueInsuficiente: '[Vendas] Venda bloqueada por estoque insuficiente',
  logEstoqueFalhou: '[Vendas] Erro ao atualizar estoque (venda bloqueada):',
  logNumeroFalhou: '[Vendas] Falha ao atribuir numero final; venda seguira com numero pendente:',
  logSalvarFalhou: '[Vendas] Erro ao salvar venda no repositório',
  logLancamentosFalharam: '[Vendas] Falha ao criar lançamentos financeiros. Revertendo venda e estoque.',
  logRollbackReservas: '[Vendas] Falha ao limpar reservas temporárias no rollback:',

  logExclusaoDuplicada: '[Vendas] Exclusão duplicada ignorada enquanto a primeira está em andamento:',
  logVendaNaoEncontrada: (id: string) => `Venda com id ${id} não encontrada para deletar`,
  logItemInvalido: '[Vendas] Exclusão cancelada: item cadastrado inválido para retorno de estoque.',
  logProdutoInexistente: '[Vendas] Exclusão cancelada: produto da venda não existe para retorno de estoque.',
  logDevolverFalhou: '[Vendas] Exclusão cancelada: falha ao devolver estoque.',
  motivoExclusao: (label: string) => `Venda #${label} deletada`,
  estornoIncompleto: (label: string, r: { sourceCount: number; created: number; skipped: number; failed: number }) =>
    `Estorno incompleto da venda ${label}: fontes=${r.sourceCount}, criados=${r.created}, pulados=${r.skipped}, falhas=${r.failed}`,
  descFallback: (label: string) => `🔄 Estorno - Venda #${label} (fallback)`,
  fallbackFalhou: (label: string) => `Falha ao criar estorno fallback da venda ${label}`,
  logEstornosCriados: (id: string, r: { sourceCount: number; created: number; skipped: number; failed: number }) =>
    `[Vendas] Estornos criados para venda ${id} (fontes=${r.sourceCount}, criados=${r.created}, pulados=${r.skipped}, falhas=${r.failed})`,
  logEstornoObrigatorio: '[Vendas] Exclusão cancelada: erro ao criar estorno financeiro obrigatório:',
  logRemoverAposEstorno: '[Vendas] Falha ao remover venda após estorno:',
  logCompensado: '[Vendas] Exclusão cancelada após falha final; compensações executadas.',
  logDeletada: (id: string) => `[Vendas] Venda deletada com estorno e retorno de estoque: ${id}`,
} as const;

// Finite only: JSON stores NaN and Infinity as null, so such a row would
// vanish from every list at the next load.
function isNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function optionalString(value: unknown): boolean {
  return value === undefined || typeof value === 'string';
}

function isValidItem(item: unknown): boolean {
  if (!item || typeof item !== 'object' || Array.isArray(item)) return false;
  const line = item as Record<string, unknown>;
  if (line.isManual !== true && typeof line.produtoId !== 'string') return false;
  return (
    typeof line.produtoNome === 'string' &&
    isNumber(line.quantidade) &&
    line.quantidade > 0 &&
    isNumber(line.precoUnitario) &&
    line.precoUnitario >= 0 &&
    isNumber(line.subtotal) &&
    line.subtotal >= 0
  );
}

export function isValidVenda(value: unknown): value is Venda {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  if (typeof v.id !== 'string') return false;
  if (!isNumber(v.total) || v.total < 0) return false;
  if (!Array.isArray(v.itens) || !v.itens.every(isValidItem)) return false;
  if (!(FORMAS_PAGAMENTO_VENDA as readonly unknown[]).includes(v.formaPagamento)) return false;
  if (typeof v.vendedor !== 'string' || typeof v.data !== 'string') return false;
  if (!optionalString(v.clienteId) || !optionalString(v.clienteNome) || !optionalString(v.observacoes)) return false;
  if (v.desconto !== undefined && (!isNumber(v.desconto) || v.desconto < 0)) return false;
  return true;
}

export function listarVendas(): Venda[] {
  return filterValid(vendasRepo.list(), isValidVenda) as Venda[];
}

// Never rejects: a failed load answers the records at hand.
export async function listarVendasAsync(): Promise<Venda[]> {
  try {
    return filterValid(await vendasRepo.listAsync(), isValidVenda) as Venda[];
  } catch {
    return listarVendas();
  }
}

// ---------------------------------------------------------------------------
// Creating a sale

/**
 * Builds the id indexes a sale looks records up in (its own id, its
 * products, the ledger's postings): a collection builds its index on its
 * first lookup, which in a store of 10^5 records is a pause better taken
 * while the form is being filled than after "Finalizar Venda".
 */
export function aquecerIndicesVenda(): void {
  // only over lists already held whole: a lookup in an unloaded one would load it
  for (const repo of [vendasRepo, produtosRepo, financeiroRepo]) if (repo.isLoaded()) repo.getById('');
}

// A sale stored under this id (a resubmission): from the loaded list, or the
// one row from the host, so that ringing a sale never waits for the history
// to load. A host without that read loads the list as before.
async function vendaGravada(id: string): Promise<Venda | null> {
  if (!vendasRepo.isLoaded()) {
    const escrita = vendasRepo.held().find((v) => v.id === id);
    if (escrita) return escrita as Venda;
    try {
      return await readRecord<Venda>('sales', id);
    } catch {
      // read from the loaded list below
    }
  }
  await carregada(vendasRepo);
  return vendasRepo.getById(id) as Venda | null;
}

// The highest sale number stored, read while the store has no counter yet:
// from the host's index when it is complete, else from the loaded list.
async function maiorNumeroVendaGravado(): Promise<number> {
  if (!vendasRepo.isLoaded()) {
    try {
      const maior = await readWindow<Venda>('sales', { range: { field: 'num', from: -Number.MAX_SAFE_INTEGER }, order: 'num', desc: true, limit: 1 });
      if (maior.complete) return Math.max(maiorNumero(maior.rows, 'numero_venda_num'), maiorNumero(vendasRepo.held(), 'numero_venda_num'));
    } catch {
      // read from the loaded list below
    }
    await carregada(vendasRepo);
  }
  return maiorNumero(vendasRepo.items(), 'numero_venda_num');
}

// Runs of criarVenda by sale id: a second call waits for the first.
const emAndamento = new Map<string, Promise<CriarVendaResult>>();
const exclusoes = new Set<string>();

function refuse(log: () => void, motivo: string): CriarVendaResult {
  log();
  return { ok: false, motivo };
}

function finite(value: unknown): boolean {
  return typeof value !== 'number' || Number.isFinite(value);
}

// The fields the service computes must be finite: isValidVenda checks the
// lines, total and discount; these are the fee and the derived totals.
function moneyIsFinite(v: Venda): boolean {
  return ['total_bruto', 'total_final', 'taxa_cartao_percentual', 'taxa_cartao_valor', 'total_liquido'].every((f) => finite(v[f]));
}

function cachedProduto(id: string): Produto | null {
  const p = produtosRepo.getById(id);
  return isValidProduto(p) ? p : null;
}

// The sale's products: from the loaded catalogue, or each row from the host
// while the catalogue is not loaded yet, so that a sale rung at once does not
// wait for it. A host without that read loads the catalogue as before.
async function produtosDaVenda(ids: readonly string[]): Promise<Map<string, Produto | null>> {
  const unicos = [...new Set(ids.filter((id) => id !== ''))];
  const mapa = new Map<string, Produto | null>();
  if (!produtosRepo.isLoaded()) {
    try {
      const lidos = await Promise.all(unicos.map((id) => readRecord<Produto>('products', id)));
      unicos.forEach((id, i) => mapa.set(id, isValidProduto(lidos[i]) ? lidos[i] : null));
      return mapa;
    } catch {
      // read from the loaded catalogue below
    }
    await carregada(produtosRepo);
  }
  for (const id of unicos) mapa.set(id, cachedProduto(id));
  return mapa;
}

// What one run holds until its batch ends.
interface Tomado {
  storeId: string;
  // units this call still holds in the reservation map
  reservadas: Map<string, number>;
  // products whose stock the batch moves
  produtos: string[];
}

// Releases what a run held: the batch writes nothing (its stock moves were
// never taken into the list) and the units it held in the reservation map
// go back.
function rollback(t: Tomado, lote: WriteBatch): void {
  lote.discard();
  liberar(t);
}

function liberar(t: Tomado): void {
  try {
    liberarReservas(t.storeId, t.reservadas);
    t.reservadas = new Map();
  } catch (err) {
    logger.warn(VENDA_TEXTS.logRollbackReservas, err);
  }
}

async function carregada(repo: Repository): Promise<void> {
  try {
    await repo.preloadLocal();
  } catch {
    // a failed load falls back to the snapshot by itself
  }
}

export function criarVenda(dados: VendaInput): Promise<CriarVendaResult> {
  const id = typeof dados?.id === 'string' && dados.id !== '' ? dados.id : null;
  if (!id) return criarVendaAgora(dados);
  const anterior = emAndamento.get(id);
  const run = (async () => {
    if (anterior) await anterior.catch(() => null);
    return criarVendaAgora(dados);
  })();
  emAndamento.set(id, run);
  return run.finally(() => {
    if (emAndamento.get(id) === run) emAndamento.delete(id);
  });
}

async function reenviar(existente: Venda): Promise<CriarVendaResult> {
  logger.warn(VENDA_TEXTS.logReenvio(existente.id));
  // Only the bookkeeping changes: the stored lines and money were the ones
  // whose stock was taken and posted.
  const atualizada: Venda = {
    ...existente,
    sync_status: 'pending',
    sync_attempts: (typeof existente.sync_attempts === 'number' ? existente.sync_attempts : 0) + 1,
  };
  const saved = (await vendasRepo.upsert(atualizada)) as Venda | null;
  if (!saved) return refuse(() => logger.error(VENDA_TEXTS.logReenvioFalhou, existente.id), VENDA_TEXTS.reenvioFalhou);
  return { ok: true, venda: saved };
}

async function criarVendaAgora(dados: VendaInput): Promise<CriarVendaResult> {
  const itens = Array.isArray(dados?.itens) ? dados.itens : [];
  if (itens.length === 0) return refuse(() => logger.error(VENDA_TEXTS.logSemItens), VENDA_TEXTS.semItens);

  const somaLinhas = somarSubtotais(itens);
  let bruto = somaLinhas;
  if (typeof dados.total === 'number' && dados.total > 0) {
    if (isWithinTolerance(dados.total, somaLinhas, 0.01)) bruto = dados.total;
    else logger.warn(VENDA_TEXTS.logTotalDivergente, { fornecido: dados.total, calculado: somaLinhas });
  }

  const vendedor = typeof dados.vendedor === 'string' ? dados.vendedor.trim() : '';
  if (!vendedor) return refuse(() => logger.error(VENDA_TEXTS.logSemVendedor), VENDA_TEXTS.semVendedor);

  const desconto = dados.desconto ?? 0;
  const descontoTipo = dados.desconto_tipo || 'valor';
  const totalFinal = Math.max(0, aplicarDesconto(bruto, desconto, descontoTipo));
  const percentual = dados.taxa_cartao_percentual ?? 0;
  let taxa = 0;
  if (typeof dados.taxa_cartao_valor === 'number') taxa = dados.taxa_cartao_valor;
  else if (isCardMethod(dados.formaPagamento) && percentual) taxa = calcularValorTaxa(totalFinal, percentual);
  const totalLiquido = Math.max(0, totalFinal - taxa);

  // A catalogue line the form left without its product is a product not
  // found (what the seller can fix), not a malformed sale.
  const semProduto = itens.findIndex((item) => item?.isManual !== true && (typeof item?.produtoId !== 'string' || item.produtoId.trim() === ''));
  if (semProduto >= 0) {
    return refuse(
      () => logger.warn(VENDA_TEXTS.logProdutoNaoEncontrado, { posicoes: [`Item ${semProduto + 1}`], itens: itens.length }),
      VENDA_TEXTS.produtoNaoEncontrado,
    );
  }

  const storeId = requireStoreId('Vendas');
  if (!storeId) return refuse(() => undefined, VENDA_TEXTS.semLoja);

  const id = dados.id || generateId();
  const existente = await vendaGravada(id);
  if (existente && isValidVenda(existente)) return reenviar(existente);

  const agora = new Date().toISOString();
  const venda: Venda = {
    ...dados,
    id,
    data: agora,
    vendedor,
    clienteNome: (typeof dados.clienteNome === 'string' ? dados.clienteNome.trim() : '') || 'Consumidor final',
    total: bruto,
    total_bruto: bruto,
    desconto: desconto as number,
    desconto_tipo: descontoTipo,
    total_final: totalFinal,
    taxa_cartao_percentual: percentual as number,
    taxa_cartao_valor: taxa,
    total_liquido: totalLiquido,
    numero_venda: makePendingNumber(),
    number_status: 'pending',
    status_pagamento: dados.status_pagamento ?? 'pago',
    data_pagamento: dados.data_pagamento ?? agora,
    storeId,
    sync_status: 'draft',
    sync_attempts: 0,
  };
  if (typeof dados.observacoes === 'string') venda.observacoes = dados.observacoes.trim();
  delete venda.numero_venda_num;
  delete venda.number_assigned_at;
  if (!isValidVenda(venda) || !moneyIsFinite(venda)) {
    return refuse(() => logger.error(VENDA_TEXTS.logInvalida, { id }), VENDA_TEXTS.invalida);
  }

  const tomado: Tomado = { storeId, reservadas: new Map(), produtos: [] };
  const lote = createWriteBatch();
  try {
    // Stock check. From the product read to the reservation write nothing
    // awaits, so two sales in this window never hold the same units; the
    // guarded move inside the transaction holds against any other writer.
    const doCatalogo = await produtosDaVenda(itens.map((item) => (typeof item.produtoId === 'string' ? item.produtoId.trim() : '')));
    const produtoDaVenda = (pid: string) => doCatalogo.get(pid) ?? null;
    const faltando: Array<{ id: string; posicao: string; nome: unknown }> = [];
    const inativos: string[] = [];
    const quantidades = new Map<string, number>();
    itens.forEach((item, index) => {
      if (item.isManual === true) return;
      const pid = typeof item.produtoId === 'string' ? item.produtoId.trim() : '';
      const produto = pid ? produtoDaVenda(pid) : null;
      if (!produto) {
        faltando.push({ id: pid, posicao: `Item ${index + 1}`, nome: item.produtoNome });
        return;
      }
      if (produto.ativo !== true) inativos.push(pid);
      quantidades.set(pid, (quantidades.get(pid) ?? 0) + Number(item.quantidade));
    });
    if (faltando.length > 0) {
      return refuse(
        () =>
          logger.warn(VENDA_TEXTS.logProdutoNaoEncontrado, {
            ids: faltando.map((f) => f.id),
            posicoes: faltando.map((f) => f.posicao),
            nomes: faltando.map((f) => f.nome),
            itens: itens.length,
            em: new Date().toISOString(),
          }),
        VENDA_TEXTS.produtoNaoEncontrado,
      );
    }
    if (inativos.length > 0) return refuse(() => logger.warn(VENDA_TEXTS.logProdutoInativo, { ids: inativos }), VENDA_TEXTS.produtoInativo);
    if (quantidades.size > 0) {
      const agoraMs = Date.now();
      const reservas = lerReservas(storeId, agoraMs);
      for (const [pid, quantidade] of quantidades) {
        const produto = produtoDaVenda(pid)!;
        const reservado = reservas[pid]?.quantidade ?? 0;
        const disponivel = produto.estoque - reservado;
        if (disponivel < quantidade) {
          return refuse(
            () =>
              logger.warn(VENDA_TEXTS.logEstoqueInsuficiente, {
                produto: pid,
                estoque: produto.estoque,
                reservado,
                disponivel,
                solicitado: quantidade,
                deficit: quantidade - disponivel,
                em: new Date(agoraMs).toISOString(),
              }),
            VENDA_TEXTS.estoqueInsuficiente(produto.nome, Math.max(0, disponivel)),
          );
        }
        reservas[pid] = { quantidade: reservado + quantidade, timestamp: agoraMs };
      }
      gravarReservas(storeId, reservas);
      tomado.reservadas = new Map(quantidades);

      // Each product's stock moves by the sale's quantity against its row as
      // stored, inside the sale's transaction, refused there when short.
      for (const [pid, quantidade] of quantidades) {
        if (!lote.adjust(produtosRepo, pid, (atual) => moverEstoqueDe(atual as Produto, -quantidade, 0))) {
          throw new Error(`estoque_update_failed:${pid}`);
        }
        tomado.produtos.push(pid);
      }
    }
  } catch (err) {
    logger.error(VENDA_TEXTS.logEstoqueFalhou, errorText(err));
    rollback(tomado, lote);
    return { ok: false, motivo: storageFaultText(VENDA_TEXTS.estoqueFalhou) };
  }

  // Number: held from here until the batch ends, and stored with the sale,
  // so a sale that fails gives its number to the next one.
  const reserva = await reservarNumero('venda', storeId, maiorNumeroVendaGravado);
  try {
    if (reserva && lote.takeNumber(reserva)) {
      venda.numero_venda_num = reserva.value;
      venda.numero_venda = formatSequenceNumber(reserva.value);
      venda.number_status = 'final';
      venda.number_assigned_at = new Date().toISOString();
    } else {
      logger.warn(VENDA_TEXTS.logNumeroFalhou, { id });
    }
    return await gravarVenda(venda, itens.length, tomado, lote);
  } finally {
    reserva?.release();
  }
}

// Stages the sale and its postings with its stock moves and number, and
// commits them together.
async function gravarVenda(venda: Venda, linhas: number, tomado: Tomado, lote: WriteBatch): Promise<CriarVendaResult> {
  const id = venda.id;
  const falhaAoSalvar = (): CriarVendaResult => {
    logger.error(VENDA_TEXTS.logSalvarFalhou, {
      id,
      itens: linhas,
      total: venda.total,
      clienteId: venda.clienteId ?? null,
      formaPagamento: venda.formaPagamento,
      em: new Date().toISOString(),
    });
    rollback(tomado, lote);
    return { ok: false, motivo: storageFaultText(VENDA_TEXTS.salvarFalhou) };
  };
  const falhaNosLancamentos = (): CriarVendaResult => {
    logger.error(VENDA_TEXTS.logLancamentosFalharam, {
      id,
      total: venda.total_final,
      formaPagamento: venda.formaPagamento,
      em: new Date().toISOString(),
    });
    rollback(tomado, lote);
    return { ok: false, motivo: storageFaultText(VENDA_TEXTS.lancamentosFalharam) };
  };

  if (!(await lote.upsert(vendasRepo, venda))) return falhaAoSalvar();

  const lancadas: Movimentacao[] = [];
  const gravar: GravarMovimentacao = async (...args) => {
    const mov = montarMovimentacao(...args);
    if (!mov || !(await lote.upsert(financeiroRepo, mov))) return null;
    lancadas.push(mov);
    return mov;
  };
  let lancada = false;
  try {
    lancada = await criarLancamentosVenda(venda, gravar);
  } catch {
    lancada = false;
  }
  if (!lancada) return falhaNosLancamentos();

  const gravado = await lote.commit();
  if (!gravado.ok) {
    liberar(tomado);
    if (gravado.refused !== undefined) {
      logger.warn(VENDA_TEXTS.logEstoqueInsuficiente, { id, motivo: gravado.refused });
      return { ok: false, motivo: gravado.refused };
    }
    if (gravado.tableKey === produtosRepo.tableKey) {
      logger.error(VENDA_TEXTS.logEstoqueFalhou, gravado.error);
      return { ok: false, motivo: storageFaultText(VENDA_TEXTS.estoqueFalhou) };
    }
    if (gravado.tableKey === financeiroRepo.tableKey) return falhaNosLancamentos();
    return falhaAoSalvar();
  }
  liberar(tomado);

  for (const pid of tomado.produtos) anunciarAtualizacaoProduto(pid);
  for (const mov of lancadas) anunciarMovimentacao(mov);
  emitChangeEvent(VENDA_EVENTS.criada, { vendaId: id }, VENDA_EVENTS.storage);
  return { ok: true, venda };
}

// ---------------------------------------------------------------------------
// Deleting a sale

function presente(value: unknown): boolean {
  return value !== undefined && value !== null;
}

// Takes back, in reverse order, the units a delete returned, each moved
// against the stored product.
async function desfazerDevolucoes(devolvidas: Array<[string, number]>): Promise<void> {
  for (const [pid, quantidade] of devolvidas.slice().reverse()) {
    try {
      await moverEstoque(pid, -quantidade);
    } catch {
      // logged by the caller's cancel line
    }
  }
}

export async function deletarVenda(vendaId: string): Promise<boolean> {
  if (exclusoes.has(vendaId)) {
    logger.warn(VENDA_TEXTS.logExclusaoDuplicada, vendaId);
    return false;
  }
  exclusoes.add(vendaId);
  try {
    return await deletarVendaAgora(vendaId);
  } finally {
    exclusoes.delete(vendaId);
  }
}

async function deletarVendaAgora(vendaId: string): Promise<boolean> {
  const venda = (await vendasRepo.listAsync()).find((v) => v.id === vendaId) as Venda | undefined;
  if (!venda) {
    logger.warn(VENDA_TEXTS.logVendaNaoEncontrada(vendaId));
    return false;
  }

  const linhas = Array.isArray(venda.itens) ? venda.itens : [];
  const ids = linhas.map((item) => (item?.isManual !== true && typeof item?.produtoId === 'string' ? item.produtoId.trim() : ''));
  const lidos = await produtosDaVenda(ids);
  const quantidades = new Map<string, number>();
  for (const item of linhas) {
    if (item?.isManual === true) continue;
    const pid = typeof item?.produtoId === 'string' ? item.produtoId.trim() : '';
    const quantidade = Number(item?.quantidade);
    if (!pid || !Number.isFinite(quantidade) || quantidade <= 0) {
      logger.error(VENDA_TEXTS.logItemInvalido, { vendaId, produtoId: pid });
      return false;
    }
    if (!lidos.get(pid)) {
      logger.error(VENDA_TEXTS.logProdutoInexistente, { vendaId, produtoId: pid });
      return false;
    }
    quantidades.set(pid, (quantidades.get(pid) ?? 0) + quantidade);
  }

  const devolvidas: Array<[string, number]> = [];
  for (const [pid, quantidade] of quantidades) {
    const movido = await moverEstoque(pid, quantidade);
    if (!movido.ok) {
      await desfazerDevolucoes(devolvidas);
      logger.error(VENDA_TEXTS.logDevolverFalhou, { vendaId, produtoId: pid });
      return false;
    }
    devolvidas.push([pid, quantidade]);
  }

  const antes = new Set((await financeiroRepo.listAsync()).map((m) => m.id));

  const pessoa = quemAge();
  const label = (typeof venda.numero_venda === 'string' && venda.numero_venda) || vendaId.slice(-6);
  let falha: string | null = null;
  try {
    const r = await criarEstornosEspelhoPorOrigem('venda', vendaId, pessoa, VENDA_TEXTS.motivoExclusao(label));
    if (r.failed > 0 || r.created + r.skipped < r.sourceCount) falha = VENDA_TEXTS.estornoIncompleto(label, r);
    else if (r.sourceCount === 0 && contaComoPaga(venda)) {
      const valor = [venda.total_final, venda.total_liquido, venda.total].find(presente);
      const ok = await criarEstornoFallback(vendaId, pessoa, 'saida', Number(valor ?? 0), 'ESTORNO_VENDA', VENDA_TEXTS.descFallback(label));
      if (!ok) falha = VENDA_TEXTS.fallbackFalhou(label);
    }
    if (!falha) logger.info(VENDA_TEXTS.logEstornosCriados(vendaId, r));
  } catch (err) {
    falha = errorText(err, NO_MESSAGE);
  }
  if (falha) {
    await desfazerDevolucoes(devolvidas);
    logger.error(VENDA_TEXTS.logEstornoObrigatorio, falha);
    return false;
  }

  let removida = false;
  try {
    removida = await vendasRepo.remove(vendaId);
  } catch (err) {
    logger.error(VENDA_TEXTS.logRemoverAposEstorno, err);
    removida = false;
  }
  if (!removida) {
    const novos = financeiroRepo.list().filter((m) => !antes.has(m.id) && m.origem_tipo === 'estorno' && m.origem_id === vendaId);
    for (const m of novos) {
      try {
        await financeiroRepo.remove(m.id);
      } catch {
        // the reconciliation finds a reversal without its sale's posting
      }
    }
    await desfazerDevolucoes(devolvidas);
    logger.error(VENDA_TEXTS.logCompensado, vendaId);
    return false;
  }

  logger.info(VENDA_TEXTS.logDeletada(vendaId));
  emitChangeEvent(VENDA_EVENTS.deletada, { vendaId }, VENDA_EVENTS.storage);
  return true;
}

// The fallback reversal stands for money that came in without a posting; an
// unpaid sale brought none, and an outflow for it would be wrong.
function contaComoPaga(venda: Venda): boolean {
  return !presente(venda.status_pagamento) || venda.status_pagamento === 'pago';
}

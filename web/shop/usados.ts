// Used devices bought into the shop's own stock and their sales: the record
// checks, the synchronous reads (the lookups by id answer the cached row as
// it is, no record check, as far as the collection is loaded) and the
// services that buy, sell and delete, each with its ledger posting and undo.
//
// Easy to get wrong:
// - the services look rows up after `listAsync()`: an unloaded cache would
//   answer "not found" for a device that exists;
// - a deletion's reversal is written once per document and category: a retry
//   after a failed removal finds the first one (the ledger's reconciliation
//   counts exactly these rows);
// - log lines carry ids and titles only, never a person or a form.
import { filterValid, generateId, requireStoreId, usadosRepo, usadosVendasRepo } from '../data';
import { logger } from '../diagnostics';
import { emitChangeEvent } from '../events';
import { criarLancamentoCompraUsado, criarLancamentoVendaUsado } from './lancamentos';
import { criarMovimentacao, listarMovimentacoesAsync } from '../ledger/movimentacoes';
import { STATUS_USADO, type Usado, type UsadoResult, type VendaUsado } from './types';

export function isValidUsado(value: unknown): value is Usado {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const u = value as Record<string, unknown>;
  return (
    typeof u.id === 'string' &&
    typeof u.titulo === 'string' &&
    u.titulo.trim() !== '' &&
    typeof u.valorCompra === 'number' &&
    (STATUS_USADO as readonly unknown[]).includes(u.status)
  );
}

export function isValidVendaUsado(value: unknown): value is VendaUsado {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const v = value as Record<string, unknown>;
  return typeof v.id === 'string' && typeof v.usadoId === 'string' && typeof v.valorVenda === 'number' && typeof v.dataVenda === 'string';
}

/** Waits for the used devices and their sales to load; never rejects. */
export async function carregarUsados(): Promise<void> {
  await Promise.all([usadosRepo, usadosVendasRepo].map((r) => r.preloadLocal().catch(() => 0)));
}

export function listarUsados(): Usado[] {
  return filterValid(usadosRepo.list(), isValidUsado) as Usado[];
}

export function listarUsadosEmEstoque(): Usado[] {
  return listarUsados().filter((u) => u.status === 'em_estoque');
}

export function getUsado(id: string): Usado | null {
  return (usadosRepo.getById(id) as Usado | null) ?? null;
}

export function listarVendasUsados(): VendaUsado[] {
  return filterValid(usadosVendasRepo.list(), isValidVendaUsado) as VendaUsado[];
}

export function getVendaUsado(id: string): VendaUsado | null {
  return (usadosVendasRepo.getById(id) as VendaUsado | null) ?? null;
}

export const USADO_EVENTS = {
  vendaCriada: 'kestrova-venda-usado-criada',
  vendaDeletada: 'kestrova-venda-usado-deletada',
  usadoDeletado: 'kestrova-usado-deletado',
  storage: 'kestrova-usados-updated',
} as const;

const USADO_TEXTS = {
  tituloObrigatorio: 'Título é obrigatório',
  valorCompraInvalido: 'Valor de compra inválido',
  // what the purchase page says when the device could not be stored
  salvarFalhou: 'Erro ao salvar usado.',
  falhaLancamentoCompra: '[Usados] Falha ao criar lançamento financeiro da compra. Fazendo rollback do usado.',
  rollbackCompraFalhou: '[Usados] Rollback da compra do usado falhou:',
  naoEncontrado: 'Usado não encontrado',
  foraDeEstoque: 'Este item não está em estoque',
  semLoja: 'store_id inválido/ausente',
  vendaInvalida: 'Venda inválida',
  valorVendaInvalido: 'Valor de venda inválido',
  falhaSalvarVenda: 'Falha ao salvar venda',
  falhaStatus: 'Falha ao atualizar status do usado',
  logVendaOrfa: '[Usados] Falha ao remover venda órfã após erro ao atualizar status do usado:',
  falhaLancamentoVenda: 'Falha ao criar lançamento financeiro da venda',
  logFalhaLancamentoVenda: '[Usados] Falha ao criar lançamento financeiro da venda. Revertendo venda do usado.',
  logRemoverVendaRollback: '[Usados] Falha ao remover venda de usado no rollback:',
  logRestaurarStatusRollback: '[Usados] Falha ao restaurar status do usado no rollback:',
  modeloObrigatorio: 'Modelo/Título é obrigatório',
  falhaAvulso: 'Falha ao criar item avulso',
  falhaLancamentoAvulso: 'Falha ao criar lançamento financeiro da venda avulsa',
  logFalhaLancamentoAvulso: '[Usados] Falha ao criar lançamento financeiro da venda avulsa. Revertendo cadastro.',
  logRemoverVendaAvulsa: '[Usados] Falha ao remover venda avulsa no rollback:',
  logRemoverUsadoAvulso: '[Usados] Falha ao remover usado avulso no rollback:',
  naoEncontradoExclusao: '[Usados] Usado não encontrado para exclusão',
  vendaNaoEncontradaExclusao: '[Usados] Venda não encontrada para exclusão',
  descEstornoCompra: (titulo: string) => `🔄 Estorno - Compra de usado "${titulo}" excluída`,
  descEstornoVenda: (titulo: string) => `🔄 Estorno - Venda de usado "${titulo}" excluída`,
  categoriaEstornoCompra: 'Estorno de Compra Usado',
  categoriaEstornoVenda: 'Estorno de Venda Usado',
  estornoCompraCriado: (titulo: string) => `[Usados] ✅ Estorno criado para compra excluída: ${titulo}`,
  estornoVendaCriado: (titulo: string) => `[Usados] ✅ Estorno criado para venda excluída: ${titulo}`,
  estornoJaExiste: (origem: string, id: string) => `[Usados] Estorno já registrado para ${origem} ${id}; nada escrito`,
  erroEstorno: '[Usados] Erro ao criar estorno (exclusão continuou):',
  avulsoRemovido: (titulo: string) => `[Usados] ✅ Item avulso removido: ${titulo}`,
  erroRemoverAvulso: '[Usados] Erro ao remover item avulso:',
  retornadoEstoque: (titulo: string) => `[Usados] ✅ Usado "${titulo}" retornado ao estoque`,
  erroRetornarEstoque: '[Usados] Erro ao retornar usado ao estoque:',
  itemUsado: 'item usado',
} as const;

type UsadoInput = Partial<Omit<Usado, 'id'>> & { titulo: string };

export interface DadosVendaUsado {
  compradorId?: string;
  valorVenda?: number;
  formaPagamento?: string;
  dataVenda?: string;
  observacoes?: string;
  warranty_months?: number;
  warranty_terms?: string;
}

interface ItemAvulso {
  modelo: string;
  cor?: string;
  imei?: string;
  descricao?: string;
}

type VendaUsadoResult = { success: true; venda: VendaUsado; usado: Usado } | { success: false; error: string };

// A price: a finite number as given; anything that is not a number is 0;
// a negative or infinite number is refused (null), since the deal would be
// stored and its later reversal refused by the ledger.
function preco(value: unknown): number | null {
  if (typeof value !== 'number' || Number.isNaN(value)) return 0;
  return Number.isFinite(value) && value >= 0 ? value : null;
}

function trimmed(value: unknown): string | undefined {
  return typeof value === 'string' ? value.trim() : undefined;
}

function isBlank(value: unknown): boolean {
  return typeof value !== 'string' || value.trim() === '';
}

function quietRemove(repo: { remove(id: string): Promise<boolean> }, id: string, message: string): Promise<void> {
  return repo
    .remove(id)
    .then((ok) => {
      if (!ok) logger.error(message, id);
    })
    .catch((err) => logger.error(message, id, err));
}

async function emitir(name: string, detail: unknown): Promise<void> {
  try {
    emitChangeEvent(name, detail, USADO_EVENTS.storage);
  } catch {
    // a failing listener is not the service's failure
  }
}

// A refusal logged under the register's tag and answered as the reason.
function recusa(motivo: string, ...contexto: unknown[]): { ok: false; motivo: string } {
  logger.error(`[Usados] ${motivo}`, ...contexto);
  return { ok: false, motivo };
}

const NAO_SALVO = { ok: false, motivo: USADO_TEXTS.salvarFalhou } as const;

export async function criarUsado(input: UsadoInput): Promise<UsadoResult> {
  try {
    if (!input || isBlank(input.titulo)) return recusa(USADO_TEXTS.tituloObrigatorio);
    const storeId = requireStoreId('Usados.criarUsado');
    if (!storeId) return NAO_SALVO;
    const valorCompra = preco(input.valorCompra);
    if (valorCompra === null) return recusa(USADO_TEXTS.valorCompraInvalido);
    const now = new Date().toISOString();
    const record: Record<string, unknown> = { ...input, id: generateId(), titulo: input.titulo.trim() };
    for (const field of ['descricao', 'imei'] as const) {
      const value = trimmed(input[field]);
      if (value !== undefined) record[field] = value;
    }
    Object.assign(record, {
      valorCompra,
      status: input.status ?? 'em_estoque',
      created_at: now,
      updated_at: now,
      storeId,
    });
    if (!isValidUsado(record)) return NAO_SALVO;
    const saved = (await usadosRepo.upsert(record)) as Usado | null;
    if (!saved) return NAO_SALVO;
    const responsavel = trimmed(input.vendedorId) || 'Sistema';
    if (!(await criarLancamentoCompraUsado(saved, responsavel))) {
      logger.error(USADO_TEXTS.falhaLancamentoCompra, { usadoId: saved.id, titulo: saved.titulo });
      await quietRemove(usadosRepo, saved.id, USADO_TEXTS.rollbackCompraFalhou);
      return NAO_SALVO;
    }
    return { ok: true, usado: saved };
  } catch (err) {
    logger.error(USADO_TEXTS.falhaLancamentoCompra, err);
    return NAO_SALVO;
  }
}

export async function atualizarUsado(id: string, patch: Partial<Usado>): Promise<UsadoResult> {
  try {
    await usadosRepo.listAsync();
    const current = usadosRepo.getById(id) as Usado | null;
    if (!current) return recusa(USADO_TEXTS.naoEncontrado, id);
    if (!patch) return NAO_SALVO;
    const has = (key: string) => Object.prototype.hasOwnProperty.call(patch, key) && patch[key] !== undefined;
    if (has('titulo') && isBlank(patch.titulo)) return recusa(USADO_TEXTS.tituloObrigatorio);
    const merged: Record<string, unknown> = { ...current };
    for (const [key, value] of Object.entries(patch)) if (value !== undefined) merged[key] = value;
    for (const field of ['titulo', 'descricao', 'imei'] as const) {
      if (has(field)) merged[field] = trimmed(patch[field]) ?? patch[field];
    }
    if (has('valorCompra')) {
      const valor = preco(patch.valorCompra);
      if (valor === null) return recusa(USADO_TEXTS.valorCompraInvalido);
      merged.valorCompra = valor;
    }
    merged.id = current.id;
    merged.updated_at = new Date().toISOString();
    if (!isValidUsado(merged)) return NAO_SALVO;
    const saved = (await usadosRepo.upsert(merged)) as Usado | null;
    return saved ? { ok: true, usado: saved } : NAO_SALVO;
  } catch {
    return NAO_SALVO;
  }
}

function montarVenda(usadoId: string, dados: DadosVendaUsado, storeId: string, valorVenda: number): VendaUsado {
  const now = new Date().toISOString();
  const venda: VendaUsado = {
    id: generateId(),
    usadoId,
    valorVenda,
    formaPagamento: trimmed(dados.formaPagamento) || 'dinheiro',
    dataVenda: trimmed(dados.dataVenda) || now,
    created_at: now,
    updated_at: now,
    storeId,
  };
  const comprador = trimmed(dados.compradorId);
  if (comprador) venda.compradorId = comprador;
  const observacoes = trimmed(dados.observacoes);
  if (observacoes !== undefined) venda.observacoes = observacoes;
  if (typeof dados.warranty_months === 'number' && Number.isFinite(dados.warranty_months)) venda.warranty_months = dados.warranty_months;
  const termos = trimmed(dados.warranty_terms);
  if (termos !== undefined) venda.warranty_terms = termos;
  return venda;
}

const falha = (error: string): VendaUsadoResult => ({ success: false, error });

export async function venderUsado(usadoId: string, dados: DadosVendaUsado = {}): Promise<VendaUsadoResult> {
  try {
    await Promise.all([usadosRepo.listAsync(), usadosVendasRepo.listAsync()]);
    const usado = usadosRepo.getById(usadoId) as Usado | null;
    if (!usado) return falha(USADO_TEXTS.naoEncontrado);
    if (usado.status !== 'em_estoque') return falha(USADO_TEXTS.foraDeEstoque);
    const storeId = requireStoreId('Usados.venderUsado');
    if (!storeId) return falha(USADO_TEXTS.semLoja);
    const valor = preco(dados.valorVenda);
    if (valor === null) return falha(USADO_TEXTS.valorVendaInvalido);
    const venda = montarVenda(usadoId, dados, storeId, valor);
    if (!isValidVendaUsado(venda)) return falha(USADO_TEXTS.vendaInvalida);
    const salva = (await usadosVendasRepo.upsert(venda)) as VendaUsado | null;
    if (!salva) return falha(USADO_TEXTS.falhaSalvarVenda);
    const vendido = await atualizarUsado(usadoId, { status: 'vendido' });
    if (!vendido.ok) {
      await quietRemove(usadosVendasRepo, salva.id, USADO_TEXTS.logVendaOrfa);
      return falha(USADO_TEXTS.falhaStatus);
    }
    if (!(await criarLancamentoVendaUsado(salva, usado, salva.compradorId || 'Sistema'))) {
      logger.error(USADO_TEXTS.logFalhaLancamentoVenda, { vendaId: salva.id, usadoId });
      await quietRemove(usadosVendasRepo, salva.id, USADO_TEXTS.logRemoverVendaRollback);
      if (!(await atualizarUsado(usadoId, { status: 'em_estoque' })).ok) logger.error(USADO_TEXTS.logRestaurarStatusRollback, usadoId);
      return falha(USADO_TEXTS.falhaLancamentoVenda);
    }
    await emitir(USADO_EVENTS.vendaCriada, { vendaId: salva.id });
    return { success: true, venda: salva, usado: vendido.usado };
  } catch (err) {
    logger.error(USADO_TEXTS.falhaSalvarVenda, err);
    return falha(USADO_TEXTS.falhaSalvarVenda);
  }
}

export async function venderAvulso(item: ItemAvulso, dados: DadosVendaUsado = {}): Promise<VendaUsadoResult> {
  try {
    const modelo = trimmed(item?.modelo) ?? '';
    if (!modelo) return falha(USADO_TEXTS.modeloObrigatorio);
    const storeId = requireStoreId('Usados.venderAvulso');
    if (!storeId) return falha(USADO_TEXTS.semLoja);
    const valor = preco(dados.valorVenda);
    if (valor === null) return falha(USADO_TEXTS.valorVendaInvalido);
    const cor = trimmed(item.cor) ?? '';
    const input: UsadoInput = {
      titulo: cor ? `${modelo} - ${cor}` : modelo,
      valorCompra: 0,
      status: 'vendido',
      is_avulso: true,
    };
    const descricao = trimmed(item.descricao);
    if (descricao !== undefined) input.descricao = descricao;
    const imei = trimmed(item.imei);
    if (imei) input.imei = imei;
    const criado = await criarUsado(input);
    if (!criado.ok) return falha(USADO_TEXTS.falhaAvulso);
    const usado = criado.usado;
    const venda = montarVenda(usado.id, dados, storeId, valor);
    if (!isValidVendaUsado(venda)) {
      await quietRemove(usadosRepo, usado.id, USADO_TEXTS.logRemoverUsadoAvulso);
      return falha(USADO_TEXTS.vendaInvalida);
    }
    const salva = (await usadosVendasRepo.upsert(venda)) as VendaUsado | null;
    if (!salva) {
      await quietRemove(usadosRepo, usado.id, USADO_TEXTS.logRemoverUsadoAvulso);
      return falha(USADO_TEXTS.falhaSalvarVenda);
    }
    if (!(await criarLancamentoVendaUsado(salva, usado, salva.compradorId || 'Sistema'))) {
      logger.error(USADO_TEXTS.logFalhaLancamentoAvulso, { vendaId: salva.id, usadoId: usado.id });
      await quietRemove(usadosVendasRepo, salva.id, USADO_TEXTS.logRemoverVendaAvulsa);
      await quietRemove(usadosRepo, usado.id, USADO_TEXTS.logRemoverUsadoAvulso);
      return falha(USADO_TEXTS.falhaLancamentoAvulso);
    }
    await emitir(USADO_EVENTS.vendaCriada, { vendaId: salva.id });
    return { success: true, venda: salva, usado };
  } catch (err) {
    logger.error(USADO_TEXTS.falhaSalvarVenda, err);
    return falha(USADO_TEXTS.falhaSalvarVenda);
  }
}

// The deletion's reversal, written once: a retry after a failed removal
// finds the first one by document and category and writes none.
async function estornarUmaVez(
  origemTipo: 'compra_usado' | 'venda_usado',
  origemId: string,
  categoria: string,
  tipo: 'entrada' | 'saida',
  valor: number,
  descricao: string,
  logOk: string,
): Promise<void> {
  try {
    const ledger = await listarMovimentacoesAsync();
    if (ledger.some((m) => m.origem_tipo === origemTipo && m.origem_id === origemId && m.categoria === categoria)) {
      logger.info(USADO_TEXTS.estornoJaExiste(origemTipo, origemId));
      return;
    }
    const mov = await criarMovimentacao(tipo, valor, 'Sistema', descricao, { origem_tipo: origemTipo, origem_id: origemId, categoria });
    if (mov) logger.info(logOk);
  } catch (err) {
    logger.error(USADO_TEXTS.erroEstorno, err);
  }
}

export async function deletarUsado(id: string): Promise<boolean> {
  try {
    await usadosRepo.listAsync();
    const usado = usadosRepo.getById(id) as Usado | null;
    if (!usado) {
      logger.error(USADO_TEXTS.naoEncontradoExclusao, id);
      return false;
    }
    const titulo = typeof usado.titulo === 'string' ? usado.titulo : '';
    const valor = preco(usado.valorCompra) ?? 0;
    await estornarUmaVez(
      'compra_usado',
      usado.id,
      USADO_TEXTS.categoriaEstornoCompra,
      'entrada',
      valor,
      USADO_TEXTS.descEstornoCompra(titulo),
      USADO_TEXTS.estornoCompraCriado(titulo),
    );
    const removed = await usadosRepo.remove(id);
    if (removed) await emitir(USADO_EVENTS.usadoDeletado, { usadoId: id });
    return removed;
  } catch (err) {
    logger.error(USADO_TEXTS.naoEncontradoExclusao, id, err);
    return false;
  }
}

export async function deletarVendaUsado(id: string): Promise<boolean> {
  try {
    await Promise.all([usadosRepo.listAsync(), usadosVendasRepo.listAsync()]);
    const venda = usadosVendasRepo.getById(id) as VendaUsado | null;
    if (!venda) {
      logger.error(USADO_TEXTS.vendaNaoEncontradaExclusao, id);
      return false;
    }
    const usado = usadosRepo.getById(venda.usadoId) as Usado | null;
    const titulo = usado && typeof usado.titulo === 'string' && usado.titulo ? usado.titulo : USADO_TEXTS.itemUsado;
    const valor = preco(venda.valorVenda) ?? 0;
    await estornarUmaVez(
      'venda_usado',
      venda.id,
      USADO_TEXTS.categoriaEstornoVenda,
      'saida',
      valor,
      USADO_TEXTS.descEstornoVenda(titulo),
      USADO_TEXTS.estornoVendaCriado(titulo),
    );
    const removed = await usadosVendasRepo.remove(id);
    if (removed && usado && usado.status === 'vendido') {
      if (usado.is_avulso) {
        try {
          if (await usadosRepo.remove(usado.id)) logger.info(USADO_TEXTS.avulsoRemovido(titulo));
          else logger.error(USADO_TEXTS.erroRemoverAvulso, usado.id);
        } catch (err) {
          logger.error(USADO_TEXTS.erroRemoverAvulso, usado.id, err);
        }
      } else if ((await atualizarUsado(usado.id, { status: 'em_estoque' })).ok) {
        logger.info(USADO_TEXTS.retornadoEstoque(titulo));
      } else {
        logger.error(USADO_TEXTS.erroRetornarEstoque, usado.id);
      }
    }
    if (removed) await emitir(USADO_EVENTS.vendaDeletada, { vendaId: id });
    return removed;
  } catch (err) {
    logger.error(USADO_TEXTS.vendaNaoEncontradaExclusao, id, err);
    return false;
  }
}

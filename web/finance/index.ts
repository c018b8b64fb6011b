// Finance: receivables and receipts, the ledger's reconciliation and audit,
// and the summaries and reports the cash pages show.
//
// Where it sits: above the business domains. The ledger itself (movements,
// reversals, the posting core, the card-fee table) is finance's too but
// lives one level down, in web/ledger, so that web/sales,
// web/service-orders and web/shop can post through it without importing
// this folder; the reconciliation here reads every domain and calls their
// posting services to repair. This index re-exports the ledger whole:
// finance's own surface includes it.
//
// Relies on web/ledger, the domains (web/sales, web/service-orders,
// web/shop), web/data, web/events, web/access and web/diagnostics.
//
// Easy to get wrong:
// - every decision reads the loaded ledger (`listarMovimentacoesAsync`): an
//   unloaded one looks empty and every document unposted;
// - the reconciliation repairs only by writing mirror reversals and new
//   postings, never by editing or deleting a movement;
// - services never round money and never raise: they answer null/false.
export * from '../ledger';
export type { Recibo } from './recibos';
export {
  listarRecibos,
  gerarRecibo,
  deletarRecibo,
  proximoNumeroRecibo,
  TIPO_RECIBO_LABELS,
  FORMA_RECIBO_LABELS,
  RECIBO_EVENTS,
  RECIBO_TEXTS,
} from './recibos';
export type { Cobranca } from './cobrancas';
export {
  listarCobrancas,
  lerCobrancaPorId,
  criarCobranca,
  atualizarCobranca,
  deletarCobranca,
  STATUS_COBRANCA_LABELS,
  COBRANCA_EVENTS,
  COBRANCA_TEXTS,
} from './cobrancas';
export { criarLancamentoCobranca } from './cobrancas';
export type { RelatorioIntegridadeFinanceira } from './reconciliacao';
export { reconciliarEspelhosFinanceiros, auditarIntegridadeFinanceira, conferirFinanceiro } from './reconciliacao';
export type { ResumoFinanceiroDia, Periodo, TipoPeriodo, MetricasFinanceiras } from './resumo';
export {
  calcularResumoFinanceiro,
  getPeriodo,
  isNoPeriodo,
  getPeriodoMetricas,
  calcularMetricasFinanceiras,
  metricasZeradas,
  toLocalDateKey,
  compareDateKeys,
} from './resumo';
export { dataBr, chaveParaBr, lerDataLocal, dataHoraBr } from './formato';
export { saldoDoDiaConhecido, SALDO_DO_DIA_EVENT } from './saldo-do-dia';
export { emAbertoConhecido, EM_ABERTO_EVENT } from './em-aberto';

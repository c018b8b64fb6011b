// Finance: the ledger (movements, mirror reversals) and the automatic
// postings of sales, service orders, used devices, customer orders,
// receivables and returns.
//
// Relies on web/data (`financeiroRepo`, the store id), web/diagnostics, and
// the sale money helpers of web/sales/money.ts (imported by file: the sale
// service imports this folder).
//
// Easy to get wrong:
// - every decision reads the loaded ledger (`listarMovimentacoesAsync`): an
//   unloaded one looks empty and every document unposted;
// - `criarMovimentacao` is the only writer; movements are never edited, a
//   posting is cancelled by a mirror reversal naming it ("Ref:mov:<id>");
// - services never round money and never raise: they answer null/false.
export type {
  Movimentacao,
  MovimentacaoOpcoes,
  TipoMovimentacao,
  OrigemMovimentacao,
  FormaPagamentoMovimentacao,
  EstornosResultado,
} from './types';
export { TIPOS_ENTRADA, TIPOS_SAIDA, TIPOS_MOVIMENTACAO, ORIGENS_MOVIMENTACAO, FORMAS_PAGAMENTO_MOVIMENTACAO } from './types';
export type { Recibo, TipoRecibo, ReciboInput } from './recibos';
export { listarRecibos, gerarRecibo, deletarRecibo, proximoNumeroRecibo, TIPO_RECIBO_LABELS, FORMA_RECIBO_LABELS, RECIBO_EVENTS, RECIBO_TEXTS } from './recibos';
export type { Cobranca, StatusCobranca, CobrancaInput } from './cobrancas';
export {
  listarCobrancas,
  criarCobranca,
  atualizarCobranca,
  deletarCobranca,
  STATUS_COBRANCA_LABELS,
  COBRANCA_EVENTS,
  COBRANCA_TEXTS,
} from './cobrancas';
export {
  isValidMovimentacao,
  listarMovimentacoes,
  listarMovimentacoesAsync,
  criarMovimentacao,
  montarMovimentacao,
  anunciarMovimentacao,
  deletarMovimentacaoManual,
  MOVIMENTACAO_TEXTS,
  MOVIMENTACAO_EVENTS,
} from './movimentacoes';
export type { GravarMovimentacao } from './movimentacoes';
export {
  isMovimentacaoEstorno,
  hasEstornoForMovId,
  isMovimentacaoEstornada,
  isMovimentacaoAutomaticaAtiva,
  criarEstornoEspelhoDeMovimentacao,
  criarEstornosEspelhoPorOrigem,
  criarEstornoFallback,
  categoriaEstorno,
  tipoEstorno,
  estornoRefs,
  ESTORNO_TEXTS,
} from './estornos';
export {
  criarLancamentosVenda,
  criarLancamentosOrdem,
  criarLancamentoCompraUsado,
  criarLancamentoVendaUsado,
  criarLancamentoSinalEncomenda,
  criarLancamentoCompraEncomenda,
  criarLancamentoEntregaEncomenda,
  criarLancamentoCobranca,
  criarLancamentoDevolucao,
  normalizarOrdem,
  LANCAMENTO_TEXTS,
} from './lancamentos';
export type { OrdemNormalizada, OpcoesLancamentoOrdem } from './lancamentos';
export type { TaxaPagamento, TaxaPagamentoInput } from './taxas';
export {
  TAXAS_PADRAO,
  TAXAS_UPDATED_EVENT,
  TAXAS_TABLE_KEY,
  carregarTaxasPagamento,
  TAXA_TEXTS,
  getTaxaPagamento,
  calcularTaxa,
  calcularTaxaCartao,
  calcularTaxaDetalhada,
  salvarTaxaPagamento,
  inicializarTaxasPadrao,
  iconeFormaPagamento,
} from './taxas';
export type { RelatorioReconciliacao, RelatorioIntegridadeFinanceira } from './reconciliacao';
export {
  reconciliarEspelhosFinanceiros,
  auditarIntegridadeFinanceira,
  conferirFinanceiro,
  RECONCILIACAO_EVENT,
  RECONCILIACAO_TEXTS,
} from './reconciliacao';
export type { ResumoFinanceiroDia, ContaResumo, Periodo, TipoPeriodo, MetricasFinanceiras, OrigemMetricas } from './resumo';
export {
  calcularResumoFinanceiro,
  getResumoFinanceiroDoDia,
  getPeriodo,
  isNoPeriodo,
  getPeriodoMetricas,
  calcularMetricasFinanceiras,
  metricasZeradas,
  toLocalDateKey,
  compareDateKeys,
  RESUMO_TEXTS,
} from './resumo';
export { formatarMoeda, dataBr, chaveParaBr, lerDataLocal, dataHoraBr } from './formato';

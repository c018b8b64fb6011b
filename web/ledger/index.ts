// The ledger: the store's cash book and the interface every document that
// moves money posts through. Owned by finance; it sits below the business
// domains (web/sales, web/service-orders, web/shop), which build their own
// postings with it, and below what reads every domain (web/finance's
// reconciliation and reports, web/printing, web/backup).
//
// Owns: the movement record and its validity rule, `criarMovimentacao` (the
// only writer), the lists, the delete of hand-made rows, mirror reversals,
// the posting core (the live-posting check and the single-posting writer,
// with the ledger's texts), the money helpers postings share (card method,
// fee, tolerance), the card-fee table, the document counters sales,
// service orders and receipts take their numbers from, and how a movement reads on
// screen (description without internal references, payment-method labels).
//
// Relies on web/data (`financeiroRepo`, `taxasPagamentoRepo`, scoped
// storage, the store id), web/events and the logger of web/diagnostics.
// Imports no business folder: a domain type here would close a loop.
//
// Easy to get wrong:
// - every decision reads the loaded ledger (`listarMovimentacoesAsync`): an
//   unloaded one looks empty and every document unposted;
// - movements are never edited, a posting is cancelled by a mirror reversal
//   naming it ("Ref:mov:<id>");
// - services never round money and never raise: they answer null/false.
export type { Movimentacao, MovimentacaoOpcoes, TipoMovimentacao, OrigemMovimentacao, FormaPagamentoMovimentacao, EstornosResultado } from './types';
export { TIPOS_ENTRADA, TIPOS_SAIDA, TIPOS_MOVIMENTACAO, ORIGENS_MOVIMENTACAO, FORMAS_PAGAMENTO_MOVIMENTACAO } from './types';
export {
  isValidMovimentacao,
  listarMovimentacoes,
  listarMovimentacoesAsync,
  criarMovimentacao,
  montarMovimentacao,
  anunciarMovimentacao,
  deletarMovimentacaoManual,
  MOVIMENTACAO_EVENTS,
} from './movimentacoes';
export type { GravarMovimentacao } from './movimentacoes';
export {
  isMovimentacaoEstorno,
  isMovimentacaoEstornada,
  criarEstornoEspelhoDeMovimentacao,
  criarEstornosEspelhoPorOrigem,
  criarEstornoFallback,
  categoriaEstorno,
  tipoEstorno,
  estornoRefs,
  ESTORNO_TEXTS,
} from './estornos';
export { LANCAMENTO_TEXTS, lerLedgerDoDocumento, findLive, postSingle, numberOrZero, fieldText, isStored } from './lancamentos';
export { descricaoVisivel, rotuloFormaPagamento, FORMA_PAGAMENTO_LABELS } from './exibicao';
export { isWithinTolerance, isCardMethod, calcularValorTaxa } from './money';
export {
  TAXAS_PADRAO,
  TAXAS_UPDATED_EVENT,
  TAXAS_TABLE_KEY,
  carregarTaxasPagamento,
  getTaxaPagamento,
  calcularTaxa,
  calcularTaxaCartao,
  calcularTaxaDetalhada,
  salvarTaxaPagamento,
  inicializarTaxasPadrao,
  iconeFormaPagamento,
} from './taxas';
export { reservarNumero, maiorNumero, formatSequenceNumber, makePendingNumber } from './sequence';

// Finance: the ledger (movements, mirror reversals) and the automatic
// postings of sales, service orders, used devices, customer orders,
// receivables and returns.
export type {
  Movimentacao,
  MovimentacaoOpcoes,
  TipoMovimentacao,
  OrigemMovimentacao,
  FormaPagamentoMovimentacao,
  EstornosResultado,
} from './types';
export { TIPOS_ENTRADA, TIPOS_SAIDA, TIPOS_MOVIMENTACAO, ORIGENS_MOVIMENTACAO, FORMAS_PAGAMENTO_MOVIMENTACAO } from './types';
export type { Recibo, TipoRecibo } from './recibos';
export { listarRecibos } from './recibos';
export type { Cobranca, StatusCobranca } from './cobrancas';
export { listarCobrancas } from './cobrancas';

// Sales and stock: products with their stock and pins, the money helpers of
// a sale, the sale service with its postings, returns, and suppliers.
//
// Where it sits: a business domain, beside web/service-orders and web/shop
// (none imports another). It builds its own postings (`lancamentos.ts`)
// through the ledger interface of web/ledger, one folder down; what reads
// every domain (web/finance's reconciliation and reports, web/printing,
// web/backup) sits above it and may import it, never the other way round.
//
// Relies on web/ledger (movements, reversals, the posting core, the number
// counters, which are re-exported here), web/data (repositories, scoped
// storage, store and device ids), web/access (who is acting), web/events
// and web/diagnostics.
//
// Easy to get wrong:
// - read a few records by id or as a window of the host (janela-*.ts), never
//   a whole list, to check or show them; `vendasRepo.listAsync()` before
//   looking a sale up in the cache;
// - stock moves relatively, by a quantity against the stored product inside
//   the transaction that writes it (`moverEstoque`, a batch's `adjust`),
//   never as a value read earlier;
// - money helpers never round; pages format.
export type {
  Produto,
  ProdutoInput,
  ProdutoPatch,
  Venda,
  VendaInput,
  ItemVenda,
  TotaisVenda,
  Devolucao,
  FormaPagamentoVenda,
  DescontoTipo,
  ReservasEstoque,
  PinToggleResult,
  CriarVendaResult,
  ProdutoResult,
  DevolucaoResult,
} from './types';
export { FORMAS_PAGAMENTO_VENDA } from './types';
export { isValidVenda, listarVendas, listarVendasAsync, criarVenda, deletarVenda, VENDA_TEXTS, VENDA_EVENTS } from './vendas';
export { lerReservas } from './reservas';
export { emitChangeEvent, emitStorageEvent } from '../events';
export {
  isValidProduto,
  listarProdutosAsync,
  listarProdutosAtivos,
  listarProdutosAtivosAsync,
  criarProduto,
  atualizarProduto,
  moverEstoque,
  moverEstoqueDe,
  anunciarAtualizacaoProduto,
  deletarProduto,
  getPinnedProductIds,
  togglePinnedProduct,
  PRODUTO_TEXTS,
  PRODUTO_EVENTS,
} from './produtos';
export { chaveOrdemVenda } from './sequence';
export * from '../ledger/sequence';
export { vendasPorNumero, vendasPorData, vendaComPendencia } from './vistas';
export {
  somarSubtotais,
  calcularValorTaxa,
  aplicarDesconto,
  calcularValorDesconto,
  calcularCustoItem,
  calcularCustoTotal,
  calcularTotaisVenda,
  normalizarVenda,
  isWithinTolerance,
  isCardMethod,
} from './money';
export {
  listarDevolucoes,
  listarDevolucoesAsync,
  criarDevolucao,
  deletarDevolucao,
  limiteDevolucao,
  excedeLimite,
  DEVOLUCAO_EVENTS,
  DEVOLUCAO_TEXTS,
} from './devolucoes';
export { criarLancamentosVenda, criarLancamentoDevolucao } from './lancamentos';
export { listarFornecedoresAsync, salvarFornecedor, excluirFornecedor, FORNECEDOR_TEXTS } from './fornecedores';
export type { Fornecedor } from './fornecedores';

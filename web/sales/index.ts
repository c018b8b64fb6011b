// Sales and stock: products with their stock and pins, the document number
// ranges, the money helpers of a sale and the sale service.
//
// Relies on web/data (repositories, scoped storage, store and device ids),
// web/access (who deletes), web/ui/events, web/diagnostics and the ledger
// services of web/finance.
//
// Easy to get wrong:
// - read before you decide: `listarProdutosAsync` before `atualizarProduto`
//   (it reads the cache), `vendasRepo.listAsync()` before looking a sale up;
// - stock moves relatively: a new `estoque` is computed from a fresh read
//   just before its write, never from a value remembered earlier;
// - money helpers never round; pages format.
export type {
  Produto,
  ProdutoInput,
  ProdutoPatch,
  Venda,
  VendaInput,
  ItemVenda,
  TotaisVenda,
  SequenceRange,
  Devolucao,
  FormaPagamentoVenda,
  DescontoTipo,
  NumberStatus,
  ReservaEstoque,
  ReservasEstoque,
  PinToggleResult,
} from './types';
export { FORMAS_PAGAMENTO_VENDA } from './types';
export {
  isValidVenda,
  listarVendas,
  listarVendasAsync,
  criarVenda,
  deletarVenda,
  getUltimoErroVenda,
  VENDA_TEXTS,
  VENDA_EVENTS,
} from './vendas';
export { lerReservas, reservasKey, RESERVA_TTL_MS, RESERVA_TEXTS } from './reservas';
export { emitChangeEvent, emitStorageEvent } from '../events';
export {
  isValidProduto,
  listarProdutos,
  listarProdutosAsync,
  listarProdutosAtivos,
  listarProdutosAtivosAsync,
  criarProduto,
  atualizarProduto,
  prepararAtualizacaoProduto,
  anunciarAtualizacaoProduto,
  deletarProduto,
  getPinnedProductIds,
  togglePinnedProduct,
  PRODUTO_TEXTS,
  PRODUTO_EVENTS,
  PINNED_PRODUCTS_KEY,
  PINNED_PRODUCTS_LIMIT,
} from './produtos';
export {
  allocateSequenceRange,
  consumeSequenceNumber,
  formatSequenceNumber,
  makePendingNumber,
  ordenarVendas,
  SEQUENCE_RANGES_KEY,
  SEQUENCE_BLOCK_SIZE,
  SEQUENCE_TEXTS,
  PENDING_PREFIX,
  chaveOrdemVenda,
} from './sequence';
export { vendasPorNumero, vendasPorData, produtosAtivos, textoBuscaVenda, vendaComPendencia, instanteVenda } from './vistas';
export {
  somarSubtotais,
  calcularValorTaxa,
  aplicarDesconto,
  calcularValorDesconto,
  calcularCustoItem,
  calcularCustoTotal,
  somarValores,
  calcularLiquido,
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
export type { DevolucaoInput } from './devolucoes';

// Service orders: the repair order record, its record check, its service,
// the lists and rules of the order form, and the bench's reference data (dial
// codes, IMEI services). The React pieces (PatternLock, the warranty-terms
// section) are imported by file.
//
// Where it sits: a business domain, beside web/sales and web/shop (none
// imports another). It builds its own postings (`lancamentos.ts`) through
// the ledger interface of web/ledger, which also gives it the document numbers,
// the card-fee table and the money helpers it shares with sales; the
// reconciliation, printing and backup sit above it.
//
// Relies on web/ledger, web/data (the `orders` repository), web/access (who
// is acting, settings), web/ui (toasts of the React pieces), web/events and
// web/diagnostics.
//
// Easy to get wrong: `listarOrdens` is empty until the collection has
// loaded; callers that must find an order await `listarOrdensAsync`.
// - a paid order's money change is a correction: the live postings are
//   mirrored and the new amounts posted under the next `finance_rev`, and
//   only when the mirror is complete;
// - `senhaCliente`/`senhaPadrao` are secrets: log ids and numbers only, no
//   form draft; the orders snapshot keeps them sealed (web/data option);
// - the fixed technician lives in raw local-storage keys of its own, never in
//   the settings row's `default_tecnico`/`tecnico_pinned`.
export type { OrdemServico, OrdemResult, StatusOrdem } from './types';
export { STATUS_ORDEM } from './types';
export { isValidOrdemServico, listarOrdens, listarOrdensAsync } from './ordens';
export { criarLancamentosOrdem, normalizarOrdem } from './lancamentos';
export { ACESSORIOS_OS, TIPOS_EQUIPAMENTO, CORES_APARELHO, MARCAS_APARELHO, DEFEITOS_COMUNS, getModelosPorMarca } from './lists';
export type { OrdemInput } from './servico';
export { criarOrdem, atualizarOrdem, deletarOrdem, ordenarOrdens, ORDEM_EVENTS } from './servico';
export * from './formulario';
export { CATALOGO_CODIGOS, SERVICOS_IMEI, categoriaCodigo, filtrarMarcas, indexarCatalogo, totaisCatalogo } from './codigos';
export type { MarcaCodigos } from './codigos';

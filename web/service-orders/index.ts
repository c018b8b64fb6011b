// Service orders: the repair order record, its record check and the lists
// of the order form.
//
// Relies on web/data (the `orders` repository).
//
// Easy to get wrong: `listarOrdens` is empty until the collection has
// loaded; callers that must find an order await `listarOrdensAsync`.
export type { OrdemServico, StatusOrdem } from './types';
export { STATUS_ORDEM } from './types';
export { isValidOrdemServico, listarOrdens, listarOrdensAsync } from './ordens';
export { ACESSORIOS_OS } from './lists';

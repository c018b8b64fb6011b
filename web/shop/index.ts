// Used devices, customers and customer orders: the customer register, the
// people of used-device deals, used devices and their sales.
//
// Relies on web/data (the `customers`, `pessoas`, `usados` and
// `usados_vendas` repositories).
//
// Easy to get wrong: every read here is synchronous and answers only what
// is loaded; right after a page load a record may be missing until its
// collection's `kestrova:sqlite-ready`.
export type { Cliente, Pessoa, Usado, VendaUsado, StatusUsado } from './types';
export { STATUS_USADO } from './types';
export {
  isValidCliente,
  listarClientes,
  listarClientesAsync,
  criarCliente,
  atualizarCliente,
  deletarCliente,
  isValidEmail,
  isValidPhone,
  isValidCpf,
  isValidCep,
  formatPhone,
  formatCpf,
  formatCep,
  findClienteByPhone,
  CLIENTE_EVENTS,
  CLIENTE_TEXTS,
} from './clientes';
export type { ClienteInput, ClientePatch } from './clientes';
export { isValidPessoa, listarPessoas } from './pessoas';
export { isValidUsado, isValidVendaUsado, listarUsados, getUsado, listarVendasUsados, getVendaUsado } from './usados';

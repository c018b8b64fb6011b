// Used devices, customers and customer orders: the customer register, the
// people of used-device deals, used devices and their sales.
//
// Where it sits: a business domain, beside web/sales and web/service-orders
// (none imports another). It builds its own postings (`lancamentos.ts`:
// used-device purchases and sales, customer-order steps) through the ledger
// interface of web/ledger; the reconciliation, printing and backup sit above
// it and read it, never the other way round.
//
// Relies on web/ledger, web/data (the `customers`, `pessoas`, `usados`,
// `usados_vendas`, `usados_arquivos` and `encomendas` repositories, the file
// bridge), web/platform (the save dialog), web/events and web/diagnostics.
//
// Easy to get wrong: every read here is synchronous and answers only what
// is loaded; right after a page load a record may be missing until its
// collection's `kestrova:sqlite-ready`.
export type { Cliente, ClienteResult, Pessoa, Usado, VendaUsado, Encomenda, StatusEncomenda } from './types';
export { STATUS_USADO } from './types';
export {
  criarLancamentoCompraUsado,
  criarLancamentoVendaUsado,
  criarLancamentoSinalEncomenda,
  criarLancamentoCompraEncomenda,
  criarLancamentoEntregaEncomenda,
} from './lancamentos';
export {
  isValidCliente,
  listarClientes,
  listarClientesAsync,
  lerCliente,
  lerClientes,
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
} from './clientes';
export type { ClienteInput } from './clientes';
export { isValidPessoa, listarPessoas, criarPessoa } from './pessoas';
export {
  isValidUsado,
  isValidVendaUsado,
  listarUsados,
  listarUsadosEmEstoque,
  getUsado,
  listarVendasUsados,
  getVendaUsado,
  criarUsado,
  atualizarUsado,
  venderUsado,
  venderAvulso,
  deletarUsado,
  deletarVendaUsado,
  USADO_EVENTS,
} from './usados';
export type { DadosVendaUsado } from './usados';
export {
  listarEncomendas,
  listarEncomendasAsync,
  criarEncomenda,
  atualizarEncomenda,
  deletarEncomenda,
  isEncomendaAtrasada,
  ENCOMENDA_STATUS_LABELS,
  ENCOMENDA_EVENTS,
  ENCOMENDA_TEXTS,
} from './encomendas';
export {
  bucketLabel,
  sanitizeUsadoFileId,
  usadosFolderPath,
  writeUsadoFile,
  readUsadoFile,
  readUsadoFileBytes,
  usadoFilesReadFolder,
  clearUsadoFiles,
  beginUsadoFilesReplacement,
  recoverUsadoFiles,
  anexarFotoUsado,
  anexarDocumentoUsado,
  listarArquivosUsados,
  listarArquivosUsadosAsync,
  arquivosDoUsado,
  lerArquivoUsado,
  guessFileExtension,
  ensureFileExtension,
  sanitizePreviewFileName,
  abrirArquivoUsado,
  salvarArquivoUsadoComo,
  blobBytes,
} from './usados-arquivos';
export type { UsadoArquivo } from './usados-arquivos';

// The events after which the ledger pages (movements and cash flow) read
// their window again: a movement written, a document that posts or reverses
// created, changed or deleted, the store opened or changed.
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../../data';

export const LEDGER_EVENTS = [
  'kestrova-movimentacao-criada',
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova-venda-usado-criada',
  'kestrova-ordem-criada',
  'kestrova-ordem-deletada',
  'kestrova-ordem-atualizada',
  REPO_EVENTS.sqliteReady,
  STORE_CHANGED_EVENT,
] as const;

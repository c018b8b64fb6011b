// What the attention centre shows of the service orders still open and the
// receivables still to receive (overdue and pending), counted by the host
// over the record index and kept here: the centre builds its list
// synchronously after every save, so it takes the last counts read and asks
// for fresh ones, which announce themselves with EM_ABERTO_EVENT when they
// changed.
//
// Easy to get wrong:
// - a read only announces changed counts, or the centre's rebuild would ask
//   again and again; reads are one at a time, a request during one read
//   once more after it;
// - "overdue" depends on the day: every call reads again for its own day, so
//   the first call of a new day shows the last counts until the fresh ones;
// - while the index of an existing store is still being built nothing is
//   taken: the centre keeps the last counts it had.
import { getActiveStoreId, readWindow } from '../data';
import { contarOrdensAbertas } from '../service-orders/janelas';
import { contarCobrancasEmAberto } from './cobrancas';

export const EM_ABERTO_EVENT = 'kestrova:em-aberto';

interface EmAberto {
  ordensAbertas: number;
  cobrancasVencidas: number;
  cobrancasPendentes: number;
}

const NADA: EmAberto = { ordensAbertas: 0, cobrancasVencidas: 0, cobrancasPendentes: 0 };

/** The counts for `agora`'s day from the host; null while the index is still being built. */
export async function contarEmAberto(agora: Date): Promise<EmAberto | null> {
  const [ordens, indiceOrdens, cobrancas] = await Promise.all([
    contarOrdensAbertas(),
    readWindow('orders', { limit: 0 }),
    contarCobrancasEmAberto(agora),
  ]);
  if (!indiceOrdens.complete || cobrancas === null) return null;
  return { ordensAbertas: ordens, cobrancasVencidas: cobrancas.vencidas, cobrancasPendentes: cobrancas.pendentes };
}

let conhecido: { chave: string; valor: EmAberto } | null = null;
let lendo = false;
let outraVez: Date | null = null;

function atualizar(chave: string, agora: Date): void {
  if (lendo) {
    outraVez = agora;
    return;
  }
  lendo = true;
  void contarEmAberto(agora)
    .then((valor) => {
      if (valor === null) return;
      const antes = conhecido?.chave === chave ? conhecido.valor : null;
      conhecido = { chave, valor };
      const mudou =
        !antes ||
        antes.ordensAbertas !== valor.ordensAbertas ||
        antes.cobrancasVencidas !== valor.cobrancasVencidas ||
        antes.cobrancasPendentes !== valor.cobrancasPendentes;
      if (mudou && typeof window !== 'undefined') window.dispatchEvent(new Event(EM_ABERTO_EVENT));
    })
    .catch(() => undefined)
    .finally(() => {
      lendo = false;
      const de = outraVez;
      if (!de) return;
      outraVez = null;
      atualizar(getActiveStoreId() || 'default', de);
    });
}

/** The last counts read for the active store (zeros before one is), asking the host for fresh ones for `agora`'s day. */
export function emAbertoConhecido(agora: Date = new Date()): EmAberto {
  const chave = getActiveStoreId() || 'default';
  atualizar(chave, agora);
  return conhecido && conhecido.chave === chave ? conhecido.valor : NADA;
}

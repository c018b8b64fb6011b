// The day's balance the attention centre warns about when it is negative,
// read from the host's window of that day (never the whole ledger) and kept
// here: the centre builds its list synchronously after every save, so it
// takes the last figure read and asks for a fresh one, which announces
// itself with SALDO_DO_DIA_EVENT when it changed.
//
// Easy to get wrong: a read only announces a changed figure, or the centre's
// rebuild would ask again and again; reads are one at a time, a request
// during one read once more after it.
import { isValidMovimentacao } from '../ledger/movimentacoes';
import { movimentosDoPeriodo, type Lido } from './janelas';
import { calcularResumoFinanceiro, toLocalDateKey } from './resumo';

export const SALDO_DO_DIA_EVENT = 'kestrova:saldo-do-dia';

// Days are local days: the host is asked with a margin and the day's key decides.
const MARGEM_MS = 2 * 86_400_000;

/** The balance of the local day of `dia`: the day summary's `saldoDiario` over that day's movements. */
export async function saldoDoDiaDoHost(dia: Date): Promise<Lido<number>> {
  const chave = toLocalDateKey(dia);
  const t = dia.getTime();
  const perto = await movimentosDoPeriodo({ de: t - MARGEM_MS, ate: t + MARGEM_MS });
  const doDia = perto.dados.filter((m) => isValidMovimentacao(m) && toLocalDateKey(m.data) === chave);
  return { dados: calcularResumoFinanceiro(doDia).saldoDiario, completo: perto.completo };
}

let conhecido: { chave: string; saldo: number } | null = null;
let lendo = false;
let outraVez: Date | null = null;

function atualizar(dia: Date): void {
  if (lendo) {
    outraVez = dia;
    return;
  }
  lendo = true;
  const chave = toLocalDateKey(dia);
  void saldoDoDiaDoHost(dia)
    .then((lido) => {
      if (!lido.completo) return;
      const mudou = conhecido?.chave !== chave || conhecido.saldo !== lido.dados;
      conhecido = { chave, saldo: lido.dados };
      if (mudou && typeof window !== 'undefined') window.dispatchEvent(new Event(SALDO_DO_DIA_EVENT));
    })
    .catch(() => undefined)
    .finally(() => {
      lendo = false;
      const proximo = outraVez;
      outraVez = null;
      if (proximo) atualizar(proximo);
    });
}

/** The last balance read for the local day of `dia` (null before one is), asking the host for a fresh one. */
export function saldoDoDiaConhecido(dia: Date): number | null {
  if (Number.isNaN(dia.getTime())) return null;
  atualizar(dia);
  const chave = toLocalDateKey(dia);
  return conhecido && conhecido.chave === chave ? conhecido.saldo : null;
}

// The "🔄 Atualizar" check of the cash pages: reconcile, audit, reload and
// tell the audit's remaining divergences. A click while a check runs is ignored.
import { useCallback } from 'react';
import { conferirFinanceiro, type RelatorioIntegridadeFinanceira } from '../../finance/reconciliacao';
import { showToast } from '../../ui/toast';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

function somaDivergencias(r: RelatorioIntegridadeFinanceira): number {
  return (
    r.missingVendaMirrors +
    r.missingOrdemMirrors +
    r.missingUsadoMirrors +
    r.duplicateAutomaticMovements +
    r.orphanVendaMovements +
    r.orphanOrdemMovements +
    r.orphanUsadoMovements +
    r.staleTaxaMovements +
    r.valueMismatchMovements
  );
}

interface TextosConferencia {
  ok: string;
  restantes: (n: number) => string;
  erro: string;
}

export function useConferencia(reason: string, textos: TextosConferencia, recarregar: () => void): { conferindo: boolean; conferir: () => void } {
  const { busy: conferindo, run } = useSubmitOnce();
  const conferir = useCallback(() => {
    void run(async () => {
      try {
        const { report } = await conferirFinanceiro(reason);
        recarregar();
        const n = somaDivergencias(report);
        if (n === 0) showToast(textos.ok, 'success', 5000);
        else showToast(textos.restantes(n), 'warning', 8000);
      } catch {
        recarregar();
        showToast(textos.erro, 'error', 7000);
      }
    });
  }, [run, reason, textos, recarregar]);
  return { conferindo, conferir };
}

// The "🔄 Atualizar" check of the cash pages: reconcile, audit, reload and
// tell the audit's remaining divergences. A click while a check runs is ignored.
import { useCallback, useRef, useState } from 'react';
import { conferirFinanceiro, type RelatorioIntegridadeFinanceira } from '../../finance/reconciliacao';
import { showToast } from '../../ui/toast';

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
  const [conferindo, setConferindo] = useState(false);
  const emCurso = useRef(false);
  const conferir = useCallback(() => {
    if (emCurso.current) return;
    emCurso.current = true;
    setConferindo(true);
    void (async () => {
      try {
        const { report } = await conferirFinanceiro(reason);
        recarregar();
        const n = somaDivergencias(report);
        if (n === 0) showToast(textos.ok, 'success', 5000);
        else showToast(textos.restantes(n), 'warning', 8000);
      } catch {
        recarregar();
        showToast(textos.erro, 'error', 7000);
      } finally {
        emCurso.current = false;
        setConferindo(false);
      }
    })();
  }, [reason, textos, recarregar]);
  return { conferindo, conferir };
}

// The period chips of the movements and cash-flow pages, as `ChoiceChips` takes them.
import { PERIODOS_FLUXO, type PeriodoFluxo } from '../../finance/fluxo';

export const CHIPS_PERIODO: ReadonlyArray<readonly [PeriodoFluxo, string]> = PERIODOS_FLUXO.map((p) => [p.value, p.chip] as const);

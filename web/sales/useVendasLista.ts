// The background load of the sales after sign-in: the view kept for the run
// (`vendasPorNumero`) warmed once the start's load is in, for the readers
// that still count over it. The point of sale's list reads the host's index
// instead (janela-vendas.ts).
import { runWhenIdle, vendasRepo, whenCoreLoaded } from '../data';
import { markPerfOnce } from '../diagnostics/perf';
import { vendasPorNumero } from './vistas';

/** Resolves once the sales are loaded and the list is in order (never rejects). */
async function carregarListaVendas(): Promise<void> {
  try {
    await vendasRepo.preloadLocal();
  } catch {
    // a failed load answers the records at hand, as the list services do
  }
  vendasPorNumero.warm();
}

/** Marked once the background warm-up has the list ready (read by the benchmarks). */
export const VENDAS_AQUECIDAS_MARK = 'vendas_aquecidas';

// After the start's load, on idle time: WebKitGTK has no idle callbacks, so
// the fallback delay is what runs, long enough for the landing page to draw.
const AQUECER_IDLE_MS = 2000;
const AQUECER_FALLBACK_MS = 800;

/**
 * Loads the sales and puts their list in order in the background once the
 * start's load of the core collections is in and the window is idle, so that
 * the point of sale's first opening finds them ready. For the signed-in area
 * (the login must not wait for it); a store without sales costs nothing.
 */
export async function aquecerVendasEmSegundoPlano(): Promise<void> {
  await whenCoreLoaded();
  await new Promise<void>((resolve) => runWhenIdle(resolve, AQUECER_IDLE_MS, AQUECER_FALLBACK_MS));
  await carregarListaVendas();
  markPerfOnce(VENDAS_AQUECIDAS_MARK);
}

// The short start-up animation after a successful login: a bar that holds
// below 100 % until the end, and a terminal-like list of steps.

export const LOGIN_BOOT_STEPS = [
  'kestrova-auth --validar-credenciais',
  'sqlite-local-store --abrir-cofre',
  'pdv-session --preparar-painel',
  'desktop-shell --liberar-sistema',
] as const;
export const LOGIN_BOOT_TOTAL_MS = 3000;
export const LOGIN_BOOT_TICK_MS = 80;
const LOGIN_BOOT_STEP_MS = 550;
const LOGIN_BOOT_HOLD_PERCENT = 96;
export const LOGIN_BOOT_SETTLE_MS = 350;

export type StepMarker = 'ok' | '...' | '--';

export interface LoginBootView {
  percent: number;
  running: number;
}

/** The bar and the running step `elapsed` ms into the animation; the end shows 100 % and the last step. */
export function loginBootView(elapsed: number): LoginBootView {
  if (elapsed >= LOGIN_BOOT_TOTAL_MS) return { percent: 100, running: LOGIN_BOOT_STEPS.length - 1 };
  return {
    percent: Math.min(LOGIN_BOOT_HOLD_PERCENT, Math.round((elapsed / LOGIN_BOOT_TOTAL_MS) * LOGIN_BOOT_HOLD_PERCENT)),
    running: Math.floor(elapsed / LOGIN_BOOT_STEP_MS) % LOGIN_BOOT_STEPS.length,
  };
}

export function stepMarker(index: number, view: LoginBootView): StepMarker {
  if (view.percent >= 100 || view.percent >= Math.round((index + 1) * 25)) return 'ok';
  if (index === view.running) return '...';
  return '--';
}

// Entry module of the web application, evaluated by the start document.
//
// For now it shows the start page: product, version (read from the embedded
// version record, as the update page will) and a warning when the window is
// not a secure context. Around it runs the part of the boot that the data
// store needs: the identifier copies and the local users are brought into
// line before the first render, and the core collections load when the page
// is first idle after its first frame. The full boot (theme, diagnostics,
// kiosk, close guard, providers and router) replaces this later.
//
// Easy to get wrong:
// - the awaited steps must end before the core preload starts: the preload's
//   legacy move and every collection load are scoped by the store identifier
//   that `hydrateDesktopIds` settles;
// - one failing step must not stop the next, nor the render;
// - leave the splash (outside #root) until the page shows text, and refuse
//   to look healthy without crypto.subtle, which only a secure origin offers:
//   without it the data store could not encrypt what it keeps.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { hydrateLocalUsersFromDesktopKv } from './access';
import { ensureDeviceId, hydrateDesktopIds, preloadCoreRepositories, runWhenIdle } from './data';
import { logger } from './diagnostics/logger';

const PRODUCT_NAME = 'Kestrova PDV';
const ROOT_MISSING_MESSAGE = '[Kestrova] Elemento #root não encontrado no HTML.';
const INSECURE_CONTEXT_MESSAGE =
  'Esta janela não é um contexto seguro: a criptografia do navegador está indisponível e os dados não podem ser protegidos.';

const BOOT_STEP_FAILED = (step: string) => `[Boot] ${step} falhou; a inicialização continua:`;

const SPLASH_POLL_MS = 25;
const SPLASH_MAX_POLLS = 40;

function hasSecureCrypto(): boolean {
  return window.isSecureContext && typeof globalThis.crypto?.subtle?.digest === 'function';
}

function StartPage() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    fetch(`/version.json?ts=${Date.now()}`, { cache: 'no-store' })
      .then((r) => (r.ok ? (r.json() as Promise<{ version?: string }>) : null))
      .then((v) => {
        if (alive && v?.version) setVersion(v.version);
      })
      .catch(() => {});
    return () => {
      alive = false;
    };
  }, []);
  const secure = hasSecureCrypto();
  if (!secure) console.error(`[Kestrova] ${INSECURE_CONTEXT_MESSAGE}`);
  return (
    <main style={{ padding: 32, fontFamily: 'Sora, system-ui, sans-serif' }}>
      <h1 style={{ margin: 0, fontWeight: 700 }}>{PRODUCT_NAME}</h1>
      {version && <p>Versão {version}</p>}
      {!secure && <p role="alert">{INSECURE_CONTEXT_MESSAGE}</p>}
    </main>
  );
}

// The splash leaves once the root shows text, or after about a second.
function removeSplashWhenPainted(root: HTMLElement): void {
  const splash = document.getElementById('preload-splash');
  if (!splash) return;
  let polls = 0;
  const poll = () => {
    polls += 1;
    if ((root.childElementCount > 0 && (root.textContent ?? '').trim() !== '') || polls >= SPLASH_MAX_POLLS) {
      requestAnimationFrame(() => requestAnimationFrame(() => splash.remove()));
      return;
    }
    setTimeout(poll, SPLASH_POLL_MS);
  };
  poll();
}

// In this order: the device identifier first (the id alignment mirrors it),
// then the store identifier, then the users.
const AWAITED_BOOT_STEPS: ReadonlyArray<readonly [string, () => Promise<unknown>]> = [
  ['ensureDeviceId', ensureDeviceId],
  ['hydrateDesktopIds', hydrateDesktopIds],
  ['hydrateLocalUsersFromDesktopKv', hydrateLocalUsersFromDesktopKv],
];

async function runAwaitedBootSteps(): Promise<void> {
  for (const [name, step] of AWAITED_BOOT_STEPS) {
    try {
      await step();
    } catch (err) {
      logger.warn(BOOT_STEP_FAILED(name), err);
    }
  }
}

// Reading collections must not compete with the first paint: wait for the
// first frame, then for the page's first idle moment.
function preloadWhenIdleAfterFirstFrame(): void {
  requestAnimationFrame(() =>
    requestAnimationFrame(() =>
      runWhenIdle(() => {
        preloadCoreRepositories().catch((err: unknown) => logger.warn(BOOT_STEP_FAILED('preloadCoreRepositories'), err));
      }),
    ),
  );
}

async function boot(): Promise<void> {
  const root = document.getElementById('root');
  if (!root) {
    console.error(ROOT_MISSING_MESSAGE);
    return;
  }
  await runAwaitedBootSteps();
  createRoot(root).render(<StartPage />);
  removeSplashWhenPainted(root);
  preloadWhenIdleAfterFirstFrame();
}

void boot();

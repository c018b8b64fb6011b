// Entry module of the web application, evaluated by the start document.
//
// For now it shows the start page: product, version (read from the embedded
// version record, as the update page will) and a warning when the window is
// not a secure context; the boot sequence with its providers and router
// takes its place. Two things it must keep doing: leave the splash (outside
// #root) until the page shows text, and refuse to look healthy without
// crypto.subtle, which only a secure origin offers: without it the data
// store could not encrypt what it keeps.
import { useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';

const PRODUCT_NAME = 'Kestrova PDV';
const ROOT_MISSING_MESSAGE = '[Kestrova] Elemento #root não encontrado no HTML.';
const INSECURE_CONTEXT_MESSAGE =
  'Esta janela não é um contexto seguro: a criptografia do navegador está indisponível e os dados não podem ser protegidos.';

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

const root = document.getElementById('root');
if (!root) {
  console.error(ROOT_MISSING_MESSAGE);
} else {
  createRoot(root).render(<StartPage />);
  removeSplashWhenPainted(root);
}

// The page area's wrapper: a page module that fails to load (an old cached
// chunk, a broken file) replaces the page area with a panel that offers a
// reload, instead of leaving it blank. It listens to window errors and
// unhandled rejections, whose messages differ by engine; the panel stays
// until the path changes or the page reloads.
import { Suspense, useEffect, useState, type ReactNode } from 'react';
import { useLocation } from 'react-router';
import { errorText } from '../platform';

export const PAGE_LOAD_FAILURE_TEXTS = {
  title: 'Falha ao carregar a página',
  explanation:
    'O navegador não conseguiu carregar um módulo (chunk) da aplicação. Isso costuma acontecer por cache antigo (PWA/Service Worker) ou rede instável.',
  reload: 'Recarregar',
  clearAndReload: 'Limpar cache e recarregar',
} as const;

// The first four are other engines' texts; WebKit says "Importing a module
// script failed." for a failed chunk and "Load failed" for a failed fetch.
const CHUNK_FAILURE_PATTERNS = [
  'chunkloaderror',
  'loading chunk',
  'dynamically imported module',
  'failed to fetch',
  'importing a module script failed',
  'load failed',
];

function isChunkLoadFailure(message: string): boolean {
  const m = String(message ?? '').toLowerCase();
  return CHUNK_FAILURE_PATTERNS.some((p) => m.includes(p));
}

export interface PageReloader {
  reload(): void;
  clearCaches(): Promise<void>;
}

const browserReloader: PageReloader = {
  reload: () => window.location.reload(),
  clearCaches: async () => {
    const storage = (globalThis as { caches?: CacheStorage }).caches;
    if (!storage) return;
    const names = await storage.keys();
    await Promise.all(names.map((name) => storage.delete(name)));
  },
};

function PageLoadFailurePanel({ message, reloader = browserReloader }: { message: string; reloader?: PageReloader }) {
  const clearAndReload = async () => {
    try {
      await reloader.clearCaches();
    } catch {
      // reload anyway
    }
    reloader.reload();
  };
  return (
    <div className="page-load-failure" role="alert">
      <strong className="page-load-failure__title">{PAGE_LOAD_FAILURE_TEXTS.title}</strong>
      <p className="page-load-failure__text">{PAGE_LOAD_FAILURE_TEXTS.explanation}</p>
      <code className="page-load-failure__message">{message}</code>
      <div className="page-load-failure__actions">
        <button type="button" className="btn btn-primary" onClick={() => reloader.reload()}>
          {PAGE_LOAD_FAILURE_TEXTS.reload}
        </button>
        <button type="button" className="btn btn-secondary" onClick={() => void clearAndReload()}>
          {PAGE_LOAD_FAILURE_TEXTS.clearAndReload}
        </button>
      </div>
    </div>
  );
}

export function PageModuleErrorBoundary({ children, reloader }: { children?: ReactNode; reloader?: PageReloader }) {
  const { pathname } = useLocation();
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    const onError = (e: ErrorEvent) => {
      const message = e.message || (e.error ? errorText(e.error) : '');
      if (isChunkLoadFailure(message)) setFailure(message);
    };
    const onRejection = (e: PromiseRejectionEvent) => {
      const message = errorText(e.reason);
      if (isChunkLoadFailure(message)) setFailure(message);
    };
    window.addEventListener('error', onError);
    window.addEventListener('unhandledrejection', onRejection);
    return () => {
      window.removeEventListener('error', onError);
      window.removeEventListener('unhandledrejection', onRejection);
    };
  }, []);

  useEffect(() => {
    setFailure(null);
  }, [pathname]);

  if (failure !== null) return <PageLoadFailurePanel message={failure} reloader={reloader} />;
  return <Suspense fallback={null}>{children}</Suspense>;
}

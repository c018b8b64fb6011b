// The signed-in area's error page: a page that throws while rendering shows
// this card instead of a blank window.
import { Link, useNavigate, useRouteError } from 'react-router';

const ROUTE_ERROR_TEXTS = {
  badge: 'Erro',
  title: 'Ops… algo deu errado',
  statusTitle: (status: number) => `Erro ${status}`,
  fallbackMessage: 'Ocorreu um erro inesperado.',
  back: 'Voltar',
  reload: 'Recarregar',
  toPanel: 'Ir para o Painel',
} as const;

function field(error: unknown, name: string): unknown {
  return error && typeof error === 'object' ? (error as Record<string, unknown>)[name] : undefined;
}

export function describeRouteError(error: unknown): { title: string; message: string } {
  const status = field(error, 'status');
  const title = typeof status === 'number' ? ROUTE_ERROR_TEXTS.statusTitle(status) : ROUTE_ERROR_TEXTS.title;
  const statusText = field(error, 'statusText');
  const message = field(error, 'message');
  const text =
    (typeof statusText === 'string' && statusText) ||
    (typeof message === 'string' && message) ||
    (typeof error === 'string' && error) ||
    ROUTE_ERROR_TEXTS.fallbackMessage;
  return { title, message: text };
}

function ArrowLeftIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M19 12H5M12 19l-7-7 7-7" />
    </svg>
  );
}

function ReloadIcon() {
  return (
    <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M21 12a9 9 0 1 1-3-6.7L21 8M21 3v5h-5" />
    </svg>
  );
}

export function RouteErrorPage() {
  const error = useRouteError();
  const navigate = useNavigate();
  const { title, message } = describeRouteError(error);
  return (
    <div className="route-error" role="alert">
      <div className="route-error__card">
        <div className="route-error__header">
          <span className="route-error__badge">{ROUTE_ERROR_TEXTS.badge}</span>
          <h1 className="route-error__title">{title}</h1>
        </div>
        <p className="route-error__message">{message}</p>
        <div className="route-error__actions">
          <button type="button" className="route-error__btn" onClick={() => navigate(-1)}>
            <ArrowLeftIcon />
            {ROUTE_ERROR_TEXTS.back}
          </button>
          <button type="button" className="route-error__btn route-error__btn--primary" onClick={() => window.location.reload()}>
            <ReloadIcon />
            {ROUTE_ERROR_TEXTS.reload}
          </button>
          <Link to="/painel" className="route-error__link">
            {ROUTE_ERROR_TEXTS.toPanel}
          </Link>
        </div>
      </div>
    </div>
  );
}

// Addresses of online features this offline desktop does not have: they
// explain why, instead of opening another store's data.
import { Link, useLocation } from 'react-router';

const DISABLED_FEATURE_TEXTS = {
  title: 'Recurso desativado',
  description: 'Este recurso foi ocultado no modo 100% local (offline), para evitar qualquer dependência de internet, sincronização ou Supabase.',
  backToPanel: 'Voltar ao Painel',
  toSettings: 'Ir para Configurações',
  tip: 'Dica: se você quiser reativar isso no futuro, podemos criar um modo “Online opcional” com toggle e permissões.',
} as const;

export function DisabledFeaturePage({
  title = DISABLED_FEATURE_TEXTS.title,
  description = DISABLED_FEATURE_TEXTS.description,
}: {
  title?: string;
  description?: string;
}) {
  const { search } = useLocation();
  return (
    <div className="page-container disabled-feature-page" style={{ padding: '1.25rem' }}>
      <h1 style={{ fontSize: '1.5rem', fontWeight: 800, margin: '0 0 0.5rem' }}>{title}</h1>
      <p style={{ opacity: 0.85, maxWidth: 720, lineHeight: 1.5 }}>{description}</p>
      <div className="disabled-feature-page__actions">
        <Link to={{ pathname: '/painel', search }} className="btn btn-primary">
          {DISABLED_FEATURE_TEXTS.backToPanel}
        </Link>
        <Link to={{ pathname: '/configuracoes', search }} className="btn btn-secondary">
          {DISABLED_FEATURE_TEXTS.toSettings}
        </Link>
      </div>
      <p style={{ opacity: 0.65, fontSize: '0.9rem' }}>{DISABLED_FEATURE_TEXTS.tip}</p>
    </div>
  );
}

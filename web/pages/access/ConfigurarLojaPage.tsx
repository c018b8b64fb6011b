// Where the guard sends a visitor when no store identifier exists, and what
// the login page's "Configurar sistema local" opens: the installation has
// one internal store, made at first use.
import { useState } from 'react';
import { useNavigate } from 'react-router';
import { getValidStoreId } from '../../access';

const CONFIGURAR_LOJA_TEXTS = {
  title: 'Loja única configurada',
  introBefore: 'Esta instalação do PDV utiliza uma ',
  introBold: 'loja única interna',
  introAfter: '. O identificador é gerado automaticamente no primeiro uso e não depende mais de URL ou parâmetros.',
  idTitle: 'Identificador interno da loja',
  idMissing: 'Será gerado automaticamente na primeira utilização.',
  noLinksBefore: 'Não é mais necessário configurar links com ',
  noLinksQuery: '?store=',
  noLinksMiddle: ' ou rotas ',
  noLinksRoute: '/s/:storeId',
  toPanel: 'Ir para o Painel',
} as const;

export function ConfigurarLojaPage() {
  const navigate = useNavigate();
  const [storeId] = useState(() => {
    try {
      return getValidStoreId();
    } catch {
      return null;
    }
  });
  const t = CONFIGURAR_LOJA_TEXTS;
  return (
    <div className="first-run-page">
      <div className="first-run-card">
        <h1 className="first-run-card__title">{t.title}</h1>
        <p>
          {t.introBefore}
          <strong>{t.introBold}</strong>
          {t.introAfter}
        </p>
        <div className="first-run-box">
          <strong className="first-run-box__title">{t.idTitle}</strong>
          {storeId ? <code className="first-run-code">{storeId}</code> : <p>{t.idMissing}</p>}
          <p>
            {t.noLinksBefore}
            <strong>{t.noLinksQuery}</strong>
            {t.noLinksMiddle}
            <strong>{t.noLinksRoute}</strong>.
          </p>
        </div>
        <button type="button" className="btn btn-primary" onClick={() => navigate('/painel', { replace: true })}>
          {t.toPanel}
        </button>
      </div>
    </div>
  );
}

// What a path without a page shows, inside the signed-in area.
import { Link } from 'react-router';

const NOT_FOUND_TEXTS = {
  code: '404',
  title: 'Página não encontrada',
  text: 'A página que você está procurando não existe ou foi removida.',
  back: 'Voltar ao Painel',
} as const;

export function NotFoundPage() {
  return (
    <div className="not-found-page">
      <div className="not-found-content">
        <h1>{NOT_FOUND_TEXTS.code}</h1>
        <h2>{NOT_FOUND_TEXTS.title}</h2>
        <p>{NOT_FOUND_TEXTS.text}</p>
        <Link to="/painel" className="btn btn-primary">
          {NOT_FOUND_TEXTS.back}
        </Link>
      </div>
    </div>
  );
}

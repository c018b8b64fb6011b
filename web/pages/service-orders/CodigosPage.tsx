// The dial-code reference of the repair bench: brand cards that open to
// their codes, each copied with one click.
//
// Easy to get wrong: WebKitGTK refuses a clipboard write made after an
// await, so the write is the first thing the click does; one dial string can
// appear twice in a brand, so list keys are positions, never the string.
import { useDeferredValue, useMemo, useState, type KeyboardEvent } from 'react';
import { CATALOGO_CODIGOS, categoriaCodigo, filtrarMarcas, indexarCatalogo, totaisCatalogo, type MarcaCodigos } from '../../service-orders/codigos';
import { showToast } from '../../ui/toast';

const CODIGOS_PAGE_TEXTS = {
  copiado: (codigo: string) => `📋 Código ${codigo} copiado.`,
  naoCopiou: '⚠️ Não foi possível copiar agora.',
  encontradas: (n: number) => `${n} marca(s) encontrada(s)`,
  nenhum: (texto: string) => `Nenhum resultado encontrado para "${texto}".`,
  visiveis: (n: number) => `${n} código(s) visíveis nesta marca. Toque novamente no card para recolher.`,
} as const;

function copiarCodigo(codigo: string): void {
  let pending: Promise<void>;
  try {
    pending = navigator.clipboard.writeText(codigo);
  } catch (err) {
    pending = Promise.reject(err);
  }
  pending.then(
    () => showToast(CODIGOS_PAGE_TEXTS.copiado(codigo), 'success'),
    () => showToast(CODIGOS_PAGE_TEXTS.naoCopiou, 'warning'),
  );
}

const LEGENDA = ['info', 'teste', 'config', 'reset'] as const;

export function CodigosPage() {
  const indice = useMemo(() => indexarCatalogo(CATALOGO_CODIGOS), []);
  const totais = useMemo(() => totaisCatalogo(CATALOGO_CODIGOS), []);
  const [busca, setBusca] = useState('');
  const adiada = useDeferredValue(busca);
  const marcas = useMemo(() => filtrarMarcas(indice, adiada), [indice, adiada]);
  const [aberta, setAberta] = useState<string | null>(null);
  const emFoco = aberta ? (CATALOGO_CODIGOS.find((m) => m.id === aberta) ?? null) : null;
  const typed = busca.trim();

  const alternar = (id: string) => setAberta((atual) => (atual === id ? null : id));
  const onCardKey = (e: KeyboardEvent, m: MarcaCodigos) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      alternar(m.id);
    }
  };

  return (
    <div className="codigos-page page-container">
      <header className="codigos-hero">
        <div>
          <h1>Códigos Secretos de Celulares</h1>
          <p>Consulta rápida por marca, testes úteis e atalhos de diagnóstico.</p>
        </div>
        <span className="codigos-badge">Ferramenta técnica • consulta rápida</span>
      </header>

      <div className="codigos-stats">
        <div className="codigos-stat">
          <span>Marcas</span>
          <strong>{totais.marcas}</strong>
          <small>principais no catálogo</small>
        </div>
        <div className="codigos-stat">
          <span>Códigos úteis</span>
          <strong>{totais.codigos}</strong>
          <small>atalhos cadastrados</small>
        </div>
        <div className="codigos-stat">
          <span>Testes</span>
          <strong>{totais.testes}</strong>
          <small>menus e verificações</small>
        </div>
        <div className="codigos-stat is-warning">
          <span>Atenção</span>
          <strong>{totais.resets}</strong>
          <small>código(s) com reset</small>
        </div>
      </div>

      <div className="codigos-search">
        <input
          type="text"
          className="form-input"
          placeholder="Buscar por marca, código ou descrição..."
          value={busca}
          onChange={(e) => setBusca(e.target.value)}
        />
        <div className="codigos-search-meta">
          <span>{CODIGOS_PAGE_TEXTS.encontradas(marcas.length)}</span>
          {typed ? (
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => setBusca('')}>
              Limpar busca
            </button>
          ) : null}
        </div>
      </div>

      <div className="codigos-legenda">
        {LEGENDA.map((k) => {
          const cat = categoriaCodigo(k);
          return <span key={k} className={`codigo-chip categoria-${k}`}>{`${cat.icon} ${cat.label}`}</span>;
        })}
      </div>

      {emFoco ? (
        <div className="codigos-foco" style={{ borderColor: emFoco.cor }}>
          <span className="codigos-foco-icon">{emFoco.icon}</span>
          <div>
            <strong>{emFoco.nome}</strong>
            <p>{CODIGOS_PAGE_TEXTS.visiveis(emFoco.codigos.length)}</p>
          </div>
          <span className="codigos-badge">Marca em foco</span>
        </div>
      ) : null}

      {marcas.length === 0 ? (
        <div className="codigos-vazio">
          <p>{CODIGOS_PAGE_TEXTS.nenhum(typed)}</p>
          <button type="button" className="btn btn-secondary" onClick={() => setBusca('')}>
            Limpar busca
          </button>
        </div>
      ) : (
        <div className="codigos-grid">
          {marcas.map((m) => {
            const open = aberta === m.id;
            return (
              <div
                key={m.id}
                className={`codigo-marca${open ? ' is-open' : ''}`}
                role="button"
                tabIndex={0}
                aria-expanded={open}
                data-marca={m.id}
                style={{ borderTopColor: m.cor }}
                onClick={() => alternar(m.id)}
                onKeyDown={(e) => onCardKey(e, m)}
              >
                <div className="codigo-marca-head">
                  <span className="codigo-marca-icon">{m.icon}</span>
                  <div>
                    <h3>{m.nome}</h3>
                    <small>Toque para abrir os códigos e copiar rapidamente.</small>
                  </div>
                  <span className="codigos-badge">{`${m.codigos.length} códigos`}</span>
                </div>
                {open ? (
                  <ul className="codigo-lista">
                    {m.codigos.map((x, i) => {
                      const cat = categoriaCodigo(x.categoria);
                      return (
                        <li key={i} className="codigo-item" onClick={(e) => e.stopPropagation()}>
                          <span className={`codigo-chip categoria-${x.categoria}`}>{`${cat.icon} ${cat.label}`}</span>
                          <span className="codigo-descricao">{x.descricao}</span>
                          <code className="codigo-dial" role="button" tabIndex={0} onClick={() => copiarCodigo(x.codigo)}>
                            {x.codigo}
                          </code>
                          <button type="button" className="btn btn-secondary btn-sm" title="Copiar código" onClick={() => copiarCodigo(x.codigo)}>
                            📋 Copiar
                          </button>
                        </li>
                      );
                    })}
                  </ul>
                ) : (
                  <p className="codigo-marca-hint">Clique para expandir os códigos desta marca.</p>
                )}
              </div>
            );
          })}
        </div>
      )}

      <div className="codigos-aviso">
        <strong>⚠️ Aviso importante</strong>
        <p>Alguns códigos podem causar reset ou alterações no aparelho. Use com cuidado e faça backup antes de aplicar códigos de formatação.</p>
      </div>
    </div>
  );
}

export default CodigosPage;

// The orders page's summary cards and its filter bar (search, status chips
// with their counts, the shown-of-total line).
import { formatMoney, pluralCount } from '../../format';
import type { Encomenda } from '../../shop/types';
import { ENCOMENDAS_PAGE_TEXTS, FILTROS, type Filtro, type resumoEncomendas } from './encomendas-model';

const CARDS: Array<[keyof ReturnType<typeof resumoEncomendas>, string, string, string]> = [
  ['valor', 'Valor estimado', 'Soma das encomendas cadastradas.', 'resumo-card highlight'],
  ['total', 'Total', 'Fluxos ativos para acompanhamento.', 'resumo-card'],
  ['solicitadas', 'Solicitadas', 'Aguardando avanço do fornecedor.', 'resumo-card'],
  ['transito', 'Em trânsito', 'Itens ainda em deslocamento.', 'resumo-card'],
  ['recebidas', 'Recebidas', 'Prontas para entrega ou baixa.', 'resumo-card'],
  ['atrasadas', 'Atrasadas', 'Com previsão vencida e sem status final.', 'resumo-card warning'],
];

export function EncomendasResumo({ resumo }: { resumo: ReturnType<typeof resumoEncomendas> }) {
  return (
    <div className="resumo-encomendas">
      {CARDS.map(([key, label, helper, className]) => (
        <div key={key} className={className}>
          <span className="resumo-label">{label}</span>
          <strong>{key === 'valor' ? formatMoney(resumo.valor) : resumo[key]}</strong>
          <span className="resumo-helper">{helper}</span>
        </div>
      ))}
    </div>
  );
}

interface EncomendasFiltrosProps {
  busca: string;
  onBusca: (q: string) => void;
  filtro: Filtro;
  onFiltro: (f: Filtro) => void;
  encomendas: readonly Encomenda[];
  exibidas: number;
}

export function EncomendasFiltros({ busca, onBusca, filtro, onFiltro, encomendas, exibidas }: EncomendasFiltrosProps) {
  const contagem = (f: Filtro) => (f === 'todos' ? encomendas.length : encomendas.filter((e) => e.status === f).length);
  return (
    <div className="filtros-bar">
      <div className="filtros-topo">
        <div className="search-bar">
          <input className="search-input" placeholder={ENCOMENDAS_PAGE_TEXTS.buscar} value={busca} onChange={(ev) => onBusca(ev.target.value)} />
        </div>
        <span className="filtros-meta">{busca.trim() ? ENCOMENDAS_PAGE_TEXTS.buscaAtiva(busca.trim()) : ENCOMENDAS_PAGE_TEXTS.semBusca}</span>
      </div>
      <div className="filtros-status">
        {FILTROS.map(([f, label]) => (
          <button key={f} type="button" className={`filtro-btn${filtro === f ? ' active' : ''}`} onClick={() => onFiltro(f)}>
            {`${label} (${contagem(f)})`}
          </button>
        ))}
      </div>
      <div className="filtros-resumo">{ENCOMENDAS_PAGE_TEXTS.exibindo(exibidas, pluralCount(encomendas.length, 'encomenda', 'encomendas'))}</div>
    </div>
  );
}

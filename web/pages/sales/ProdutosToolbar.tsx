// The catalogue's toolbar: the search, the status filter and the view mode
// (paged cards or the virtualised fast view).
import type { FiltroStatusProduto } from '../../sales/catalogo';
import { PageToolbar } from '../../ui/PageToolbar';
import { SegmentedControl } from '../../ui/SegmentedControl';

const PRODUTOS_TOOLBAR_TEXTS = {
  buscar: 'Buscar produtos...',
  filtrar: 'Filtrar produtos',
  modo: 'Modo de visualização',
  rapidoTitulo: 'Modo rápido (virtualizado)',
} as const;

const T = PRODUTOS_TOOLBAR_TEXTS;

const STATUS: ReadonlyArray<{ value: FiltroStatusProduto; label: string }> = [
  { value: 'todos', label: 'Todos' },
  { value: 'ativos', label: 'Ativos' },
  { value: 'inativos', label: 'Inativos' },
];

const MODOS = [
  { value: 'normal', label: 'Normal' },
  { value: 'rapido', label: 'Rápido', title: T.rapidoTitulo },
];

interface ProdutosToolbarProps {
  query: string;
  onQuery: (q: string) => void;
  status: FiltroStatusProduto;
  onStatus: (s: FiltroStatusProduto) => void;
  rapido: boolean;
  onModo: (modo: string) => void;
}

export function ProdutosToolbar({ query, onQuery, status, onStatus, rapido, onModo }: ProdutosToolbarProps) {
  return (
    <PageToolbar
      sticky={false}
      left={
        <div className="search-bar produtos-search">
          <input type="text" className="search-input" placeholder={T.buscar} value={query} onChange={(e) => onQuery(e.target.value)} />
        </div>
      }
      right={
        <div className="produtos-toolbar-controls">
          <SegmentedControl
            ariaLabel={T.filtrar}
            size="sm"
            value={status}
            onChange={(v) => onStatus(v as FiltroStatusProduto)}
            options={[...STATUS]}
          />
          <SegmentedControl ariaLabel={T.modo} size="sm" value={rapido ? 'rapido' : 'normal'} onChange={onModo} options={MODOS} />
        </div>
      }
    />
  );
}

// The dashboard's pieces: a figure card that links to its page, the
// day-by-day line chart and the bars of income by sector, drawn as plain
// SVG from the geometry finance/painel.ts works out.
import type { ReactNode } from 'react';
import { Link } from 'react-router';
import { barras, pontosLinhas, CHART } from '../../finance/painel';
import { Icon3D } from '../../ui/Icon';

export function PainelCard({
  to,
  titulo,
  valor,
  nota,
  icone,
  cor,
  mudo,
}: {
  to: string;
  titulo: string;
  valor: ReactNode;
  nota: string;
  icone: string;
  cor: string;
  mudo?: boolean;
}) {
  return (
    <Link to={to} className={`stat-card painel-card${mudo ? ' painel-card--muted' : ''}`}>
      <Icon3D icon={icone} color={cor} size="sm" />
      <div className="stat-content">
        <div className="stat-title">{titulo}</div>
        <div className="stat-value">{valor}</div>
        <div className="stat-subtitle">{nota}</div>
      </div>
    </Link>
  );
}

// The horizontal guides both charts draw, at fractions of the inner height.
function GridLines({ fractions, inner }: { fractions: readonly number[]; inner: number }) {
  return (
    <>
      {fractions.map((f) => (
        <line
          key={f}
          className="painel-grid"
          x1={CHART.margin}
          x2={CHART.width - CHART.margin}
          y1={CHART.margin + f * inner}
          y2={CHART.margin + f * inner}
        />
      ))}
    </>
  );
}

export function LineChart({ linhas }: { linhas: { label: string; valores: number[] }[] }) {
  const pontos = pontosLinhas(linhas);
  const inner = CHART.height - 2 * CHART.margin;
  return (
    <svg
      className="painel-chart painel-chart--line"
      viewBox={`0 0 ${CHART.width} ${CHART.height}`}
      preserveAspectRatio="none"
      role="img"
      aria-label="Gráfico de linhas"
    >
      <GridLines fractions={[0.2, 0.4, 0.6, 0.8]} inner={inner} />
      {linhas.map((l, i) => (
        <polyline key={l.label} className={`painel-line painel-line--${i}`} fill="none" points={pontos[i]}>
          <title>{l.label}</title>
        </polyline>
      ))}
    </svg>
  );
}

export function BarChart({ setores }: { setores: Parameters<typeof barras>[0] }) {
  const inner = CHART.height - 2 * CHART.margin;
  return (
    <svg className="painel-chart painel-chart--bar" viewBox={`0 0 ${CHART.width} ${CHART.height}`} role="img" aria-label="Gráfico de barras">
      <GridLines fractions={[0.25, 0.5, 0.75]} inner={inner} />
      {barras(setores).map((b, i) => (
        <g key={b.label}>
          <rect className={`painel-bar painel-bar--${i}`} x={b.x} y={b.y} width={b.width} height={b.height} rx={8} />
          <text className="painel-bar-label" x={b.x + b.width / 2} y={178} textAnchor="middle">
            {b.label}
          </text>
        </g>
      ))}
    </svg>
  );
}

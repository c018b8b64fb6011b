// The ledger's movements of a period with the financial summary and type
// filters; deletion of hand-made rows; the reconcile-and-audit check.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { canDelete as podeExcluir, canView } from '../../access/permissions';
import { formatMoney, normalizeSearch, pluralCount } from '../../format';
import { janelaFluxo, naJanela, ordenarRecentes, PERIODOS_FLUXO, type PeriodoFluxo } from '../../finance/fluxo';
import { deletarMovimentacaoManual, listarMovimentacoesAsync } from '../../ledger/movimentacoes';
import { calcularResumoFinanceiro } from '../../finance/resumo';
import type { Movimentacao } from '../../ledger/types';
import { EmptyState } from '../../ui/EmptyState';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { SkeletonList } from '../../ui/SkeletonList';
import { StatCard } from '../../ui/StatCard';
import { usePagination } from '../../ui/usePagination';
import { FilterBar, FilterRow, resumoBusca } from '../../ui/FilterBar';
import { FLUXO_EVENTS } from './FluxoCaixaPage';
import { MovimentacaoCard } from './MovimentacaoCard';
import { useConferencia } from './useConferencia';
import { useLatestLoad } from '../../ui/useLatestLoad';

export const FINANCEIRO_TEXTS = {
  titulo: 'Financeiro',
  conferido: 'Financeiro conferido: sem divergências encontradas.',
  restantes: (n: number) => `Financeiro atualizado. Divergências restantes: ${n}. Abra Diagnóstico de Dados para detalhes.`,
  erroConferir: 'Erro ao atualizar movimentações financeiras.',
  confirmarExclusao: 'Tem certeza que deseja excluir esta movimentação?',
} as const;

const TIPOS: ReadonlyArray<[string, string]> = [
  ['todos', 'Todos'],
  ['servico', '🔧 Serviços'],
  ['venda', '🛍️ Vendas'],
  ['gasto', '📄 Gastos'],
  ['cobranca', '💵 Cobranças'],
  ['taxa_cartao', '💳 Taxas'],
];

const TIPO_RESUMO: Record<string, string> = {
  servico: 'Serviço',
  venda: 'Venda',
  gasto: 'Gasto',
  taxa_cartao: 'Taxa Cartão',
  entrada: 'Entrada',
  saida: 'Saída',
  compra_usado: 'Compra Usado',
  venda_usado: 'Venda Usado',
  compra_estoque: 'Compra Estoque',
  encomenda: 'Encomenda',
  cobranca: 'Cobrança',
  devolucao: 'Devolução',
};

// "💵 Cobranças" also keeps the receivables' entries (kind `entrada`,
// origin `cobranca`), else it would always be empty.
export function passaTipo(m: Movimentacao, tipo: string): boolean {
  if (tipo === 'todos') return true;
  if (tipo === 'cobranca') return m.tipo === 'cobranca' || m.origem_tipo === 'cobranca';
  return m.tipo === tipo;
}

const sinal = (v: number) => `${v < 0 ? '-' : '+'} ${formatMoney(Math.abs(v))}`;

export function FinanceiroPage() {
  const [ledger, setLedger] = useState<Movimentacao[] | null>(null);
  const [skeleton, setSkeleton] = useState(false);
  const [periodo, setPeriodo] = useState<PeriodoFluxo>('mes');
  const [tipo, setTipo] = useState('todos');
  const [busca, setBusca] = useState('');
  const [aberto, setAberto] = useState<string | null>(null);

  const recarregar = useLatestLoad(listarMovimentacoesAsync, (list) => setLedger(list ?? []), FLUXO_EVENTS.filter((e) => e !== 'kestrova:theme-changed'));
  useEffect(() => {
    const t = setTimeout(() => setSkeleton(true), 180);
    return () => clearTimeout(t);
  }, []);
  const textos = useMemo(() => ({ ok: FINANCEIRO_TEXTS.conferido, restantes: FINANCEIRO_TEXTS.restantes, erro: FINANCEIRO_TEXTS.erroConferir }), []);
  const { conferindo, conferir } = useConferencia('financeiro-page', textos, recarregar);

  const janela = useMemo(() => janelaFluxo(periodo), [periodo]);
  const daJanela = useMemo(() => (ledger ?? []).filter((m) => naJanela(m, janela)), [ledger, janela]);
  const resumo = useMemo(() => calcularResumoFinanceiro(daJanela), [daJanela]);
  const lista = useMemo(() => {
    const q = normalizeSearch(busca.trim());
    return ordenarRecentes(
      daJanela.filter(
        (m) => passaTipo(m, tipo) && (!q || normalizeSearch(`${m.responsavel ?? ''}\u0000${m.descricao ?? ''}\u0000${m.categoria ?? ''}`).includes(q)),
      ),
    );
  }, [daJanela, tipo, busca]);
  const pager = usePagination(lista, { resetKeys: [periodo, tipo, busca] });
  const mayDelete = podeExcluir();

  const excluir = useCallback(
    async (m: Movimentacao) => {
      if (!window.confirm(FINANCEIRO_TEXTS.confirmarExclusao)) return;
      await deletarMovimentacaoManual(m.id);
      recarregar();
    },
    [recarregar],
  );

  if (!canView()) return null;
  const periodoLabel = PERIODOS_FLUXO.find((p) => p.value === periodo)?.resumo ?? '';
  const summary = [periodoLabel, tipo === 'todos' ? 'Todos' : (TIPO_RESUMO[tipo] ?? tipo), resumoBusca(busca, 18)].filter(Boolean).join(' • ');
  const alterado = periodo !== 'mes' || tipo !== 'todos' || busca !== '';

  return (
    <div className="financeiro-page">
      <PageHeader
        title={FINANCEIRO_TEXTS.titulo}
        actions={
          <button type="button" className="btn" disabled={conferindo} onClick={conferir}>
            {conferindo ? 'Conferindo...' : '🔄 Atualizar movimentações'}
          </button>
        }
      />
      <div className="ks-stats-grid ks-stats-grid--dense">
        <StatCard title="Serviços" value={`+ ${formatMoney(resumo.servicos.total)}`} subtitle={pluralCount(resumo.servicos.quantidade, 'serviço', 'serviços')} icon="🔧" color="blue" />
        <StatCard title="Vendas" value={`+ ${formatMoney(resumo.vendas.total)}`} subtitle={pluralCount(resumo.vendas.quantidade, 'venda', 'vendas')} icon="🛍️" color="green" />
        <StatCard title="Gastos" value={`- ${formatMoney(resumo.gastos.total)}`} subtitle={pluralCount(resumo.gastos.quantidade, 'lançamento', 'lançamentos')} icon="📄" color="orange" />
        <StatCard
          title={periodo === 'hoje' ? 'Saldo do Dia' : 'Saldo do Período'}
          value={sinal(resumo.saldoDiario)}
          subtitle={pluralCount(resumo.totalMovimentacoes, 'movimentação', 'movimentações')}
          icon="💰"
          color={resumo.saldoDiario >= 0 ? 'blue-dark' : 'red'}
        />
      </div>
      <FilterBar
        summary={summary}
        right={
          alterado ? (
            <button
              type="button"
              className="btn btn-sm"
              onClick={() => {
                setPeriodo('mes');
                setTipo('todos');
                setBusca('');
              }}
            >
              Limpar
            </button>
          ) : null
        }
      >
        <FilterRow>
          {PERIODOS_FLUXO.map((p) => (
            <button key={p.value} type="button" className={`chip${periodo === p.value ? ' active' : ''}`} aria-pressed={periodo === p.value} onClick={() => setPeriodo(p.value)}>
              {p.chip}
            </button>
          ))}
        </FilterRow>
        <FilterRow>
          <input type="search" value={busca} placeholder="Buscar por responsável ou descrição..." onChange={(e) => setBusca(e.target.value)} />
        </FilterRow>
        <FilterRow>
          {TIPOS.map(([v, l]) => (
            <button key={v} type="button" className={`chip${tipo === v ? ' active' : ''}`} aria-pressed={tipo === v} onClick={() => setTipo(v)}>
              {l}
            </button>
          ))}
        </FilterRow>
      </FilterBar>
      {ledger === null ? (
        skeleton ? <SkeletonList count={6} /> : <div className="movx-reserved" />
      ) : lista.length === 0 ? (
        <EmptyState icon="📄" title="Nenhuma movimentação" message="Não encontramos movimentações com os filtros atuais." />
      ) : (
        <>
          <div className="movx-list">
            {pager.paginatedItems.map((m) => (
              <MovimentacaoCard
                key={m.id}
                mov={m}
                expanded={aberto === m.id}
                onToggle={() => setAberto((a) => (a === m.id ? null : m.id))}
                canDelete={mayDelete}
                onDelete={() => void excluir(m)}
              />
            ))}
          </div>
          <Pagination pager={pager} itemLabelPlural="lançamentos" />
        </>
      )}
    </div>
  );
}

export default FinanceiroPage;

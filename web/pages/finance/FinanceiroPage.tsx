// The ledger's movements of a period with the financial summary and type
// filters; deletion of hand-made rows; the reconcile-and-audit check.
import { useCallback, useMemo, useState } from 'react';
import { canDelete as podeExcluir, canView } from '../../access/permissions';
import { formatMoney, normalizeSearch, pluralCount } from '../../format';
import { WINDOW_TEXTS } from '../../data';
import { janelaFluxo, PERIODOS_FLUXO, type PeriodoFluxo } from '../../finance/fluxo';
import { deletarMovimentacaoManual } from '../../ledger/movimentacoes';
import { descricaoVisivel } from '../../ledger/exibicao';
import { calcularResumoFinanceiro } from '../../finance/resumo';
import type { Movimentacao } from '../../ledger/types';
import { ChoiceChips } from '../../ui/ChoiceChips';
import { PageHeader } from '../../ui/PageHeader';
import { StatCard } from '../../ui/StatCard';
import { FilterBar, FilterRow, resumoBusca } from '../../ui/FilterBar';
import { LedgerList } from './LedgerList';
import { CHIPS_PERIODO } from './periodos';
import { nomeResponsavel } from './responsaveis';
import { useConferencia } from './useConferencia';
import { useMovimentosDoPeriodo } from './useMovimentosDoPeriodo';

const FINANCEIRO_TEXTS = {
  titulo: 'Financeiro',
  conferido: 'Financeiro conferido: sem divergências encontradas.',
  restantes: (n: number) => `Financeiro atualizado. Divergências restantes: ${n}. Abra Diagnóstico de Dados para detalhes.`,
  erroConferir: 'Erro ao atualizar movimentações financeiras.',
  confirmarExclusao: 'Tem certeza que deseja excluir esta movimentação?',
  vazio: { icon: '📄', title: 'Nenhuma movimentação', message: 'Não encontramos movimentações com os filtros atuais.' },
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
function passaTipo(m: Movimentacao, tipo: string): boolean {
  if (tipo === 'todos') return true;
  if (tipo === 'cobranca') return m.tipo === 'cobranca' || m.origem_tipo === 'cobranca';
  return m.tipo === tipo;
}

const sinal = (v: number) => `${v < 0 ? '-' : '+'} ${formatMoney(Math.abs(v))}`;

export function FinanceiroPage() {
  const [periodo, setPeriodo] = useState<PeriodoFluxo>('mes');
  const [tipo, setTipo] = useState('todos');
  const [busca, setBusca] = useState('');

  // the period's movements and the names the "responsável" ids stand for,
  // together (null until then: the cards wait for the names rather than show the ids)
  const janela = useMemo(() => janelaFluxo(periodo), [periodo]);
  const { movimentos: ledger, completo, nomes, skeleton, recarregar } = useMovimentosDoPeriodo(janela);
  const textos = useMemo(() => ({ ok: FINANCEIRO_TEXTS.conferido, restantes: FINANCEIRO_TEXTS.restantes, erro: FINANCEIRO_TEXTS.erroConferir }), []);
  const { conferindo, conferir } = useConferencia('financeiro-page', textos, recarregar);

  const daJanela = useMemo(() => ledger ?? [], [ledger]);
  const resumo = useMemo(() => calcularResumoFinanceiro(daJanela), [daJanela]);
  // The period comes newest first from the host: the list only filters it.
  const lista = useMemo(() => {
    const q = normalizeSearch(busca.trim());
    return daJanela.filter(
      (m) =>
        passaTipo(m, tipo) &&
        (!q ||
          normalizeSearch(`${nomeResponsavel(m.responsavel, nomes)}\u0000${descricaoVisivel(m.descricao)}\u0000${m.categoria ?? ''}`).includes(q)),
    );
  }, [daJanela, tipo, busca, nomes]);
  const mayDelete = podeExcluir();
  // A sum not yet read, or partial while the store is prepared, shows as "…", never as R$ 0,00.
  const ou = (texto: string) => (ledger === null ? '…' : texto);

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
      {completo ? null : (
        <p className="janela-preparando" role="status">
          {WINDOW_TEXTS.preparing}
        </p>
      )}
      <div className="ks-stats-grid ks-stats-grid--dense">
        <StatCard
          title="Serviços"
          value={ou(`+ ${formatMoney(resumo.servicos.total)}`)}
          subtitle={pluralCount(resumo.servicos.quantidade, 'serviço', 'serviços')}
          icon="🔧"
          color="blue"
        />
        <StatCard
          title="Vendas"
          value={ou(`+ ${formatMoney(resumo.vendas.total)}`)}
          subtitle={pluralCount(resumo.vendas.quantidade, 'venda', 'vendas')}
          icon="🛍️"
          color="green"
        />
        <StatCard
          title="Gastos"
          value={ou(`- ${formatMoney(resumo.gastos.total)}`)}
          subtitle={pluralCount(resumo.gastos.quantidade, 'lançamento', 'lançamentos')}
          icon="📄"
          color="orange"
        />
        <StatCard
          title={periodo === 'hoje' ? 'Saldo do Dia' : 'Saldo do Período'}
          value={ou(sinal(resumo.saldoDiario))}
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
          <ChoiceChips options={CHIPS_PERIODO} value={periodo} onChange={setPeriodo} />
        </FilterRow>
        <FilterRow>
          <input type="search" value={busca} placeholder="Buscar por responsável ou descrição..." onChange={(e) => setBusca(e.target.value)} />
        </FilterRow>
        <FilterRow>
          <ChoiceChips options={TIPOS} value={tipo} onChange={setTipo} />
        </FilterRow>
      </FilterBar>
      <LedgerList
        itens={ledger === null ? null : lista}
        nomes={nomes}
        skeleton={skeleton}
        skeletonCount={6}
        resetKeys={[periodo, tipo, busca]}
        vazio={FINANCEIRO_TEXTS.vazio}
        itemLabelPlural="lançamentos"
        podeExcluir={() => mayDelete}
        onExcluir={(m) => void excluir(m)}
      />
    </div>
  );
}

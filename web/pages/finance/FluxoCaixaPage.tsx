// The cash book: opening balance, entries, exits and balance of a period,
// filters, hand entries and exits, deletion of hand-made rows and CSV.
import { useCallback, useMemo, useState } from 'react';
import { canDelete as podeExcluir, canView } from '../../access/permissions';
import { downloadBlob } from '../../platform/save';
import { formatMoney } from '../../format';
import { WINDOW_TEXTS } from '../../data';
import { gerarCsvFluxo, janelaFluxo, nomeArquivoCsv, origemCanonica, PERIODOS_FLUXO, type FiltroFluxo, type PeriodoFluxo } from '../../finance/fluxo';
import { deletarMovimentacaoManual } from '../../ledger/movimentacoes';
import { FORMA_PAGAMENTO_LABELS } from '../../ledger/exibicao';
import type { Movimentacao } from '../../ledger/types';
import { ChoiceChips } from '../../ui/ChoiceChips';
import { PageHeader } from '../../ui/PageHeader';
import { StatCard } from '../../ui/StatCard';
import { showToast } from '../../ui/toast';
import { FilterBar, FilterRow, resumoBusca } from '../../ui/FilterBar';
import { LancamentoDialog } from './LancamentoDialog';
import { LedgerList } from './LedgerList';
import { CHIPS_PERIODO } from './periodos';
import { useConferencia } from './useConferencia';
import { movimentosFiltrados, useFluxo } from './useFluxo';

const FLUXO_TEXTS = {
  titulo: 'Fluxo de Caixa',
  conferido: 'Fluxo conferido: sem divergências encontradas.',
  restantes: (n: number) => `Movimentações atualizadas. Divergências restantes: ${n}.`,
  erroConferir: 'Erro ao atualizar movimentações.',
  nadaExportar: 'Nada para exportar com os filtros atuais.',
  erroLer: 'Não foi possível ler as movimentações. Tente novamente.',
  exportarPreparando: 'Os dados da loja ainda estão sendo preparados. Tente exportar em instantes.',
  automatico: (origem: string) => `Este lançamento é automático (${origem}). Faça o ajuste na origem para manter auditoria e histórico.`,
  confirmarExclusao: 'Excluir movimentação manual?',
  falhaExclusao: 'Não foi possível excluir. Somente lançamentos manuais podem ser removidos.',
  vazio: { icon: '📉', title: 'Sem movimentações', message: 'Nenhum lançamento encontrado para o período/filtro selecionado.' },
} as const;

const ORIGENS: ReadonlyArray<[string, string]> = [
  ['todos', 'Origem: todas'],
  ['venda', 'Vendas'],
  ['ordem_servico', 'Ordens de Serviço'],
  ['cobranca', 'Cobranças'],
  ['encomenda', 'Encomendas'],
  ['venda_usado', 'Venda (usados)'],
  ['compra_usado', 'Compra (usados)'],
  ['compra_estoque', 'Compra estoque'],
  ['taxa_cartao', 'Taxa cartão'],
  ['devolucao', 'Devoluções'],
  ['estorno', 'Estornos'],
  ['manual', 'Manual'],
];

const PAGAMENTOS: ReadonlyArray<[string, string]> = [
  ['todos', 'Pagamento: todos'],
  ...Object.entries(FORMA_PAGAMENTO_LABELS),
  ['sem_info', '(sem info)'],
];

// A figure not yet read (or partial while the store is prepared) shows as "…", never as R$ 0,00.
function dinheiro(valor: number | undefined, sinal = ''): string {
  return valor === undefined ? '…' : `${sinal}${formatMoney(valor)}`;
}

function baixarTexto(nome: string, texto: string): void {
  downloadBlob(new Blob([texto], { type: 'text/csv;charset=utf-8;' }), nome);
}

const TIPOS_CAIXA: ReadonlyArray<readonly [FiltroFluxo['tipo'], string]> = [
  ['todos', 'Todos'],
  ['entradas', 'Entradas'],
  ['saidas', 'Saídas'],
];

const FILTRO_INICIAL: FiltroFluxo = { tipo: 'todos', busca: '', origem: 'todos', pagamento: 'todos' };

export function FluxoCaixaPage() {
  const [periodo, setPeriodo] = useState<PeriodoFluxo>('mes');
  const [filtro, setFiltro] = useState<FiltroFluxo>(FILTRO_INICIAL);
  const [dialogo, setDialogo] = useState<'entrada' | 'saida' | null>(null);

  const janela = useMemo(() => janelaFluxo(periodo), [periodo]);
  const fluxo = useFluxo(janela, filtro);
  const { totais, nomes, skeleton, recarregar } = fluxo;
  const textos = useMemo(() => ({ ok: FLUXO_TEXTS.conferido, restantes: FLUXO_TEXTS.restantes, erro: FLUXO_TEXTS.erroConferir }), []);
  const { conferindo, conferir } = useConferencia('fluxo-caixa-page', textos, recarregar);
  const mayDelete = podeExcluir();

  const excluir = useCallback(
    async (m: Movimentacao) => {
      const origem = origemCanonica(m);
      if (origem !== 'manual') {
        showToast(FLUXO_TEXTS.automatico(origem), 'warning', 7000);
        return;
      }
      if (!window.confirm(FLUXO_TEXTS.confirmarExclusao)) return;
      const ok = await deletarMovimentacaoManual(m.id);
      if (!ok) showToast(FLUXO_TEXTS.falhaExclusao, 'error');
      recarregar();
    },
    [recarregar],
  );

  const exportar = async () => {
    let lidas: Awaited<ReturnType<typeof movimentosFiltrados>>;
    try {
      lidas = await movimentosFiltrados(janela, filtro);
    } catch {
      showToast(FLUXO_TEXTS.erroLer, 'error');
      return;
    }
    if (!lidas.completo) {
      showToast(FLUXO_TEXTS.exportarPreparando, 'warning');
      return;
    }
    if (lidas.itens.length === 0) {
      showToast(FLUXO_TEXTS.nadaExportar, 'warning');
      return;
    }
    baixarTexto(nomeArquivoCsv(janela), gerarCsvFluxo(lidas.itens));
  };

  if (!canView()) return null;
  const periodoLabel = PERIODOS_FLUXO.find((p) => p.value === periodo)?.resumo ?? '';
  const busca = resumoBusca(filtro.busca, 16);
  const summary = [periodoLabel, filtro.tipo, busca].filter(Boolean).join(' • ');
  const alterado = periodo !== 'mes' || filtro.tipo !== 'todos' || filtro.busca !== '' || filtro.origem !== 'todos' || filtro.pagamento !== 'todos';

  return (
    <div className="fluxo-page">
      <PageHeader
        title={FLUXO_TEXTS.titulo}
        actions={
          <>
            <button type="button" className="btn btn-success" onClick={() => setDialogo('entrada')}>
              ⬆️ Entrada
            </button>
            <button type="button" className="btn btn-danger" onClick={() => setDialogo('saida')}>
              ⬇️ Saída
            </button>
            <button type="button" className="btn" title="Atualizar movimentações" disabled={conferindo} onClick={conferir}>
              {conferindo ? 'Conferindo...' : '🔄 Atualizar'}
            </button>
            <button type="button" className="btn" title="Exportar CSV" onClick={() => void exportar()}>
              ⬇️ Exportar CSV
            </button>
          </>
        }
      />
      {fluxo.completo ? null : (
        <p className="janela-preparando" role="status">
          {WINDOW_TEXTS.preparing}
        </p>
      )}
      {fluxo.erro ? (
        <p className="janela-preparando" role="alert">
          {FLUXO_TEXTS.erroLer}
        </p>
      ) : null}
      <div className="ks-stats-grid">
        <StatCard title="Saldo Inicial" value={dinheiro(totais?.saldoInicial)} subtitle="antes do período" icon="📊" color="blue" />
        <StatCard title="Total Entradas" value={dinheiro(totais?.entradas, '+ ')} subtitle="dinheiro que entrou" icon="⬆️" color="green" />
        <StatCard title="Total Saídas" value={dinheiro(totais?.saidas, '- ')} subtitle="dinheiro que saiu" icon="⬇️" color="red" />
        <StatCard title="Saldo do Período" value={dinheiro(totais?.saldoPeriodo)} subtitle="entradas menos saídas" icon="💎" color="blue-dark" />
        <StatCard title="Saldo Atual" value={dinheiro(totais?.saldoAtual)} subtitle="saldo disponível" icon="💼" color="blue" />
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
                setFiltro(FILTRO_INICIAL);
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
          <ChoiceChips options={TIPOS_CAIXA} value={filtro.tipo} onChange={(tipo) => setFiltro((f) => ({ ...f, tipo }))} />
        </FilterRow>
        <FilterRow>
          <input
            type="search"
            value={filtro.busca}
            placeholder="Buscar: descrição, responsável, categoria..."
            onChange={(e) => setFiltro((f) => ({ ...f, busca: e.target.value }))}
          />
          <select aria-label="Origem" value={filtro.origem} onChange={(e) => setFiltro((f) => ({ ...f, origem: e.target.value }))}>
            {ORIGENS.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
          <select aria-label="Pagamento" value={filtro.pagamento} onChange={(e) => setFiltro((f) => ({ ...f, pagamento: e.target.value }))}>
            {PAGAMENTOS.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        </FilterRow>
      </FilterBar>
      <h2 className="fluxo-historico">📋 Histórico de Movimentações ({fluxo.total})</h2>
      <LedgerList
        itens={fluxo.itens}
        pagina={fluxo.pager}
        nomes={nomes}
        skeleton={skeleton}
        skeletonCount={7}
        resetKeys={[periodo, filtro.tipo, filtro.busca, filtro.origem, filtro.pagamento]}
        vazio={FLUXO_TEXTS.vazio}
        itemLabelPlural="movimentações"
        podeExcluir={(m) => mayDelete && origemCanonica(m) === 'manual'}
        onExcluir={(m) => void excluir(m)}
      />
      {dialogo ? <LancamentoDialog tipo={dialogo} onClose={() => setDialogo(null)} onSaved={recarregar} /> : null}
    </div>
  );
}

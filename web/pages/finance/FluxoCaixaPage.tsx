// The cash book: opening balance, entries, exits and balance of a period,
// filters, hand entries and exits, deletion of hand-made rows and CSV.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { canDelete as podeExcluir, canView } from '../../access/permissions';
import { downloadBlob } from '../../platform/save';
import { formatMoney } from '../../format';
import {
  filtrarFluxo,
  gerarCsvFluxo,
  janelaFluxo,
  lerValorDigitado,
  naJanela,
  nomeArquivoCsv,
  ordenarRecentes,
  origemCanonica,
  PERIODOS_FLUXO,
  totaisFluxo,
  type FiltroFluxo,
  type PeriodoFluxo,
} from '../../finance/fluxo';
import { criarMovimentacao, deletarMovimentacaoManual, listarMovimentacoesAsync } from '../../ledger/movimentacoes';
import type { Movimentacao } from '../../ledger/types';
import { EmptyState } from '../../ui/EmptyState';
import { Modal } from '../../ui/Modal';
import { PageHeader } from '../../ui/PageHeader';
import { Pagination } from '../../ui/Pagination';
import { SkeletonList } from '../../ui/SkeletonList';
import { StatCard } from '../../ui/StatCard';
import { showToast } from '../../ui/toast';
import { usePagination } from '../../ui/usePagination';
import { FilterBar, FilterRow, resumoBusca } from '../../ui/FilterBar';
import { MovimentacaoCard } from './MovimentacaoCard';
import { useConferencia } from './useConferencia';
import { useLatestLoad } from '../../ui/useLatestLoad';

export const FLUXO_TEXTS = {
  titulo: 'Fluxo de Caixa',
  conferido: 'Fluxo conferido: sem divergências encontradas.',
  restantes: (n: number) => `Movimentações atualizadas. Divergências restantes: ${n}.`,
  erroConferir: 'Erro ao atualizar movimentações.',
  nadaExportar: 'Nada para exportar com os filtros atuais.',
  automatico: (origem: string) => `Este lançamento é automático (${origem}). Faça o ajuste na origem para manter auditoria e histórico.`,
  confirmarExclusao: 'Excluir movimentação manual?',
  falhaExclusao: 'Não foi possível excluir. Somente lançamentos manuais podem ser removidos.',
  valorInvalido: 'Informe um valor válido.',
  semResponsavel: 'Informe o responsável.',
  motivoCurto: 'Descreva o motivo com pelo menos 5 caracteres.',
  confirmarValor: (entrada: boolean, valor: string) => `Confirmar ${entrada ? 'entrada' : 'saída'} manual de ${valor}?`,
} as const;

export const FLUXO_EVENTS = [
  'kestrova-movimentacao-criada',
  'kestrova-venda-criada',
  'kestrova-venda-deletada',
  'kestrova-venda-usado-criada',
  'kestrova-ordem-criada',
  'kestrova-ordem-deletada',
  'kestrova-ordem-atualizada',
  'kestrova:sqlite-ready',
  'kestrova:store-changed',
  'kestrova:theme-changed',
];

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
  ['dinheiro', 'Dinheiro'],
  ['pix', 'PIX'],
  ['debito', 'Débito'],
  ['credito', 'Crédito'],
  ['cartao', 'Cartão'],
  ['boleto', 'Boleto'],
  ['outro', 'Outro'],
  ['sem_info', '(sem info)'],
];

const CATEGORIAS = {
  entrada: ['Caixa', 'Aporte', 'Receita extra', 'Outro'],
  saida: ['Despesa', 'Retirada', 'Fornecedor', 'Salário', 'Outro'],
} as const;

function baixarTexto(nome: string, texto: string): void {
  downloadBlob(new Blob([texto], { type: 'text/csv;charset=utf-8;' }), nome);
}

function LancamentoDialog({ tipo, onClose, onSaved }: { tipo: 'entrada' | 'saida'; onClose: () => void; onSaved: () => void }) {
  const [motivo, setMotivo] = useState('');
  const [categoria, setCategoria] = useState<string>(CATEGORIAS[tipo][0]);
  const [responsavel, setResponsavel] = useState('');
  const [valor, setValor] = useState('');
  const [salvando, setSalvando] = useState(false);
  const emCurso = useRef(false);

  const confirmar = async () => {
    if (emCurso.current) return;
    const v = lerValorDigitado(valor);
    if (!Number.isFinite(v) || !(v > 0)) return showToast(FLUXO_TEXTS.valorInvalido, 'warning');
    if (!responsavel.trim()) return showToast(FLUXO_TEXTS.semResponsavel, 'warning');
    if (motivo.trim().length < 5) return showToast(FLUXO_TEXTS.motivoCurto, 'warning');
    if (v >= 1000 && !window.confirm(FLUXO_TEXTS.confirmarValor(tipo === 'entrada', formatMoney(v)))) return;
    emCurso.current = true;
    setSalvando(true);
    try {
      const mov = await criarMovimentacao(tipo, v, responsavel, motivo, { origem_tipo: 'manual', categoria });
      if (mov) {
        onSaved();
        onClose();
      }
    } finally {
      emCurso.current = false;
      setSalvando(false);
    }
  };

  return (
    <Modal
      isOpen
      onClose={onClose}
      title={tipo === 'entrada' ? 'Nova Entrada' : 'Nova Saída'}
      size="md"
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className={`btn ${tipo === 'entrada' ? 'btn-primary' : 'btn-danger'}`} disabled={salvando} onClick={() => void confirmar()}>
            {salvando ? 'Salvando...' : 'Confirmar'}
          </button>
        </>
      }
    >
      <label className="form-field">
        <span>Motivo *</span>
        <textarea value={motivo} placeholder="Ex.: sangria, reforço de caixa, pagamento fornecedor..." onChange={(e) => setMotivo(e.target.value)} />
      </label>
      <label className="form-field">
        <span>Categoria</span>
        <select value={categoria} onChange={(e) => setCategoria(e.target.value)}>
          {CATEGORIAS[tipo].map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </label>
      <label className="form-field">
        <span>Responsável *</span>
        <input value={responsavel} placeholder="Seu nome" onChange={(e) => setResponsavel(e.target.value)} />
      </label>
      <label className="form-field">
        <span>Valor *</span>
        <input value={valor} placeholder="0,00" inputMode="decimal" onChange={(e) => setValor(e.target.value)} />
      </label>
    </Modal>
  );
}

const FILTRO_INICIAL: FiltroFluxo = { tipo: 'todos', busca: '', origem: 'todos', pagamento: 'todos' };

export function FluxoCaixaPage() {
  const [ledger, setLedger] = useState<Movimentacao[] | null>(null);
  const [skeleton, setSkeleton] = useState(false);
  const [periodo, setPeriodo] = useState<PeriodoFluxo>('mes');
  const [filtro, setFiltro] = useState<FiltroFluxo>(FILTRO_INICIAL);
  const [aberto, setAberto] = useState<string | null>(null);
  const [dialogo, setDialogo] = useState<'entrada' | 'saida' | null>(null);

  const recarregar = useLatestLoad(listarMovimentacoesAsync, (list) => setLedger(list ?? []), FLUXO_EVENTS);
  useEffect(() => {
    const t = setTimeout(() => setSkeleton(true), 180);
    return () => clearTimeout(t);
  }, []);
  const textos = useMemo(() => ({ ok: FLUXO_TEXTS.conferido, restantes: FLUXO_TEXTS.restantes, erro: FLUXO_TEXTS.erroConferir }), []);
  const { conferindo, conferir } = useConferencia('fluxo-caixa-page', textos, recarregar);

  const janela = useMemo(() => janelaFluxo(periodo), [periodo]);
  const totais = useMemo(() => totaisFluxo(ledger ?? [], janela), [ledger, janela]);
  const filtradas = useMemo(
    () => ordenarRecentes(filtrarFluxo((ledger ?? []).filter((m) => naJanela(m, janela)), filtro)),
    [ledger, janela, filtro],
  );
  const pager = usePagination(filtradas, { resetKeys: [periodo, filtro.tipo, filtro.busca, filtro.origem, filtro.pagamento] });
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

  const exportar = () => {
    if (filtradas.length === 0) {
      showToast(FLUXO_TEXTS.nadaExportar, 'warning');
      return;
    }
    baixarTexto(nomeArquivoCsv(janela), gerarCsvFluxo(filtradas));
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
            <button type="button" className="btn" title="Exportar CSV" onClick={exportar}>
              ⬇️ Exportar CSV
            </button>
          </>
        }
      />
      <div className="ks-stats-grid">
        <StatCard title="Saldo Inicial" value={formatMoney(totais.saldoInicial)} subtitle="antes do período" icon="📊" color="blue" />
        <StatCard title="Total Entradas" value={`+ ${formatMoney(totais.entradas)}`} subtitle="dinheiro que entrou" icon="⬆️" color="green" />
        <StatCard title="Total Saídas" value={`- ${formatMoney(totais.saidas)}`} subtitle="dinheiro que saiu" icon="⬇️" color="red" />
        <StatCard title="Saldo do Período" value={formatMoney(totais.saldoPeriodo)} subtitle="entradas menos saídas" icon="💎" color="blue-dark" />
        <StatCard title="Saldo Atual" value={formatMoney(totais.saldoAtual)} subtitle="saldo disponível" icon="💼" color="blue" />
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
          {PERIODOS_FLUXO.map((p) => (
            <button key={p.value} type="button" className={`chip${periodo === p.value ? ' active' : ''}`} aria-pressed={periodo === p.value} onClick={() => setPeriodo(p.value)}>
              {p.chip}
            </button>
          ))}
        </FilterRow>
        <FilterRow>
          {(
            [
              ['todos', 'Todos'],
              ['entradas', 'Entradas'],
              ['saidas', 'Saídas'],
            ] as const
          ).map(([v, l]) => (
            <button key={v} type="button" className={`chip${filtro.tipo === v ? ' active' : ''}`} aria-pressed={filtro.tipo === v} onClick={() => setFiltro((f) => ({ ...f, tipo: v }))}>
              {l}
            </button>
          ))}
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
      <h2 className="fluxo-historico">📋 Histórico de Movimentações ({filtradas.length})</h2>
      {ledger === null ? (
        skeleton ? <SkeletonList count={7} /> : <div className="movx-reserved" />
      ) : filtradas.length === 0 ? (
        <EmptyState icon="📉" title="Sem movimentações" message="Nenhum lançamento encontrado para o período/filtro selecionado." />
      ) : (
        <>
          <div className="movx-list">
            {pager.paginatedItems.map((m) => (
              <MovimentacaoCard
                key={m.id}
                mov={m}
                expanded={aberto === m.id}
                onToggle={() => setAberto((a) => (a === m.id ? null : m.id))}
                canDelete={mayDelete && origemCanonica(m) === 'manual'}
                onDelete={() => void excluir(m)}
              />
            ))}
          </div>
          <Pagination pager={pager} itemLabelPlural="movimentações" />
        </>
      )}
      {dialogo ? <LancamentoDialog tipo={dialogo} onClose={() => setDialogo(null)} onSaved={recarregar} /> : null}
    </div>
  );
}

export default FluxoCaixaPage;

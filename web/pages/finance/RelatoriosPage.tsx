// The financial reports: cash in and out of a period, day by day, and the
// period's sales by payment method and by credit instalments.
import { useEffect, useMemo, useState } from 'react';
import { getActiveStoreId, RECORD_INDEX_PROGRESS_EVENT, STORE_CHANGED_EVENT, WINDOW_TEXTS } from '../../data';
import { chaveParaBr, lerDataLocal } from '../../finance/formato';
import { relatorioDoHost, type Lido } from '../../finance/janelas';
import { formatMoney } from '../../format';
import { rotuloFormaPagamento } from '../../ledger/exibicao';
import { ChoiceChips } from '../../ui/ChoiceChips';
import { porFormaPagamento, porParcelas, totaisLinhas, type GrupoVendas, type LinhaDiaria, type Relatorio } from '../../finance/relatorios';
import { getPeriodo, toLocalDateKey, type Periodo } from '../../finance/resumo';
import { PageHeader } from '../../ui/PageHeader';
import { StatCard } from '../../ui/StatCard';
import { TableMobile, type TableColumn } from '../../ui/TableMobile';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { VENDA_EVENTS } from '../../sales/vendas';
import { DEVOLUCAO_EVENTS } from '../../sales/devolucoes';
import { RECIBO_EVENTS } from '../../finance/recibos';
import { COBRANCA_EVENTS } from '../../finance/cobrancas';
import { ORDEM_EVENTS } from '../../service-orders/servico';
import { MOVIMENTACAO_EVENTS } from '../../ledger/movimentacoes';
import { ENCOMENDA_EVENTS } from '../../shop/encomendas';

const RELATORIOS_TEXTS = {
  kicker: 'Financeiro e métricas',
  titulo: 'Relatórios financeiros',
  subtitulo: 'Acompanhe entradas, saídas, saldo e desempenho comercial por período.',
  semLoja: 'Configure a loja (store) na URL ou no contexto para ver os relatórios.',
  carregando: 'Carregando relatórios…',
  erro: 'Erro ao carregar relatórios locais',
  tentarNovamente: 'Tentar novamente',
  fluxo: 'Fluxo de Caixa do Período',
  breakdownForma: '📊 Resumo por Forma de Pagamento',
  breakdownParcelas: '💳 Resumo por Parcelas (Crédito)',
  porDia: 'Por dia',
  vazio: 'Nenhum dado no período',
} as const;

const EVENTOS = [
  VENDA_EVENTS.criada,
  VENDA_EVENTS.deletada,
  ORDEM_EVENTS.criada,
  ORDEM_EVENTS.atualizada,
  ORDEM_EVENTS.deletada,
  RECIBO_EVENTS.criado,
  COBRANCA_EVENTS.criada,
  COBRANCA_EVENTS.atualizada,
  DEVOLUCAO_EVENTS.criada,
  ENCOMENDA_EVENTS.criada,
  ENCOMENDA_EVENTS.atualizada,
  MOVIMENTACAO_EVENTS.criada,
  STORE_CHANGED_EVENT,
  RECORD_INDEX_PROGRESS_EVENT,
];

type TipoRel = 'hoje' | '7dias' | 'mes' | 'personalizado';
const BOTOES: ReadonlyArray<[TipoRel, string]> = [
  ['hoje', 'Hoje'],
  ['7dias', '7 Dias'],
  ['mes', 'Mês'],
  ['personalizado', 'Personalizado'],
];

const SEM_LINHAS: LinhaDiaria[] = [];

const hojeChave = () => toLocalDateKey(new Date());

// A cleared custom date gives no period: the report is empty until one is chosen.
export function periodoRelatorio(tipo: TipoRel, inicio: string, fim: string): Periodo | null {
  if (tipo === 'personalizado') {
    const a = lerDataLocal(inicio);
    const b = lerDataLocal(fim, true);
    return a && b ? { inicio: a, fim: b } : null;
  }
  try {
    return getPeriodo(tipo);
  } catch {
    return getPeriodo('hoje');
  }
}

function GrupoCard({ titulo, g }: { titulo: string; g: GrupoVendas }) {
  return (
    <div className="rel-breakdown-card">
      <div className="rel-breakdown-title">{titulo}</div>
      <div>Vendas: {g.quantidade}</div>
      <div>Total: {formatMoney(g.total)}</div>
      <div>Líquido: {formatMoney(g.liquido)}</div>
    </div>
  );
}

const COLUNAS: TableColumn<LinhaDiaria>[] = [
  { key: 'dia', label: 'Dia', render: (r: LinhaDiaria) => chaveParaBr(r.dia), mobilePriority: 1 },
  { key: 'entradas', label: 'Entradas', render: (r: LinhaDiaria) => formatMoney(r.entradas), mobilePriority: 2 },
  { key: 'saidas', label: 'Saídas', render: (r: LinhaDiaria) => formatMoney(r.saidas), mobilePriority: 3 },
  { key: 'saldo', label: 'Saldo', render: (r: LinhaDiaria) => formatMoney(r.saldo), mobilePriority: 4 },
] as TableColumn<LinhaDiaria>[];

export function RelatoriosPage() {
  const storeId = getActiveStoreId() ?? '';
  const [tipo, setTipo] = useState<TipoRel>('hoje');
  const [inicio, setInicio] = useState(hojeChave);
  const [fim, setFim] = useState(hojeChave);
  const [erro, setErro] = useState(false);
  const [lido, setLido] = useState<(Lido<Relatorio> & { chave: string }) | null>(null);

  const periodo = useMemo(() => periodoRelatorio(tipo, inicio, fim), [tipo, inicio, fim]);
  const chave = periodo ? `${periodo.inicio.getTime()}|${periodo.fim.getTime()}|${storeId}` : `|${storeId}`;
  const recarregar = useLatestLoad(
    async () => ({ chave, ...(await relatorioDoHost(periodo, storeId)) }),
    (valor, err) => {
      setErro(!!err);
      if (valor) setLido(valor);
    },
    EVENTOS,
    { visibility: false, initial: false },
  );
  useEffect(() => {
    void recarregar();
  }, [chave, recarregar]);
  // The period's answer only, and only once the store's index is whole; no
  // period (a cleared custom date) is an empty report at once.
  const atual = periodo === null || (lido !== null && lido.chave === chave);
  const pronto = periodo === null || (lido !== null && lido.chave === chave && lido.completo);
  const preparando = atual && !pronto;
  const linhas = periodo === null ? SEM_LINHAS : pronto && lido ? lido.dados.doPeriodo : null;
  const vendas = useMemo(() => (periodo !== null && pronto && lido ? lido.dados.vendas : []), [periodo, pronto, lido]);
  const doPeriodo = useMemo(() => linhas ?? [], [linhas]);
  const totais = useMemo(() => totaisLinhas(doPeriodo), [doPeriodo]);
  const formas = useMemo(() => porFormaPagamento(vendas), [vendas]);
  const parcelas = useMemo(() => porParcelas(vendas), [vendas]);

  const faixa = periodo ? `${chaveParaBr(toLocalDateKey(periodo.inicio))} até ${chaveParaBr(toLocalDateKey(periodo.fim))}` : '';

  const toolbar = (
    <div className="rel-toolbar">
      <div className="rel-periodos">
        <ChoiceChips options={BOTOES} value={tipo} onChange={setTipo} />
      </div>
      {tipo === 'personalizado' ? (
        <div className="rel-datas">
          <input type="date" aria-label="Início" value={inicio} onChange={(e) => setInicio(e.target.value)} />
          <span>até</span>
          <input type="date" aria-label="Fim" value={fim} onChange={(e) => setFim(e.target.value)} />
        </div>
      ) : null}
      <div className="rel-faixa">{faixa}</div>
    </div>
  );

  let corpo;
  if (!storeId) corpo = <p className="rel-aviso">{RELATORIOS_TEXTS.semLoja}</p>;
  else if (erro)
    corpo = (
      <div className="rel-erro">
        <p>{RELATORIOS_TEXTS.erro}</p>
        <button type="button" className="btn" onClick={recarregar}>
          {RELATORIOS_TEXTS.tentarNovamente}
        </button>
      </div>
    );
  else if (preparando)
    corpo = (
      <p className="rel-carregando janela-preparando" role="status">
        {WINDOW_TEXTS.preparing}
      </p>
    );
  else if (linhas === null) corpo = <p className="rel-carregando">{RELATORIOS_TEXTS.carregando}</p>;
  else
    corpo = (
      <>
        <section className="rel-section">
          <h2>{RELATORIOS_TEXTS.fluxo}</h2>
          <div className="ks-stats-grid">
            <StatCard title="Entradas" value={formatMoney(totais.entradas)} subtitle="Total de entradas no caixa" icon="⬆️" color="green" />
            <StatCard title="Saídas" value={formatMoney(totais.saidas)} subtitle="Total de saídas do caixa" icon="⬇️" color="red" />
            <StatCard
              title="Saldo"
              value={formatMoney(totais.saldo)}
              subtitle="Entradas - Saídas"
              icon="💼"
              color={totais.saldo >= 0 ? 'blue' : 'red'}
            />
          </div>
        </section>
        <section className="rel-section">
          <h2>{RELATORIOS_TEXTS.breakdownForma}</h2>
          <div className="rel-breakdown">
            {formas.map((g) => (
              <GrupoCard key={g.chave} titulo={rotuloFormaPagamento(g.chave)} g={g} />
            ))}
          </div>
        </section>
        {parcelas.length > 0 ? (
          <section className="rel-section">
            <h2>{RELATORIOS_TEXTS.breakdownParcelas}</h2>
            <div className="rel-breakdown">
              {parcelas.map((g) => (
                <GrupoCard key={g.chave} titulo={`${g.chave}x`} g={g} />
              ))}
            </div>
          </section>
        ) : null}
        <section className="rel-section">
          <h2>{RELATORIOS_TEXTS.porDia}</h2>
          <table className="rel-table">
            <thead>
              <tr>
                <th className="left">Dia</th>
                <th>Entradas</th>
                <th>Saídas</th>
                <th>Saldo</th>
              </tr>
            </thead>
            <tbody>
              {doPeriodo.length === 0 ? (
                <tr>
                  <td colSpan={4}>{RELATORIOS_TEXTS.vazio}</td>
                </tr>
              ) : (
                doPeriodo.map((r) => (
                  <tr key={r.dia}>
                    <td className="left">{chaveParaBr(r.dia)}</td>
                    <td>{formatMoney(r.entradas)}</td>
                    <td>{formatMoney(r.saidas)}</td>
                    <td>{formatMoney(r.saldo)}</td>
                  </tr>
                ))
              )}
            </tbody>
          </table>
          <div className="rel-table-mobile">
            <TableMobile columns={COLUNAS} data={doPeriodo} keyExtractor={(r: LinhaDiaria) => r.dia} emptyMessage={RELATORIOS_TEXTS.vazio} />
          </div>
        </section>
      </>
    );

  return (
    <div className="rel-page">
      <PageHeader kicker={RELATORIOS_TEXTS.kicker} title={RELATORIOS_TEXTS.titulo} subtitle={RELATORIOS_TEXTS.subtitulo} />
      {toolbar}
      {corpo}
    </div>
  );
}

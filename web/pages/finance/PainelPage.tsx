// The dashboard: what was registered and what the ledger holds in a recent
// window, a day-by-day line chart and the income by sector.
//
// Easy to get wrong: it reloads only while the document is visible, drops a
// load that finishes after a newer one, and goes back to "24h" on each visit.
import { useState, type ReactNode } from 'react';
import { linhasDaAba, PERIODOS_PAINEL, type AbaPainel } from '../../finance/painel';
import { formatMoney, pluralCount } from '../../format';
import { WINDOW_TEXTS } from '../../data';
import { BarChart, LineChart, PainelCard } from './painel-charts';
import { usePainel } from './usePainel';

const ABAS: ReadonlyArray<[AbaPainel, string]> = [
  ['servicos', 'Serviços'],
  ['vendas', 'Vendas'],
  ['gastos', 'Gastos'],
  ['saldo', 'Saldo'],
];

const hhmm = (d: Date) => d.toLocaleTimeString('pt-BR', { hour: '2-digit', minute: '2-digit' });

export function PainelPage() {
  const { periodo, setPeriodo, atualizado, atual, pronto, f } = usePainel();
  const [aba, setAba] = useState<AbaPainel>('servicos');
  const ou = (valor: ReactNode): ReactNode => (pronto ? valor : '…');
  const ativo = PERIODOS_PAINEL.find((p) => p.value === periodo)?.ativo ?? '';
  const r = f.resumo;
  const abertasNota =
    periodo === '24h'
      ? f.osAbertasJanela === 0
        ? `Nenhuma O.S. aberta nas ultimas 24h. Total em andamento: ${f.osAbertasTotal}`
        : `Abertas nas ultimas 24h. Total em andamento: ${f.osAbertasTotal}`
      : f.osAbertasJanela === 0
        ? `Nenhuma O.S. aberta neste recorte. Total em andamento: ${f.osAbertasTotal}`
        : `Abertas no recorte. Total em andamento: ${f.osAbertasTotal}`;

  return (
    <div className="painel-page">
      <div className="painel-head">
        <h1>Painel</h1>
        <div className="painel-periodos" role="group" aria-label="Período do painel">
          {PERIODOS_PAINEL.map((p) => (
            <button
              key={p.value}
              type="button"
              className={`chip${periodo === p.value ? ' active' : ''}`}
              aria-pressed={periodo === p.value}
              onClick={() => setPeriodo(p.value)}
            >
              {p.botao}
            </button>
          ))}
        </div>
      </div>
      <div className="painel-glance">
        <div className="painel-glance-card">
          <span>Período ativo</span>
          <strong>{ativo}</strong>
          <small>Painel recarrega ao voltar para a tela.</small>
        </div>
        <div className="painel-glance-card">
          <span>Movimentações no período</span>
          <strong>{ou(f.movimentos)}</strong>
          <small>Somente lançamentos financeiros consolidados entram aqui.</small>
        </div>
        <div className="painel-glance-card">
          <span>Última atualização</span>
          <strong>{atualizado ? hhmm(atualizado) : 'Aguardando'}</strong>
          <small>Atualiza com criação, edição, exclusão, restore e troca de loja.</small>
        </div>
      </div>
      <details className="painel-como">
        <summary>Como é calculado</summary>
        <p>
          O <strong>Resumo financeiro</strong> considera apenas movimentações consolidadas (Financeiro/Fluxo de Caixa). Já o{' '}
          <strong>Resumo operacional</strong> mostra vendas e O.S. cadastradas, mesmo quando ainda não viraram lançamento financeiro.
          <br />
          <strong>Em aberto no período</strong> considera apenas O.S. abertas dentro do recorte selecionado.
          <br />
          <strong>Entradas por setor</strong> mostra a origem das entradas (Vendas, O.S., Cobranças).
        </p>
      </details>
      <section className="painel-section">
        <h2>Resumo operacional</h2>
        <p className="painel-section-sub">Cadastros e andamento do período, sem depender só do financeiro.</p>
        <div className="ks-stats-grid">
          <PainelCard
            to="/vendas"
            titulo="Vendas registradas"
            valor={ou(f.vendasRegistradas)}
            nota={f.vendasRegistradas === 0 ? 'Nenhuma venda registrada neste recorte.' : 'Quantidade operacional no período.'}
            icone="shopping"
            cor="blue"
            mudo={f.vendasRegistradas === 0}
          />
          <PainelCard
            to="/ordens"
            titulo="O.S. em aberto"
            valor={f.osAbertasJanela}
            nota={abertasNota}
            icone="wrench"
            cor="green"
            mudo={f.osAbertasJanela === 0}
          />
          <PainelCard
            to="/ordens"
            titulo="O.S. pagas"
            valor={f.osPagas}
            nota={f.osPagas === 0 ? 'Nenhuma O.S. paga neste recorte.' : 'Ordens pagas no recorte atual.'}
            icone="check-circle"
            cor="green"
            mudo={f.osPagas === 0}
          />
          <PainelCard
            to="/ordens"
            titulo="O.S. concluídas"
            valor={f.osConcluidas}
            nota={f.osConcluidas === 0 ? 'Nenhuma O.S. concluída neste recorte.' : 'Concluídas no período selecionado.'}
            icone="sparkles"
            cor="purple"
            mudo={f.osConcluidas === 0}
          />
        </div>
      </section>
      {atual && !pronto ? (
        <p className="janela-preparando" role="status">
          {WINDOW_TEXTS.preparing}
        </p>
      ) : null}
      {pronto && r.saldoDiario < 0 ? <div className="painel-alerta">⚠️ ATENÇÃO: Saldo negativo! Verifique saídas não registradas.</div> : null}
      <section className="painel-section">
        <h2>Resumo financeiro</h2>
        <div className="ks-stats-grid">
          <PainelCard
            to="/ordens"
            titulo="Serviços"
            valor={ou(formatMoney(r.servicos.total))}
            nota={
              r.servicos.quantidade === 0 ? 'Nenhum servico financeiro neste recorte.' : pluralCount(r.servicos.quantidade, 'serviço', 'serviços')
            }
            icone="wrench"
            cor="green"
            mudo={r.servicos.total === 0}
          />
          <PainelCard
            to="/vendas"
            titulo="Vendas"
            valor={ou(formatMoney(r.vendas.total))}
            nota={r.vendas.quantidade === 0 ? 'Nenhuma venda financeira neste recorte.' : pluralCount(r.vendas.quantidade, 'venda', 'vendas')}
            icone="shopping"
            cor="blue"
            mudo={r.vendas.total === 0}
          />
          <PainelCard
            to="/financeiro"
            titulo="Gastos"
            valor={ou(formatMoney(r.gastos.total))}
            nota={r.gastos.quantidade === 0 ? 'Nenhum gasto financeiro neste recorte.' : pluralCount(r.gastos.quantidade, 'gasto', 'gastos')}
            icone="receipt"
            cor="orange"
            mudo={r.gastos.total === 0}
          />
          <PainelCard
            to="/financeiro"
            titulo="Saldo Diário"
            valor={ou(formatMoney(r.saldoDiario))}
            nota={
              r.totalMovimentacoes === 0
                ? 'Nenhuma movimentacao consolidada neste recorte.'
                : pluralCount(r.totalMovimentacoes, 'movimentação', 'movimentações')
            }
            icone="banknote"
            cor="purple"
            mudo={r.saldoDiario === 0}
          />
        </div>
      </section>
      <section className="painel-section">
        <h2>Análise Finanças</h2>
        <div className="painel-abas" role="tablist">
          {ABAS.map(([v, l]) => (
            <button
              key={v}
              type="button"
              role="tab"
              aria-selected={aba === v}
              className={`chip${aba === v ? ' active' : ''}`}
              onClick={() => setAba(v)}
            >
              {l}
            </button>
          ))}
        </div>
        {!pronto ? null : f.vazio ? (
          <div className="painel-vazio">
            <span>📈</span>
            <strong>Nenhuma movimentação no período</strong>
            <p>Assim que houver serviços, vendas ou cobranças, o gráfico volta a preencher.</p>
          </div>
        ) : (
          <LineChart linhas={linhasDaAba(aba, f.serie)} />
        )}
      </section>
      <section className="painel-section">
        <h2>Entradas por Setor ({ativo})</h2>
        {!pronto ? null : f.vazio ? (
          <div className="painel-vazio">
            <span>🧾</span>
            <strong>Sem entradas no recorte atual</strong>
            <p>O comparativo por setor aparece quando houver dados no período selecionado.</p>
          </div>
        ) : (
          <BarChart setores={f.setores} />
        )}
      </section>
      <div className="painel-spacer" />
    </div>
  );
}

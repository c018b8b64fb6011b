// The card of one ledger movement, shared by the movements and cash-flow pages.
import { memo } from 'react';
import { dataHoraBr } from '../../finance/formato';
import { formatMoney } from '../../format';
import { isSaidaCard } from '../../finance/fluxo';
import { descricaoVisivel, rotuloFormaPagamento } from '../../ledger/exibicao';
import type { Movimentacao } from '../../ledger/types';

const TIPOS: Record<string, [string, string]> = {
  venda: ['Venda', '💰'],
  gasto: ['Gasto', '🧾'],
  servico: ['Serviço', '🔧'],
  taxa_cartao: ['Taxa cartão', '💳'],
  entrada: ['Entrada', '➕'],
  saida: ['Saída', '➖'],
  compra_usado: ['Compra (usados)', '📦'],
  venda_usado: ['Venda (usados)', '📱'],
  compra_estoque: ['Compra estoque', '🛒'],
  encomenda: ['Encomenda', '📬'],
  cobranca: ['Cobrança', '📨'],
  devolucao: ['Devolução', '↩️'],
};

const ORIGENS: Record<string, [string, string, string]> = {
  venda: ['🛒', 'Venda', 'info'],
  ordem_servico: ['🔧', 'OS', 'info'],
  manual: ['✍️', 'Manual', 'warn'],
  compra_usado: ['📦', 'Compra usado', 'warn'],
  venda_usado: ['📱', 'Venda usado', 'info'],
  encomenda: ['📬', 'Encomenda', 'info'],
  cobranca: ['💳', 'Cobrança', 'info'],
  devolucao: ['↩️', 'Devolução', 'warn'],
  estorno: ['↩️', 'Estorno', 'danger'],
  produto: ['📦', 'Produto', 'info'],
};

const MOVIMENTACAO_CARD_TEXTS = {
  copiarPrompt: 'Copiar para a área de transferência:',
} as const;

async function copiar(id: string): Promise<void> {
  try {
    if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
    await navigator.clipboard.writeText(id);
  } catch {
    window.prompt(MOVIMENTACAO_CARD_TEXTS.copiarPrompt, id);
  }
}

interface MovimentacaoCardProps {
  mov: Movimentacao;
  /** the name "responsável" stands for (the record may hold an id) */
  responsavel: string;
  expanded: boolean;
  onToggle: () => void;
  onDelete?: () => void;
  canDelete?: boolean;
}

export const MovimentacaoCard = memo(function MovimentacaoCard({
  mov,
  responsavel,
  expanded,
  onToggle,
  onDelete,
  canDelete = false,
}: MovimentacaoCardProps) {
  const [label, icon] = TIPOS[mov.tipo] ?? [mov.tipo, '📌'];
  const saida = isSaidaCard(mov);
  const valor = Math.abs(typeof mov.valor === 'number' ? mov.valor : 0);
  const sinal = saida ? '-' : '+';
  const origem = mov.origem_tipo ? (ORIGENS[mov.origem_tipo] ?? ['🔗', mov.origem_tipo.replace('_', ' '), 'warn']) : null;
  const origemTexto = origem ? origem[1] : mov.categoria || 'manual';
  const descricao = descricaoVisivel(mov.descricao);
  const forma = rotuloFormaPagamento(mov.forma_pagamento);
  return (
    <div className={`movx-card${expanded ? ' open' : ''} ${saida ? 'neg' : 'pos'}`} data-mov={mov.id}>
      <div className="movx-main">
        <div className="movx-left">
          <span className="movx-icon">{icon}</span>
          <div className="movx-info">
            <div className="movx-topline">
              <span className="movx-title">{label}</span>
              <span className="movx-tags">
                {forma ? <span className="movx-tag">💳 {forma}</span> : null}
                {origem ? (
                  <span className={`movx-tag ${origem[2]}`}>
                    {origem[0]} {origem[1]}
                  </span>
                ) : mov.categoria ? (
                  <span className="movx-tag">🏷️ {mov.categoria}</span>
                ) : null}
              </span>
            </div>
            <div className="movx-meta">
              {dataHoraBr(mov.data)} • <span className="movx-resp">{responsavel}</span>
              {descricao ? (
                <>
                  {' • '}
                  <span className="movx-desc">{descricao}</span>
                </>
              ) : null}
            </div>
          </div>
        </div>
        <div className="movx-right">
          <div className="movx-value">
            <span className="movx-direction">{saida ? 'SAÍDA' : 'ENTRADA'}</span>
            <span className="movx-amount">{`${sinal} ${formatMoney(valor)}`}</span>
          </div>
          <div className="movx-actions">
            {canDelete && onDelete ? (
              <button type="button" className="movx-btn" title="Excluir" onClick={onDelete}>
                🗑️
              </button>
            ) : null}
            <button type="button" className="movx-btn" title={expanded ? 'Recolher' : 'Ver detalhes'} onClick={onToggle}>
              {expanded ? '▾' : '▸'}
            </button>
          </div>
        </div>
      </div>
      {expanded ? (
        <div className="movx-details">
          <div className="movx-details-title">📊 Detalhes Financeiros</div>
          <div className="movx-grid">
            <div className="movx-kpi">
              <span className="movx-kpi-label">💵 Valor Bruto</span>
              <span className="movx-kpi-value">{`${sinal} ${formatMoney(valor)}`}</span>
            </div>
            <div className="movx-kpi">
              <span className="movx-kpi-label">✅ Valor Líquido</span>
              <span className="movx-kpi-value">{`${sinal} ${formatMoney(valor)}`}</span>
            </div>
            <div className="movx-kpi">
              <span className="movx-kpi-label">💳 Forma Pagamento</span>
              <span className="movx-kpi-value">{forma || '—'}</span>
            </div>
            <div className="movx-kpi">
              <span className="movx-kpi-label">🔗 Origem</span>
              <span className="movx-kpi-value">{origemTexto}</span>
            </div>
            {mov.origem_id ? (
              <div className="movx-kpi">
                <span className="movx-kpi-label">🆔 Origem ID</span>
                <span className="movx-kpi-value">
                  {mov.origem_id}{' '}
                  <button type="button" className="movx-btn" title="Copiar ID" onClick={() => void copiar(mov.origem_id as string)}>
                    📋
                  </button>
                </span>
              </div>
            ) : null}
          </div>
        </div>
      ) : null}
    </div>
  );
});

// One receivable in the list: customer, status, amount, due date, method once
// paid, and its edit, delete, WhatsApp and print buttons.
import { canDelete, canEdit } from '../../access/permissions';
import { STATUS_COBRANCA_LABELS, type Cobranca } from '../../finance/cobrancas';
import { chaveParaBr, dataBr } from '../../finance/formato';
import { formatMoney } from '../../format';
import { rotuloFormaPagamento } from '../../ledger/exibicao';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { PrintButton } from '../../ui/PrintButton';

export function CobrancaCard({ cobranca: c, onEdit, onDelete }: { cobranca: Cobranca; onEdit: () => void; onDelete: () => void }) {
  return (
    <article className="fin-card" data-cobranca={c.id}>
      <div className="fin-card-head">
        <strong>{c.clienteNome}</strong>
        <span className={`status-badge status-${c.status}`}>
          {STATUS_COBRANCA_LABELS[c.status as keyof typeof STATUS_COBRANCA_LABELS] ?? c.status}
        </span>
        {canEdit() ? (
          <button type="button" className="movx-btn" title="Editar cobrança" onClick={onEdit}>
            ✏️
          </button>
        ) : null}
        {canDelete() ? (
          <button type="button" className="movx-btn" title="Excluir cobrança" onClick={onDelete}>
            🗑️
          </button>
        ) : null}
      </div>
      <div>Valor: {formatMoney(typeof c.valor === 'number' ? c.valor : 0)}</div>
      <div>Descrição: {c.descricao}</div>
      <div>Vencimento: {chaveParaBr(c.vencimento)}</div>
      {c.formaPagamento ? <div>Pagamento: {rotuloFormaPagamento(c.formaPagamento)}</div> : null}
      {c.observacoes ? <div>Observações: {c.observacoes}</div> : null}
      <div className="fin-muted">Criada em: {Number.isNaN(Date.parse(c.dataCriacao)) ? '' : dataBr(new Date(c.dataCriacao))}</div>
      <div className="fin-card-actions">
        <WhatsAppButton telefone="" pdfSource={{ type: 'charge', id: c.id }} />
        <PrintButton onPrint={() => void printDocument({ type: 'charge', id: c.id })} />
      </div>
    </article>
  );
}

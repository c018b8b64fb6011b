// One receipt in the list: number, kind, method, amount, customer (or a
// one-off), description, and its delete, WhatsApp and print buttons.
import { dataBr } from '../../finance/formato';
import { formatMoney } from '../../format';
import { FORMA_RECIBO_LABELS, TIPO_RECIBO_LABELS, type Recibo } from '../../finance/recibos';
import { printDocument } from '../../printing/print-entry';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { PrintButton } from '../../ui/PrintButton';

export function ReciboCard({ recibo: r, podeExcluir, onDelete }: { recibo: Recibo; podeExcluir: boolean; onDelete: () => void }) {
  return (
    <article className="fin-card" data-recibo={r.numero}>
      <div className="fin-card-head">
        <strong>Recibo #{r.numero}</strong>
        <span>{TIPO_RECIBO_LABELS[r.tipo] ?? r.tipo}</span>
        <span className="chip">{FORMA_RECIBO_LABELS[r.formaPagamento] ?? r.formaPagamento}</span>
        {podeExcluir ? (
          <button type="button" className="movx-btn" title="Excluir recibo" onClick={onDelete}>
            🗑️
          </button>
        ) : null}
      </div>
      <div className="fin-card-valor">{formatMoney(typeof r.valor === 'number' ? r.valor : 0)}</div>
      <div>Cliente: {r.clienteNome?.trim() ? r.clienteNome : <span className="fin-muted">Avulso</span>}</div>
      <div>{r.descricao}</div>
      {r.observacoes ? (
        <div className="fin-obs">
          <strong>Observações</strong> {r.observacoes}
        </div>
      ) : null}
      <div className="fin-muted">{Number.isNaN(Date.parse(r.data)) ? '' : dataBr(new Date(r.data))} · PDF 80mm disponível</div>
      <div className="fin-card-actions">
        <WhatsAppButton telefone="" pdfSource={{ type: 'receipt', id: r.id }} />
        <PrintButton onPrint={() => void printDocument({ type: 'receipt', id: r.id })} />
      </div>
    </article>
  );
}

// One return of the list: customer, numbers, amount, reason, remarks and
// date, with the WhatsApp/PDF button and (for those allowed) delete.
import { Guard } from '../../access/Guard';
import { canDelete } from '../../access/permissions';
import { formatNumeroDevolucao } from '../../printing/documents';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import type { Devolucao } from '../../sales/types';
import { formatMoney } from '../../format';
import { itensCount, printDataDevolucao } from './devolucao-model';

const DEVOLUCAO_CARD_TEXTS = {
  excluir: 'Excluir devolução',
  itens: (n: number) => `${n} item(ns)`,
  motivo: 'Motivo',
  observacoes: 'Observações',
  data: 'Data:',
  pdf: 'PDF 80mm disponível',
} as const;

const T = DEVOLUCAO_CARD_TEXTS;

export function DevolucaoCard({ devolucao: d, onExcluir }: { devolucao: Devolucao; onExcluir: (d: Devolucao) => void }) {
  const n = itensCount(d);
  return (
    <div className="devolucao-card">
      <div className="devolucao-card-head">
        <h3>{d.clienteNome}</h3>
        <WhatsAppButton telefone="" pdfSource={{ printData: printDataDevolucao(d), fileName: `devolucao_${formatNumeroDevolucao(d.id)}` }} />
        <Guard allowed={canDelete()}>
          <button type="button" className="btn-icon" title={T.excluir} onClick={() => onExcluir(d)}>
            🗑️
          </button>
        </Guard>
      </div>
      <div className="devolucao-chips">
        <span className="devolucao-chip">{formatNumeroDevolucao(d.id)}</span>
        {typeof d.vendaNumero === 'string' && d.vendaNumero && <span className="devolucao-chip">{d.vendaNumero}</span>}
        {n > 0 && <span className="devolucao-chip">{T.itens(n)}</span>}
      </div>
      <strong className="devolucao-valor">{formatMoney(typeof d.valorDevolvido === 'number' ? d.valorDevolvido : 0)}</strong>
      <p>
        <strong>{T.motivo}</strong> {d.motivo}
      </p>
      {typeof d.observacoes === 'string' && d.observacoes && (
        <p>
          <strong>{T.observacoes}</strong> {d.observacoes}
        </p>
      )}
      <p className="devolucao-data">
        <strong>{T.data}</strong> {new Date(String(d.data ?? '')).toLocaleDateString('pt-BR')}
        <span className="devolucao-pdf-note">{T.pdf}</span>
      </p>
    </div>
  );
}

// The receipt's form: what the modal edits and the modal itself (customer or
// a one-off name, kind, method, amount, description).
import { FORMA_RECIBO_LABELS, TIPO_RECIBO_LABELS } from '../../finance/recibos';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { Modal } from '../../ui/Modal';

export interface Form {
  clienteId: string;
  avulso: string;
  tipo: string;
  forma: string;
  valor: string;
  descricao: string;
  observacoes: string;
}
export const FORM_VAZIO: Form = { clienteId: '', avulso: '', tipo: 'venda', forma: 'dinheiro', valor: '', descricao: '', observacoes: '' };

interface ReciboFormModalProps {
  form: Form;
  onChange: (patch: Partial<Form>) => void;
  onClose: () => void;
  onGenerate: () => void;
  onNewClient: () => void;
}

export function ReciboFormModal({ form, onChange, onClose, onGenerate, onNewClient }: ReciboFormModalProps) {
  return (
    <Modal
      isOpen
      onClose={onClose}
      title="Gerar Recibo"
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn-primary" onClick={onGenerate}>
            Gerar
          </button>
        </>
      }
    >
      <label className="form-field">
        <span>Cliente</span>
        <ClientAutocomplete
          value={form.clienteId}
          onChange={(id) => onChange({ clienteId: id, avulso: id ? '' : form.avulso })}
          onNewClient={onNewClient}
        />
      </label>
      {!form.clienteId ? (
        <label className="form-field">
          <span>Nome do Cliente (avulso) *</span>
          <input value={form.avulso} placeholder="Ex.: João da Silva" onChange={(e) => onChange({ avulso: e.target.value })} />
        </label>
      ) : null}
      <label className="form-field">
        <span>Tipo *</span>
        <select value={form.tipo} onChange={(e) => onChange({ tipo: e.target.value })}>
          {Object.entries(TIPO_RECIBO_LABELS).map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <label className="form-field">
        <span>Pagamento *</span>
        <select value={form.forma} onChange={(e) => onChange({ forma: e.target.value })}>
          {Object.entries(FORMA_RECIBO_LABELS).map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <label className="form-field">
        <span>Valor (R$) *</span>
        <input type="number" min={0} step={0.01} placeholder="0,00" value={form.valor} onChange={(e) => onChange({ valor: e.target.value })} />
      </label>
      <label className="form-field">
        <span>Descrição *</span>
        <textarea
          rows={3}
          placeholder="Descreva o que está sendo recebido…"
          value={form.descricao}
          onChange={(e) => onChange({ descricao: e.target.value })}
        />
      </label>
      <label className="form-field">
        <span>Observações</span>
        <textarea rows={2} placeholder="Opcional" value={form.observacoes} onChange={(e) => onChange({ observacoes: e.target.value })} />
      </label>
    </Modal>
  );
}

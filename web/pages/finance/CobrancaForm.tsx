// The receivable's form: what the modal edits, the record it sends, and the
// modal itself (customer, amount, due date, status, method once paid).
import { STATUS_COBRANCA_LABELS, type Cobranca } from '../../finance/cobrancas';
import type { Cliente } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { Modal } from '../../ui/Modal';

const FORMAS: ReadonlyArray<[string, string]> = [
  ['dinheiro', 'Dinheiro'],
  ['cartao', 'Cartão'],
  ['pix', 'PIX'],
  ['outro', 'Outro'],
];

export interface Form {
  id: string | null;
  clienteId: string;
  valor: string;
  vencimento: string;
  status: string;
  forma: string;
  descricao: string;
  observacoes: string;
}

export const novoForm = (): Form => ({
  id: null,
  clienteId: '',
  valor: '',
  vencimento: '',
  status: 'pendente',
  forma: 'dinheiro',
  descricao: '',
  observacoes: '',
});

// The record the form sends: leaving `paga` sends the payment fields without
// a value, which removes them from the stored row.
export function registroDoForm(form: Form, cliente: Cliente, valor: number, agora = new Date()): Partial<Cobranca> {
  const paga = form.status === 'paga';
  const obs = form.observacoes.trim();
  return {
    clienteId: cliente.id,
    clienteNome: cliente.nome,
    descricao: form.descricao,
    valor,
    vencimento: form.vencimento,
    status: form.status,
    formaPagamento: paga ? form.forma : undefined,
    dataPagamento: paga ? agora.toISOString() : undefined,
    observacoes: obs ? form.observacoes : undefined,
  };
}

interface CobrancaFormModalProps {
  form: Form;
  onChange: (patch: Partial<Form>) => void;
  onClose: () => void;
  onSave: () => void;
  onNewClient: () => void;
  onQuickCreate: (nome: string) => void;
}

export function CobrancaFormModal({ form, onChange, onClose, onSave, onNewClient, onQuickCreate }: CobrancaFormModalProps) {
  return (
    <Modal
      isOpen
      onClose={onClose}
      title={form.id ? 'Editar Cobrança' : 'Nova Cobrança'}
      footer={
        <>
          <button type="button" className="btn" onClick={onClose}>
            Cancelar
          </button>
          <button type="button" className="btn btn-primary" onClick={onSave}>
            {form.id ? 'Salvar' : 'Criar'}
          </button>
        </>
      }
    >
      <label className="form-field">
        <span>Cliente *</span>
        <ClientAutocomplete
          value={form.clienteId}
          required
          onChange={(id) => onChange({ clienteId: id })}
          onNewClient={form.id === null ? onNewClient : undefined}
          onQuickCreate={onQuickCreate}
        />
      </label>
      <label className="form-field">
        <span>Valor *</span>
        <input type="number" step={0.01} value={form.valor} onChange={(e) => onChange({ valor: e.target.value })} />
      </label>
      <label className="form-field">
        <span>Vencimento *</span>
        <input type="date" value={form.vencimento} onChange={(e) => onChange({ vencimento: e.target.value })} />
      </label>
      <label className="form-field">
        <span>Status *</span>
        <select value={form.status} onChange={(e) => onChange({ status: e.target.value })}>
          {Object.entries(STATUS_COBRANCA_LABELS).map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      {form.status === 'paga' ? (
        <label className="form-field">
          <span>Forma de Pagamento</span>
          <select value={form.forma} onChange={(e) => onChange({ forma: e.target.value })}>
            {FORMAS.map(([v, l]) => (
              <option key={v} value={v}>
                {l}
              </option>
            ))}
          </select>
        </label>
      ) : null}
      <label className="form-field">
        <span>Descrição *</span>
        <input value={form.descricao} onChange={(e) => onChange({ descricao: e.target.value })} />
      </label>
      <label className="form-field">
        <span>Observações</span>
        <textarea rows={3} value={form.observacoes} onChange={(e) => onChange({ observacoes: e.target.value })} />
      </label>
    </Modal>
  );
}

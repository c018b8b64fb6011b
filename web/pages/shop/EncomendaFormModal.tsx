// The customer-order dialog: customer picker, product, quantity, supplier,
// amount, status, expected date and notes.
import type { FormEvent } from 'react';
import { ENCOMENDA_STATUS_LABELS } from '../../shop/encomendas';
import type { StatusEncomenda } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { Modal } from '../../ui/Modal';
import { ENCOMENDAS_PAGE_TEXTS, FORM_STATUSES, type EncomendaForm } from './encomendas-model';

interface EncomendaFormModalProps {
  open: boolean;
  editing: boolean;
  form: EncomendaForm;
  saving: boolean;
  set: <K extends keyof EncomendaForm>(key: K, value: EncomendaForm[K]) => void;
  onClose: () => void;
  onSubmit: (ev?: FormEvent) => Promise<void>;
}

export function EncomendaFormModal({ open, editing, form, saving, set, onClose, onSubmit }: EncomendaFormModalProps) {
  return (
    <Modal isOpen={open} onClose={onClose} title={editing ? ENCOMENDAS_PAGE_TEXTS.tituloEditar : ENCOMENDAS_PAGE_TEXTS.tituloNova} size="md">
      <form className="standard-form" id="encomenda-form" onSubmit={(ev) => void onSubmit(ev)}>
        <div className="form-grid">
          <label>
            Cliente *
            <ClientAutocomplete
              value={form.clienteId}
              onChange={(id) => set('clienteId', id)}
              placeholder={ENCOMENDAS_PAGE_TEXTS.buscarCliente}
              required
            />
          </label>
          <label>
            Produto *
            <input className="form-input" required value={form.produto} onChange={(ev) => set('produto', ev.target.value)} />
          </label>
          <label>
            Quantidade *
            <input className="form-input" type="number" min={1} value={form.quantidade} onChange={(ev) => set('quantidade', ev.target.value)} />
          </label>
          <label>
            Fornecedor
            <input className="form-input" value={form.fornecedor} onChange={(ev) => set('fornecedor', ev.target.value)} />
          </label>
          <label>
            Valor
            <input className="form-input" type="number" step="0.01" value={form.valor} onChange={(ev) => set('valor', ev.target.value)} />
          </label>
          <label>
            Status *
            <select className="form-input" required value={form.status} onChange={(ev) => set('status', ev.target.value as StatusEncomenda)}>
              {FORM_STATUSES.map((s) => (
                <option key={s} value={s}>
                  {ENCOMENDA_STATUS_LABELS[s]}
                </option>
              ))}
            </select>
          </label>
          <label>
            Previsão de Entrega
            <input className="form-input" type="date" value={form.dataPrevisao} onChange={(ev) => set('dataPrevisao', ev.target.value)} />
          </label>
          <label className="form-grid-full">
            Observações
            <textarea className="form-textarea" rows={3} value={form.observacoes} onChange={(ev) => set('observacoes', ev.target.value)} />
          </label>
        </div>
        <div className="form-actions">
          <button type="button" className="btn-secondary" onClick={onClose}>
            Cancelar
          </button>
          <button type="submit" className="btn-primary" disabled={saving}>
            {editing ? 'Salvar' : 'Criar'}
          </button>
        </div>
      </form>
    </Modal>
  );
}

// The form of a new return: customer, the sale returned, the amount handed
// back, the reason and remarks. The checks and the save live in the page;
// both pickers ask the host's index as the user types.
import type { FormEvent } from 'react';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { SearchSelect } from '../../ui/SearchSelect';
import type { useVendasDevolucao } from './useVendasDevolucao';

export const DEVOLUCAO_FORM_ID = 'devolucao-form';

export interface DevolucaoForm {
  clienteId: string;
  vendaId: string;
  valor: string;
  motivo: string;
  observacoes: string;
}

interface DevolucaoFormularioProps {
  form: DevolucaoForm;
  mudar: (patch: Partial<DevolucaoForm>) => void;
  vendas: ReturnType<typeof useVendasDevolucao>;
  onSubmit: (e?: FormEvent) => void;
}

export function DevolucaoFormulario({ form, mudar, vendas, onSubmit }: DevolucaoFormularioProps) {
  return (
    <form id={DEVOLUCAO_FORM_ID} className="standard-form" onSubmit={onSubmit} noValidate>
      <label>
        Cliente
        <ClientAutocomplete
          value={form.clienteId}
          onChange={(id) => mudar({ clienteId: id })}
          placeholder="Buscar cliente por nome, telefone ou CPF..."
          required
        />
      </label>
      <label>
        Venda
        <SearchSelect
          options={vendas.opcoes}
          onSearch={vendas.buscar}
          selected={vendas.selecionada}
          hasMore={vendas.maisResultados}
          value={form.vendaId}
          onChange={(id) => {
            vendas.escolher(id);
            mudar({ vendaId: id });
          }}
          placeholder="Buscar venda por cliente, numero ou valor..."
          emptyLabel="Nenhuma venda encontrada."
          required
        />
      </label>
      <label>
        Valor Devolvido
        <input className="form-input" type="number" step="0.01" required value={form.valor} onChange={(e) => mudar({ valor: e.target.value })} />
      </label>
      <label>
        Motivo
        <input className="form-input" required value={form.motivo} onChange={(e) => mudar({ motivo: e.target.value })} />
      </label>
      <label>
        Observações
        <textarea className="form-textarea" rows={3} value={form.observacoes} onChange={(e) => mudar({ observacoes: e.target.value })} />
      </label>
    </form>
  );
}

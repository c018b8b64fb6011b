// The customer form's fields, in the order the checks run.
import { MaskedInput } from '../../ui/MaskedInput';
import { WhatsAppIcon } from '../../ui/WhatsAppIcon';
import { CLIENTES_PAGE_TEXTS, type ClienteForm } from './clientes-model';

export function ClienteFields({ form, set }: { form: ClienteForm; set: (patch: Partial<ClienteForm>) => void }) {
  const field = (key: keyof ClienteForm) => ({ value: form[key], onChange: (e: { target: { value: string } }) => set({ [key]: e.target.value }) });
  return (
    <>
      <p className="form-validation-hint">{CLIENTES_PAGE_TEXTS.corrijaCampos}</p>
      <div className="form-grid">
        <label>
          Nome
          <input className="form-input" required autoFocus {...field('nome')} />
        </label>
        <label>
          Email
          <input className="form-input" type="email" placeholder="cliente@email.com" {...field('email')} />
        </label>
        <label>
          Telefone
          <span className="input-with-action">
            <MaskedInput
              className="form-input"
              mask="phone"
              placeholder="(11) 98765-4321"
              value={form.telefone}
              onChange={(v) => set({ telefone: v })}
            />
            {form.telefone.trim() !== '' && <WhatsAppIcon telefone={form.telefone} className="inline" />}
          </span>
        </label>
        <label>
          CPF
          <MaskedInput className="form-input" mask="cpf" placeholder="123.456.789-09" value={form.cpf} onChange={(v) => set({ cpf: v })} />
        </label>
        <label>
          Endereço
          <input className="form-input" {...field('endereco')} />
        </label>
        <label>
          Cidade
          <input className="form-input" {...field('cidade')} />
        </label>
        <label>
          Estado
          <input className="form-input" {...field('estado')} />
        </label>
        <label>
          CEP
          <MaskedInput className="form-input" mask="cep" placeholder="01310-100" value={form.cep} onChange={(v) => set({ cep: v })} />
        </label>
        <label className="form-grid-full">
          Observações
          <textarea className="form-textarea" rows={3} {...field('observacoes')} />
        </label>
      </div>
    </>
  );
}

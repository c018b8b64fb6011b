// The company tab: the profile that printed documents carry in their head.
import { Guard, isAdmin } from '../../access';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { FORM_INPUTS, type useCompanyForm } from './useCompanyForm';

interface CompanyTabProps {
  company: ReturnType<typeof useCompanyForm>;
  loadError: string | null;
}

export function CompanyTab({ company, loadError }: CompanyTabProps) {
  return (
    <div className="config-card">
      <h2>{CONFIG_TEXTS.companyCard}</h2>
      <p className="config-hint">{CONFIG_TEXTS.companyHint}</p>
      {loadError && <p className="config-error">{CONFIG_TEXTS.companyLoadError + loadError}</p>}
      <Guard allowed={isAdmin()} mode="disable" reason={CONFIG_TEXTS.companyReason}>
        <form
          className="config-form"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            void company.onSave();
          }}
        >
          {FORM_INPUTS.map((i) => (
            <label key={i.field} className={i.wide ? 'config-field wide' : 'config-field'}>
              <span>{i.label}</span>
              <input
                name={i.field}
                value={company.form[i.field]}
                placeholder={i.placeholder}
                inputMode={i.inputMode}
                type={i.inputMode === 'tel' ? 'tel' : 'text'}
                required={i.field === 'nome_fantasia'}
                disabled={company.saving}
                onChange={company.edit(i.field)}
              />
            </label>
          ))}
          <button type="button" className="config-link" disabled={company.saving} onClick={() => company.setAdvanced((a) => !a)}>
            {company.advanced ? CONFIG_TEXTS.hideAdvanced : CONFIG_TEXTS.showAdvanced}
          </button>
          {company.advanced && (
            <label className="config-field wide">
              <span>Mensagem do Rodapé (opcional)</span>
              <textarea
                name="mensagem_rodape"
                rows={3}
                value={company.form.mensagem_rodape}
                placeholder="Ex: Obrigado pela preferência!"
                disabled={company.saving}
                onChange={company.edit('mensagem_rodape')}
              />
            </label>
          )}
          <div className="config-actions">
            <button type="submit" className="btn-primary" disabled={company.saving}>
              {company.saving ? CONFIG_TEXTS.saving : CONFIG_TEXTS.save}
            </button>
            <button type="button" disabled={company.saving} onClick={() => void company.onRefresh()}>
              {CONFIG_TEXTS.refresh}
            </button>
            <button type="button" className="btn-danger" disabled={company.saving} onClick={() => void company.onRemove()}>
              {CONFIG_TEXTS.remove}
            </button>
          </div>
        </form>
      </Guard>
    </div>
  );
}

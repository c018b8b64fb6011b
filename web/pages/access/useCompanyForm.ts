// The company form of the settings: it follows the stored company until the
// user edits it, and then keeps the edit through refreshes until it is saved
// or removed. `logo_url` has no input and is saved back as it was.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { COMPANY_OPTIONAL_FIELDS, removeCompany, saveCompany, type Company, type CompanyFields } from '../../access';
import { contactError } from '../../format';
import { errorText } from '../../platform';
import { showToast } from '../../ui';
import { CONFIG_TEXTS } from './configuracoes-texts';
import { useSubmitOnce } from '../../ui/useSubmitOnce';

const COMPANY_FIELDS = ['nome_fantasia', ...COMPANY_OPTIONAL_FIELDS] as const;
type CompanyForm = Record<(typeof COMPANY_FIELDS)[number], string>;

const EMPTY_FORM: CompanyForm = Object.fromEntries(COMPANY_FIELDS.map((f) => [f, ''])) as CompanyForm;

export const FORM_INPUTS: ReadonlyArray<{
  field: Exclude<keyof CompanyForm, 'logo_url' | 'mensagem_rodape'>;
  label: string;
  placeholder: string;
  inputMode?: 'numeric' | 'tel';
  wide?: boolean;
}> = [
  { field: 'nome_fantasia', label: 'Nome Fantasia *', placeholder: 'Ex: Kestrova' },
  { field: 'razao_social', label: 'Razão Social', placeholder: 'Ex: Kestrova Comércio de Eletrônicos Ltda' },
  { field: 'cnpj', label: 'CNPJ', placeholder: '00.000.000/0000-00', inputMode: 'numeric' },
  { field: 'telefone', label: 'Telefone', placeholder: '(11) 99999-9999', inputMode: 'tel' },
  { field: 'endereco', label: 'Endereço', placeholder: 'Rua, número, bairro', wide: true },
  { field: 'cidade', label: 'Cidade', placeholder: 'Ex: São Paulo' },
  { field: 'estado', label: 'Estado', placeholder: 'SP' },
  { field: 'cep', label: 'CEP', placeholder: '00000-000', inputMode: 'numeric' },
];

function versionMark(company: Company | null): string {
  if (!company) return '';
  const c = company as Record<string, unknown>;
  return String(c.updated_at || c.created_at || c.id || '');
}

function toForm(company: Company | null): CompanyForm {
  const c = (company ?? {}) as Record<string, unknown>;
  return Object.fromEntries(
    COMPANY_FIELDS.map((f) => [f, typeof c[f] === 'string' ? (c[f] as string) : c[f] == null ? '' : String(c[f])]),
  ) as CompanyForm;
}

export function useCompanyForm(company: Company | null, refreshCompany: () => Promise<unknown>) {
  const [form, setForm] = useState<CompanyForm>(EMPTY_FORM);
  const dirty = useRef(false);
  const lastMark = useRef<string | null>(null);
  const { busy: saving, run } = useSubmitOnce();
  const [advanced, setAdvanced] = useState(false);

  useEffect(() => {
    const mark = versionMark(company);
    if (mark === lastMark.current || dirty.current) return;
    lastMark.current = mark;
    setForm(toForm(company));
  }, [company]);

  const edit = (field: keyof CompanyForm) => (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    dirty.current = true;
    const value = e.target.value;
    setForm((f) => ({ ...f, [field]: value }));
  };

  const onSave = async () => {
    if (form.nome_fantasia.trim() === '') {
      showToast(CONFIG_TEXTS.nameRequired, 'warning');
      return;
    }
    const invalido = contactError({ cnpj: form.cnpj, telefone: form.telefone, cep: form.cep });
    if (invalido) {
      showToast(invalido, 'error');
      return;
    }
    await run(async () => {
      try {
        const fields: CompanyFields = {};
        for (const f of COMPANY_FIELDS) if (form[f] !== '') fields[f] = form[f];
        const result = await saveCompany(fields);
        if (result.success) {
          dirty.current = false;
          lastMark.current = null;
          showToast(CONFIG_TEXTS.saved, 'success');
          await refreshCompany();
        } else {
          showToast(result.error || CONFIG_TEXTS.saveFailed, 'error');
        }
      } catch (err) {
        showToast(errorText(err, CONFIG_TEXTS.saveFailed), 'error');
      }
    });
  };

  const onRefresh = async () => {
    await refreshCompany();
    showToast(CONFIG_TEXTS.refreshed, 'info');
  };

  const onRemove = async () => {
    if (!window.confirm(CONFIG_TEXTS.removeConfirm)) return;
    await run(async () => {
      try {
        const result = await removeCompany();
        if (result.success) {
          showToast(CONFIG_TEXTS.removed, 'success');
          dirty.current = false;
          await refreshCompany();
          setForm(EMPTY_FORM);
        } else {
          showToast(result.error || CONFIG_TEXTS.removeFailed, 'error');
        }
      } catch (err) {
        showToast(errorText(err, CONFIG_TEXTS.removeFailed), 'error');
      }
    });
  };

  return { form, saving, advanced, setAdvanced, edit, onSave, onRefresh, onRemove };
}

// The order form's state as one reducer: the fields, whether the modal is
// open and for which order, the "Outro" accessory's text and the warranty
// terms' text. Pure, so the rules of a fresh settings read (it replaces the
// defaults the form opened with, never what the user changed) run without a
// DOM.
import { useReducer } from 'react';
import {
  comporDefeitos,
  definirTextoOutro,
  formDaOrdem,
  formVazio,
  GARANTIA_PADRAO,
  marcarOutro,
  mesesIniciais,
  textoOutro,
  type GarantiaSettings,
  type OrdemForm,
} from '../../service-orders/formulario';
import type { OrdemServico } from '../../service-orders/types';

export interface OrdemFormState {
  open: boolean;
  editing: OrdemServico | null;
  form: OrdemForm;
  outroTexto: string;
  termosTexto: string;
}

export type OrdemFormAction =
  | { [K in keyof OrdemForm]: { type: 'campo'; key: K; value: OrdemForm[K] } }[keyof OrdemForm]
  | { type: 'defeitos'; marcados: string[]; avulso: string }
  /** a new brand empties the model: the list of models follows the brand */
  | { type: 'marca'; marca: string }
  /** only credit has instalments */
  | { type: 'forma'; forma: string }
  | { type: 'outroMarcado'; on: boolean }
  | { type: 'outroTexto'; texto: string }
  | { type: 'termos'; texto: string }
  /** the settings read as the page opens fill the terms the user has not written */
  | { type: 'termosSeVazio'; texto: string }
  | { type: 'vazio'; settings: GarantiaSettings; tecnico: string; open: boolean }
  | { type: 'edicao'; ordem: OrdemServico; settings: GarantiaSettings }
  | { type: 'settingsNovos'; antes: GarantiaSettings; depois: GarantiaSettings }
  | { type: 'fechar' };

export const snapshotDe = (o: OrdemServico): string => (typeof o.warranty_terms_snapshot === 'string' ? o.warranty_terms_snapshot : '');

export function estadoInicial(tecnico: string): OrdemFormState {
  return { open: false, editing: null, form: formVazio(GARANTIA_PADRAO, tecnico), outroTexto: '', termosTexto: '' };
}

export function ordemFormReducer(state: OrdemFormState, action: OrdemFormAction): OrdemFormState {
  const form = (patch: Partial<OrdemForm>): OrdemFormState => ({ ...state, form: { ...state.form, ...patch } });
  switch (action.type) {
    case 'campo':
      return form({ [action.key]: action.value });
    case 'defeitos':
      return form({ defeitos_selecionados: action.marcados, defeito_descricao: action.avulso, ...comporDefeitos(action.marcados, action.avulso) });
    case 'marca':
      return form({ marca: action.marca, modelo: '' });
    case 'forma':
      return form({ formaPagamento: action.forma, parcelas: action.forma === 'credito' ? state.form.parcelas : 1 });
    case 'outroMarcado':
      return { ...state, outroTexto: '', form: { ...state.form, acessorios: marcarOutro(state.form.acessorios, action.on) } };
    case 'outroTexto':
      return { ...state, outroTexto: action.texto, form: { ...state.form, acessorios: definirTextoOutro(state.form.acessorios, action.texto) } };
    case 'termos':
      return { ...state, termosTexto: action.texto };
    case 'termosSeVazio':
      return state.termosTexto ? state : { ...state, termosTexto: action.texto };
    case 'vazio':
      return {
        open: action.open,
        editing: null,
        form: formVazio(action.settings, action.tecnico),
        outroTexto: '',
        termosTexto: action.settings.warranty_terms,
      };
    case 'edicao': {
      const o = action.ordem;
      return {
        open: true,
        editing: o,
        form: formDaOrdem(o, action.settings),
        outroTexto: textoOutro(Array.isArray(o.acessorios) ? o.acessorios : []),
        termosTexto: snapshotDe(o) || action.settings.warranty_terms,
      };
    }
    case 'settingsNovos': {
      const { antes, depois } = action;
      const f = state.form;
      return {
        ...state,
        termosTexto: state.termosTexto === antes.warranty_terms ? depois.warranty_terms : state.termosTexto,
        form: {
          ...f,
          warranty_terms_enabled:
            f.warranty_terms_enabled === antes.warranty_terms_enabled ? depois.warranty_terms_enabled : f.warranty_terms_enabled,
          warranty_months: f.warranty_months === mesesIniciais(antes) ? mesesIniciais(depois) : f.warranty_months,
        },
      };
    }
    case 'fechar':
      return { ...state, open: false, editing: null };
  }
}

export function useOrdemForm(tecnico: () => string) {
  return useReducer(ordemFormReducer, undefined, () => estadoInicial(tecnico()));
}

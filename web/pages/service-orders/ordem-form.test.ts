// The order form's reducer: a settings read that answers after the form
// opened replaces only what still holds the old defaults.
import { describe, expect, it } from 'vitest';
import { GARANTIA_PADRAO, type GarantiaSettings } from '../../service-orders/formulario';
import { estadoInicial, ordemFormReducer, type OrdemFormState } from './ordem-form';

const antes: GarantiaSettings = { ...GARANTIA_PADRAO, warranty_terms: 'Termos antigos', default_warranty_months: 3 };
const depois: GarantiaSettings = {
  ...GARANTIA_PADRAO,
  warranty_terms: 'Termos da loja',
  warranty_terms_enabled: false,
  default_warranty_months: 6,
  warranty_months_pinned: true,
};

function aberto(): OrdemFormState {
  return ordemFormReducer(estadoInicial('Bruno'), { type: 'vazio', settings: antes, tecnico: 'Bruno', open: true });
}

describe('fresh settings after the form opened', () => {
  it('replace the terms, months and switch the form still holds from the old defaults', () => {
    const s = ordemFormReducer(aberto(), { type: 'settingsNovos', antes, depois });
    expect([s.termosTexto, s.form.warranty_months, s.form.warranty_terms_enabled]).toEqual(['Termos da loja', 6, false]);
  });

  it('keep what the user changed meanwhile', () => {
    let s = ordemFormReducer(aberto(), { type: 'termos', texto: 'Sem garantia para tela' });
    s = ordemFormReducer(s, { type: 'campo', key: 'warranty_months', value: 12 });
    s = ordemFormReducer(s, { type: 'settingsNovos', antes, depois });
    expect([s.termosTexto, s.form.warranty_months]).toEqual(['Sem garantia para tela', 12]);
  });

  it('the first read fills only empty terms', () => {
    const vazio = ordemFormReducer(estadoInicial('Bruno'), { type: 'termosSeVazio', texto: 'Termos da loja' });
    const escrito = ordemFormReducer({ ...estadoInicial('Bruno'), termosTexto: 'meu texto' }, { type: 'termosSeVazio', texto: 'Termos da loja' });
    expect([vazio.termosTexto, escrito.termosTexto]).toEqual(['Termos da loja', 'meu texto']);
  });
});

describe('fields that follow another', () => {
  it('a new brand empties the model, and leaving credit resets the instalments to 1', () => {
    let s = ordemFormReducer(aberto(), { type: 'campo', key: 'modelo', value: 'Galaxy A23' });
    s = ordemFormReducer(s, { type: 'marca', marca: 'Motorola' });
    s = ordemFormReducer(s, { type: 'forma', forma: 'credito' });
    s = ordemFormReducer(s, { type: 'campo', key: 'parcelas', value: 3 });
    const credito = s.form.parcelas;
    s = ordemFormReducer(s, { type: 'forma', forma: 'pix' });
    expect([s.form.modelo, credito, s.form.parcelas]).toEqual(['', 3, 1]);
  });
});

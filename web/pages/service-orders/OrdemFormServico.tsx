// The second half of the order form: warranty months, technician (fixed as
// the default per store) and status, the amounts and, once concluded, the
// payment, the financial summary, the accessories handed over, the warranty
// terms and the notes.
import type { Dispatch } from 'react';
import { formatMoney } from '../../format';
import { ResumoFinanceiro } from '../../sales/ResumoFinanceiro';
import { TermosGarantiaSection } from '../../service-orders/TermosGarantiaSection';
import {
  ACESSORIOS_LISTADOS,
  FORMAS_PAGAMENTO_OS,
  STATUS_FORM_LABELS,
  contadorAcessorios,
  marcarAcessorio,
  mesesRotulo,
  outroMarcado,
  type GarantiaSettings,
  type OrdemForm,
  type TecnicoFixo,
  type TotaisForm,
} from '../../service-orders/formulario';
import type { StatusOrdem } from '../../service-orders/types';
import type { OrdemFormAction, OrdemFormState } from './ordem-form';

export interface OrdemFormServicoProps {
  state: OrdemFormState;
  dispatch: Dispatch<OrdemFormAction>;
  settings: GarantiaSettings;
  onSettingsSaved: (s: GarantiaSettings) => void;
  totais: TotaisForm;
  tecFixo: TecnicoFixo;
  onTecnico: (nome: string) => void;
  onFixo: (on: boolean) => void;
}

function lerPositivo(text: string): boolean {
  const n = Number(String(text ?? '').replace(',', '.'));
  return Number.isFinite(n) && n > 0;
}

export function OrdemFormServico({ state, dispatch, settings, onSettingsSaved, totais, tecFixo, onTecnico, onFixo }: OrdemFormServicoProps) {
  const { form } = state;
  const campo = <K extends keyof OrdemForm>(key: K, value: OrdemForm[K]) => dispatch({ type: 'campo', key, value } as OrdemFormAction);
  const outro = outroMarcado(form.acessorios);
  const mesesFixos = settings.warranty_months_pinned;
  return (
    <>
      <div className="os-form-grid">
        <label className="os-field">
          <span>Garantia (1 a 12 meses)</span>
          <select
            className="form-select"
            name="warranty_months"
            disabled={mesesFixos}
            value={mesesFixos ? settings.default_warranty_months : form.warranty_months}
            onChange={(e) => campo('warranty_months', Number(e.target.value))}
          >
            {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
              <option key={n} value={n}>
                {mesesRotulo(n)}
              </option>
            ))}
          </select>
          {mesesFixos ? (
            <small className="os-hint">{`📌 Garantia padrão fixada nas configurações: ${mesesRotulo(settings.default_warranty_months)}`}</small>
          ) : null}
        </label>
        <div className="os-field">
          <label>
            <span>Responsável/Técnico</span>
            <input
              className="form-input"
              name="tecnico"
              placeholder="Nome do técnico responsável"
              value={form.tecnico}
              onChange={(e) => onTecnico(e.target.value)}
            />
          </label>
          <label className="os-check">
            <input type="checkbox" checked={tecFixo.enabled} onChange={(e) => onFixo(e.target.checked)} />
            <span>Fixar como padrão</span>
          </label>
          {tecFixo.enabled && tecFixo.value.trim() ? <small className="os-hint">{`Padrão: ${tecFixo.value}`}</small> : null}
        </div>
        <label className="os-field">
          <span>Status *</span>
          <select className="form-select" name="status" required value={form.status} onChange={(e) => campo('status', e.target.value as StatusOrdem)}>
            {(Object.keys(STATUS_FORM_LABELS) as StatusOrdem[]).map((s) => (
              <option key={s} value={s}>
                {STATUS_FORM_LABELS[s]}
              </option>
            ))}
          </select>
        </label>
      </div>

      <div className="os-form-grid">
        <label className="os-field">
          <span>Valor da Peça (Uso Interno)</span>
          <input
            className="form-input"
            name="valorPecas"
            type="number"
            step="0.01"
            min="0"
            value={form.valorPecas}
            onChange={(e) => campo('valorPecas', e.target.value)}
          />
          <small className="os-hint field-hint">Custo da peça (não visível ao cliente)</small>
        </label>
        <label className="os-field">
          <span>Valor do Serviço (Total do Cliente)</span>
          <input
            className="form-input"
            name="valorServico"
            type="number"
            step="0.01"
            min="0"
            value={form.valorServico}
            onChange={(e) => campo('valorServico', e.target.value)}
          />
          <small className="os-hint field-hint">Valor cobrado do cliente</small>
        </label>
        <label className="os-field">
          <span>Total</span>
          <input className="form-input" name="total" readOnly value={formatMoney(totais.bruto)} />
        </label>
      </div>

      {form.status === 'concluida' ? (
        <div className="os-form-grid">
          <label className="os-field">
            <span>Forma de Pagamento</span>
            <select
              className="form-select"
              name="formaPagamento"
              value={form.formaPagamento}
              onChange={(e) => dispatch({ type: 'forma', forma: e.target.value })}
            >
              {FORMAS_PAGAMENTO_OS.map((f) => (
                <option key={f.value} value={f.value}>
                  {f.label}
                </option>
              ))}
            </select>
          </label>
          {form.formaPagamento === 'credito' ? (
            <label className="os-field">
              <span>Parcelas</span>
              <select className="form-select" name="parcelas" value={form.parcelas} onChange={(e) => campo('parcelas', Number(e.target.value))}>
                {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
                  <option key={n} value={n}>{`${n}x`}</option>
                ))}
              </select>
            </label>
          ) : null}
        </div>
      ) : (
        <p className="os-hint os-pagamento-hint">
          💡 O pagamento será definido quando a OS for <strong>Concluída</strong>.
        </p>
      )}

      {lerPositivo(form.valorServico) || lerPositivo(form.valorPecas) ? (
        <ResumoFinanceiro
          dados={{
            totalBruto: totais.bruto,
            desconto: 0,
            totalFinal: totais.bruto,
            taxaPercentual: totais.taxaPercentual,
            taxaValor: totais.taxaValor,
            totalLiquido: totais.bruto - totais.taxaValor,
            custoTotal: totais.pecas,
            lucroBruto: totais.bruto - totais.pecas,
            lucroLiquido: totais.bruto - totais.taxaValor - totais.pecas,
          }}
        />
      ) : null}

      <fieldset className="os-field os-acessorios">
        <legend>📦 Acessórios</legend>
        <p className="os-hint">
          Marque os acessórios que o cliente entregou junto com o aparelho. Esta seleção será registrada no checklist da OS e tem valor de confirmação
          entre as partes.
        </p>
        <div className="os-checks">
          {ACESSORIOS_LISTADOS.map((a) => (
            <label key={a} className="os-check">
              <input
                type="checkbox"
                checked={form.acessorios.includes(a)}
                onChange={(e) => campo('acessorios', marcarAcessorio(form.acessorios, a, e.target.checked))}
              />
              <span>{a}</span>
            </label>
          ))}
          <label className="os-check">
            <input type="checkbox" checked={outro} onChange={(e) => dispatch({ type: 'outroMarcado', on: e.target.checked })} />
            <span>Outro</span>
          </label>
        </div>
        {outro ? (
          <input
            className="form-input"
            name="acessorio_outro"
            maxLength={80}
            autoFocus
            placeholder="Descreva o acessório (ex: Smartwatch, Carregador wireless...)"
            value={state.outroTexto}
            onChange={(e) => dispatch({ type: 'outroTexto', texto: e.target.value })}
          />
        ) : null}
        {form.acessorios.length > 0 ? <p className="os-acessorios-contador">{contadorAcessorios(form.acessorios.length)}</p> : null}
      </fieldset>

      <fieldset className="os-field">
        <legend>Termos de Garantia</legend>
        <TermosGarantiaSection
          settings={settings}
          incluir={form.warranty_terms_enabled}
          onIncluirChange={(v) => campo('warranty_terms_enabled', v)}
          texto={state.termosTexto}
          onTextoChange={(texto) => dispatch({ type: 'termos', texto })}
          onSettingsSaved={onSettingsSaved}
        />
      </fieldset>

      <label className="os-field">
        <span>Observações</span>
        <textarea
          className="form-textarea"
          name="observacoes"
          rows={3}
          value={form.observacoes}
          onChange={(e) => campo('observacoes', e.target.value)}
        />
      </label>
    </>
  );
}

// The first half of the order form: the customer and the device (type, brand,
// model, colour), the reported defects, its condition, the unlock data and
// the technical report. The unlock data never leave the form but to the
// service: no draft, no log line.
import type { Dispatch } from 'react';
import { PatternLock } from '../../service-orders/PatternLock';
import type { OrdemForm } from '../../service-orders/formulario';
import { CORES_APARELHO, DEFEITOS_COMUNS, MARCAS_APARELHO, TIPOS_EQUIPAMENTO, getModelosPorMarca } from '../../service-orders/lists';
import type { Cliente } from '../../shop/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import type { OrdemFormAction, OrdemFormState } from './ordem-form';

export interface OrdemFormAparelhoProps {
  state: OrdemFormState;
  dispatch: Dispatch<OrdemFormAction>;
  onSelectCliente: (c: Cliente) => void;
  onQuickCreate: (nome: string) => void;
  onNewClient: () => void;
}

export function OrdemFormAparelho({ state, dispatch, onSelectCliente, onQuickCreate, onNewClient }: OrdemFormAparelhoProps) {
  const { form, editing } = state;
  const campo = <K extends keyof OrdemForm>(key: K, value: OrdemForm[K]) => dispatch({ type: 'campo', key, value } as OrdemFormAction);
  const modelos = getModelosPorMarca(form.marca);
  return (
    <>
      <p className="os-form-dica">Corrija os campos destacados antes de salvar.</p>
      <label className="os-field">
        <span>Cliente *</span>
        <ClientAutocomplete
          value={form.clienteId}
          onChange={(id) => campo('clienteId', id)}
          onSelectCliente={onSelectCliente}
          onQuickCreate={editing ? undefined : onQuickCreate}
          onNewClient={editing ? undefined : onNewClient}
          disabled={Boolean(editing)}
          placeholder="Digite o nome do cliente..."
          autoFocus
        />
      </label>
      <label className="os-field">
        <span>Celular do Cliente</span>
        <input
          className="form-input"
          name="clienteTelefone"
          placeholder="(00) 00000-0000"
          value={form.clienteTelefone}
          onChange={(e) => campo('clienteTelefone', e.target.value)}
        />
      </label>
      <div className="os-form-grid">
        <label className="os-field">
          <span>Equipamento *</span>
          <select className="form-select" name="equipamento" required value={form.equipamento} onChange={(e) => campo('equipamento', e.target.value)}>
            <option value="">Selecione...</option>
            {TIPOS_EQUIPAMENTO.map((t) => (
              <option key={t} value={t}>
                {t}
              </option>
            ))}
          </select>
        </label>
        <label className="os-field">
          <span>Marca do Aparelho *</span>
          <input
            className="form-input"
            name="marca"
            list="os-marcas"
            required
            placeholder="Ex: Samsung..."
            value={form.marca}
            onChange={(e) => dispatch({ type: 'marca', marca: e.target.value })}
          />
          <datalist id="os-marcas">
            {MARCAS_APARELHO.map((m) => (
              <option key={m} value={m} />
            ))}
          </datalist>
        </label>
        <label className="os-field">
          <span>Modelo do Aparelho *</span>
          <input
            className="form-input"
            name="modelo"
            list="os-modelos"
            required
            placeholder="Ex: Galaxy A23..."
            value={form.modelo}
            onChange={(e) => campo('modelo', e.target.value)}
          />
          <datalist id="os-modelos">
            {modelos.map((m) => (
              <option key={m} value={m} />
            ))}
          </datalist>
        </label>
        <label className="os-field">
          <span>Cor do Aparelho</span>
          <select className="form-select" name="cor" value={form.cor} onChange={(e) => campo('cor', e.target.value)}>
            <option value="">Selecione...</option>
            {CORES_APARELHO.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
        </label>
      </div>

      <fieldset className="os-field os-defeitos">
        <legend>Defeito Relatado *</legend>
        <p className="os-hint">Marque um ou mais defeitos da lista e, se precisar, adicione um defeito avulso/complemento.</p>
        <div className="os-checks">
          {DEFEITOS_COMUNS.map((d) => (
            <label key={d} className="os-check">
              <input
                type="checkbox"
                checked={form.defeitos_selecionados.includes(d)}
                onChange={(e) =>
                  dispatch({
                    type: 'defeitos',
                    marcados: e.target.checked ? [...form.defeitos_selecionados, d] : form.defeitos_selecionados.filter((x) => x !== d),
                    avulso: form.defeito_descricao,
                  })
                }
              />
              <span>{d}</span>
            </label>
          ))}
        </div>
        <textarea
          className="form-textarea"
          name="defeito_descricao"
          rows={3}
          placeholder="Defeito avulso ou complemento (opcional). Ex.: aparelho só liga aquecido / falha intermitente"
          value={form.defeito_descricao}
          onChange={(e) => dispatch({ type: 'defeitos', marcados: form.defeitos_selecionados, avulso: e.target.value })}
        />
        <p className="os-defeito-previa">
          <span>Vai sair na OS:</span> <strong>{form.defeito || 'Nenhum defeito informado'}</strong>
        </p>
      </fieldset>

      <label className="os-field">
        <span>Situação do Aparelho</span>
        <input
          className="form-input"
          name="situacao"
          placeholder="Ex: Riscos na tela, trinca na parte traseira..."
          value={form.situacao}
          onChange={(e) => campo('situacao', e.target.value)}
        />
      </label>

      <fieldset className="os-field os-senhas">
        <legend>Senha do Cliente</legend>
        <label className="os-field">
          <span>Senha (letras e números)</span>
          <input
            className="form-input"
            name="senhaCliente"
            autoComplete="off"
            placeholder="Ex: abc123 ou 1234"
            value={form.senhaCliente}
            onChange={(e) => campo('senhaCliente', e.target.value)}
          />
        </label>
        <div className="os-field">
          <span>Senha Padrão (9 pontos)</span>
          <PatternLock value={form.senhaPadrao} onChange={(v) => campo('senhaPadrao', v)} />
        </div>
      </fieldset>

      <label className="os-field">
        <span>Laudo Técnico</span>
        <textarea
          className="form-textarea"
          name="laudoTecnico"
          rows={4}
          placeholder="Laudo técnico detalhado"
          value={form.laudoTecnico}
          onChange={(e) => campo('laudoTecnico', e.target.value)}
        />
      </label>
    </>
  );
}

// The body of the sale dialog: the quick sale's pinned products, the
// customer, the lines, the terms, the live money summary and the remarks.
// The dialog, its buttons and the save live in the page.
import type { FormEvent } from 'react';
import { ResumoFinanceiro } from '../../sales/ResumoFinanceiro';
import type { Produto, TotaisVenda } from '../../sales/types';
import { ClientAutocomplete } from '../../ui/ClientAutocomplete';
import { showToast } from '../../ui/toast';
import { formatMoney } from '../../format';
import { VendaCondicoes } from './VendaCondicoes';
import { VendaItens } from './VendaItens';
import { lerDesconto, VENDAS_PAGE_TEXTS } from './vendas-model';
import type { VendaFormState } from './useVendaForm';

export const VENDA_FORM_ID = 'venda-form';

const VENDA_FORMULARIO_TEXTS = {
  fixadosTitulo: 'Produtos Fixados',
  fixadosDica: 'Toque para adicionar (1 unidade)',
  semFixados: 'Nenhum produto fixado ainda.',
  comoFixar: 'Vá em Produtos e clique em 📌 para fixar.',
  adicionarFixado: 'Adicionar produto',
  desafixar: 'Desafixar',
  cliente: 'Cliente',
  clientePlaceholder: 'Digite o nome do cliente (opcional)...',
  observacoes: 'Observações',
  observacoesPlaceholder: 'Observações sobre a venda...',
  corrija: 'Corrija os campos destacados antes de salvar.',
} as const;

const T = VENDA_FORMULARIO_TEXTS;

interface VendaFormularioProps {
  venda: VendaFormState;
  rapida: boolean;
  fixados: readonly Produto[];
  totais: TotaisVenda;
  taxaPercentual: number;
  podeCriar: boolean;
  onSubmit: (e?: FormEvent) => void;
  onAdicionarItem: () => void;
  onDesafixar: (id: string) => void;
  onCriarCliente: (nome: string) => void;
}

export function VendaFormulario({
  venda,
  rapida,
  fixados,
  totais,
  taxaPercentual,
  podeCriar,
  onSubmit,
  onAdicionarItem,
  onDesafixar,
  onCriarCliente,
}: VendaFormularioProps) {
  const { form, mudar, linhas } = venda;
  return (
    <form id={VENDA_FORM_ID} className="standard-form venda-form" onSubmit={onSubmit} noValidate>
      {rapida && (
        <section className="venda-rapida-panel">
          <div className="venda-section-title">
            <h4>{T.fixadosTitulo}</h4>
            <small>{T.fixadosDica}</small>
          </div>
          {fixados.length === 0 ? (
            <div className="venda-rapida-empty">
              <p>{T.semFixados}</p>
              <small>{T.comoFixar}</small>
            </div>
          ) : (
            <div className="venda-rapida-tiles">
              {fixados.map((p) => (
                <div key={p.id} className="venda-rapida-tile">
                  <button type="button" className="venda-rapida-add" title={T.adicionarFixado} onClick={() => venda.tocarProdutoRapido(p)}>
                    <strong>{p.nome}</strong>
                    <span>{formatMoney(typeof p.preco === 'number' ? p.preco : 0)}</span>
                  </button>
                  <button type="button" className="venda-rapida-pin" title={T.desafixar} onClick={() => onDesafixar(p.id)}>
                    📌
                  </button>
                </div>
              ))}
            </div>
          )}
        </section>
      )}

      <label className="venda-field">
        {T.cliente}
        <ClientAutocomplete
          value={form.clienteId}
          onChange={(id) => mudar({ clienteId: id })}
          onSelectCliente={(c) => {
            if (typeof c.telefone === 'string' && c.telefone) showToast(VENDAS_PAGE_TEXTS.clienteSelecionado(c.nome, c.telefone), 'info');
          }}
          onQuickCreate={onCriarCliente}
          placeholder={T.clientePlaceholder}
          autoFocus
        />
      </label>

      <VendaItens
        linhas={linhas}
        podeCriar={podeCriar}
        focoKey={venda.focoKey}
        onAdicionarItem={onAdicionarItem}
        onAdicionarManual={() => venda.novaLinha(true)}
        onMudarLinha={venda.mudarLinha}
        onRemoverLinha={venda.removerLinha}
      />

      <VendaCondicoes
        form={form}
        mudar={mudar}
        prefs={venda.prefs}
        onAlternarMesesFixos={venda.alternarMesesFixos}
        onAlternarTermosFixos={venda.alternarTermosFixos}
      />

      {linhas.length > 0 && (
        <ResumoFinanceiro
          dados={{
            totalBruto: totais.totalBruto,
            desconto: lerDesconto(form.desconto),
            descontoTipo: form.descontoTipo,
            totalFinal: totais.totalFinal,
            taxaPercentual,
            taxaValor: totais.taxaValor,
            totalLiquido: totais.totalLiquido,
            custoTotal: totais.custoTotal,
            lucroBruto: totais.lucroBruto,
            lucroLiquido: totais.lucroLiquido,
          }}
        />
      )}

      <label>
        {T.observacoes}
        <textarea
          className="form-textarea"
          rows={3}
          placeholder={T.observacoesPlaceholder}
          value={form.observacoes}
          onChange={(e) => mudar({ observacoes: e.target.value })}
        />
      </label>
      <p className="form-validation-hint">{T.corrija}</p>
    </form>
  );
}

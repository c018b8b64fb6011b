// The money summary of the sale form and the service-order form: shows the
// totals the caller computed; works out only the discount amount and the
// margin.
import type { ReactElement } from 'react';
import { formatMoney } from '../format';

export interface ResumoFinanceiroDados {
  totalBruto: number;
  desconto: number;
  descontoTipo?: 'valor' | 'percentual' | string;
  totalFinal: number;
  taxaPercentual: number;
  taxaValor: number;
  totalLiquido: number;
  custoTotal: number;
  lucroBruto: number;
  lucroLiquido: number;
}

const formatPercentual = (v: number): string => `${(Number.isFinite(v) ? v : 0).toFixed(2)}%`;

const sinal = (v: number) => (v >= 0 ? 'positivo' : 'negativo');

function Linha(props: { label: string; valor: string; className?: string }): ReactElement {
  return (
    <div className={`resumo-row${props.className ? ` ${props.className}` : ''}`}>
      <span className="resumo-label">{props.label}</span>
      <span className="resumo-valor">{props.valor}</span>
    </div>
  );
}

export function ResumoFinanceiro({ dados, compacto = false }: { dados: ResumoFinanceiroDados; compacto?: boolean }): ReactElement {
  if (compacto) {
    return (
      <div className="resumo-financeiro compacto">
        <Linha label="Total Líquido:" valor={formatMoney(dados.totalLiquido)} className="destaque" />
        <Linha label="Lucro Líquido:" valor={formatMoney(dados.lucroLiquido)} className={sinal(dados.lucroLiquido)} />
      </div>
    );
  }
  const percentual = dados.descontoTipo === 'percentual';
  const descontoValor = percentual ? (dados.totalBruto * dados.desconto) / 100 : dados.desconto;
  return (
    <div className="resumo-financeiro">
      <h4 className="resumo-title">💰 Resumo Financeiro</h4>
      <div className="resumo-section">
        <Linha label="Total Bruto:" valor={formatMoney(dados.totalBruto)} />
        {dados.desconto > 0 && (
          <Linha
            label={percentual ? `Desconto (${formatPercentual(dados.desconto)}):` : 'Desconto :'}
            valor={`- ${formatMoney(descontoValor)}`}
            className="desconto"
          />
        )}
        <Linha label="Total Final:" valor={formatMoney(dados.totalFinal)} className="destaque" />
      </div>
      {dados.taxaValor > 0 && (
        <div className="resumo-section">
          <Linha label={`Taxa (${formatPercentual(dados.taxaPercentual)}):`} valor={`- ${formatMoney(dados.taxaValor)}`} className="taxa" />
        </div>
      )}
      <div className="resumo-section">
        <Linha label="💵 Total Líquido:" valor={formatMoney(dados.totalLiquido)} className="destaque" />
      </div>
      {dados.custoTotal > 0 && (
        <div className="resumo-section">
          <Linha label="Custo Total:" valor={`- ${formatMoney(dados.custoTotal)}`} />
          <Linha label="Lucro Bruto:" valor={formatMoney(dados.lucroBruto)} className={sinal(dados.lucroBruto)} />
          <Linha label="📈 Lucro Líquido:" valor={formatMoney(dados.lucroLiquido)} className={sinal(dados.lucroLiquido)} />
          {dados.totalLiquido > 0 && (
            <Linha label="Margem:" valor={formatPercentual((dados.lucroLiquido / dados.totalLiquido) * 100)} className={sinal(dados.lucroLiquido)} />
          )}
        </div>
      )}
    </div>
  );
}

export default ResumoFinanceiro;

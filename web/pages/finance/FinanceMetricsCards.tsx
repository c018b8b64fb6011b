// The metric cards of the receivables and receipts pages.
import type { MetricasFinanceiras } from '../../finance/resumo';
import { formatMoney, pluralCount } from '../../format';
import { StatCard } from '../../ui/StatCard';

interface FinanceMetricsCardsProps {
  title: string;
  metrics: MetricasFinanceiras;
  variant?: 'basic';
  icon?: string;
  loading?: boolean;
  error?: string | null;
}

export function FinanceMetricsCards({ title, metrics, icon = '💰', loading = false, error = null }: FinanceMetricsCardsProps) {
  return (
    <section className="fin-metrics">
      <h3 className="fin-metrics-title">{`${icon} ${title}`}</h3>
      {loading ? (
        <p className="fin-metrics-loading">Carregando métricas...</p>
      ) : error ? (
        <p className="fin-metrics-error">{`⚠️ ${error}`}</p>
      ) : (
        <div className="ks-stats-grid">
          <StatCard
            title="Total Bruto"
            value={formatMoney(metrics.totalBruto)}
            subtitle={pluralCount(metrics.quantidade, 'registro', 'registros')}
            icon="📊"
            color="blue"
          />
          <StatCard title="Descontos" value={formatMoney(metrics.totalDescontos)} subtitle="Total em descontos" icon="🏷️" color="orange" />
          <StatCard title="Taxas" value={formatMoney(metrics.totalTaxas)} subtitle="Taxas de pagamento" icon="💳" color="yellow" />
          <StatCard title="Total Líquido" value={formatMoney(metrics.totalLiquido)} subtitle="Após descontos e taxas" icon="💵" color="green" />
        </div>
      )}
    </section>
  );
}

// The point of sale's header: its title and the two ways into the sale form
// ("Venda rápida" with the pinned products, "Nova venda").
import { Guard } from '../../access/Guard';
import { PageHeader } from '../../ui/PageHeader';

export function VendasCabecalho({ podeCriar, onAbrir }: { podeCriar: boolean; onAbrir: (modoRapido: boolean) => void }) {
  return (
    <PageHeader
      kicker="Comercial"
      title="Vendas"
      subtitle="Venda rápida, histórico e emissão de comprovantes."
      actions={
        <Guard allowed={podeCriar} mode="disable" reason="Sem permissão para criar">
          <button type="button" className="btn-secondary" onClick={() => onAbrir(true)}>
            Venda rápida
          </button>
          <button type="button" className="btn-primary" onClick={() => onAbrir(false)}>
            Nova venda
          </button>
        </Guard>
      }
    />
  );
}

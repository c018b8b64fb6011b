// The IMEI tools: what an IMEI is and three outside check services, opened in
// the system's browser. The page takes no IMEI and checks nothing itself.
import { SERVICOS_IMEI } from '../../service-orders/codigos';
import { openExternalUrl } from '../../ui/openExternalUrl';
import { PageHeader } from '../../ui/PageHeader';

export function ImeiPage() {
  return (
    <div className="imei-page page-container">
      <PageHeader
        kicker="Suporte e verificação"
        title="Consulta IMEI"
        subtitle="Serviços externos confiáveis para validar bloqueio, blacklist e status do aparelho."
      />
      <section className="imei-card imei-info">
        <h3>O que é IMEI?</h3>
        <p>
          O <strong>IMEI</strong> (International Mobile Equipment Identity) é o número de identificação único do seu celular. Você pode encontrá-lo
          digitando <strong>*#06#</strong> no telefone ou nas configurações do dispositivo.
        </p>
      </section>
      <div className="imei-servicos">
        {SERVICOS_IMEI.map((s) => (
          <div
            key={s.url}
            className="imei-card imei-servico"
            role="link"
            tabIndex={0}
            style={{ borderColor: s.cor }}
            onClick={() => void openExternalUrl(s.url)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') void openExternalUrl(s.url);
            }}
          >
            <span className="imei-servico-icon" style={{ background: s.cor }}>
              {s.icone}
            </span>
            <h3>{s.nome}</h3>
            <p>{s.descricao}</p>
            <span className="imei-servico-action" style={{ color: s.cor }}>
              Acessar Serviço →
            </span>
          </div>
        ))}
      </div>
      <section className="imei-card imei-dica">
        <h3>Dica rápida</h3>
        <p>
          Para consultar um IMEI, clique em um dos serviços acima. Você será redirecionado para o site oficial do serviço, onde poderá inserir o
          número IMEI para verificação.
        </p>
      </section>
    </div>
  );
}

export default ImeiPage;

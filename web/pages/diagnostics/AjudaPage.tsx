// "Central de ajuda": the desktop support card (machine id, local capture
// counts, self-test, support pack), the WhatsApp contact, the searchable
// questions and answers, the quick-start guide and the main features. Reads
// once when it opens; writes nothing.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router';
import { getDeviceId } from '../../access';
import { copyTextWithFallback, countCapturedErrors, downloadSupportPack, getErrorCaptureCounts } from '../../diagnostics';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { FAQ_CATEGORIES, filterFaq, renderHelpMarkup, SUPPORT_NAME, SUPPORT_PHONE_LABEL, SUPPORT_WHATSAPP_NUMBER } from './ajuda-content';
import type { FaqCategory } from './ajuda-content';

const AJUDA_TEXTS = {
  supportTitle: 'Suporte técnico do desktop',
  machineId: (id: string) => `Machine ID: ${id || '(indisponível)'}`,
  collected: (errors: number, crumbs: number, crashes: number) => `Coleta local: ${errors} erro(s) • ${crumbs} trilha(s) • ${crashes} crash(es)`,
  copyMachineId: 'Copiar Machine ID',
  selfTest: 'Auto-teste (Passo 10)',
  pack: 'Baixar Pacote de Suporte (ZIP)',
  generating: 'Gerando…',
  supportHint: 'Envie o ZIP + seu Machine ID para o suporte.',
  kicker: 'Suporte e onboarding',
  title: 'Central de ajuda',
  lead: 'Encontre respostas, fluxos guiados e atalhos para operar o sistema com segurança.',
  whatsappTitle: 'Precisa de ajuda personalizada?',
  whatsappText: 'Fale direto com nosso suporte via WhatsApp!',
  whatsappMessage: (name: string) => `Olá! Preciso de ajuda com o Sistema ${name} PDV.`,
  search: 'Buscar dúvidas, processos e termos...',
  noResult: 'Nenhuma dúvida encontrada para sua busca.',
  noResultHint: 'Tente buscar por outro termo ou entre em contato pelo WhatsApp!',
  guideTitle: 'Guia rápido de início',
  featuresTitle: 'Principais recursos',
} as const;

const GUIDE: ReadonlyArray<{ title: string; parts: Array<string | { b: string }> }> = [
  { title: 'Configure sua Loja', parts: ['Acesse ', { b: 'Configurações' }, ' e preencha dados da loja, taxas de cartão e termos de garantia.'] },
  { title: 'Cadastre Produtos', parts: ['Vá em ', { b: 'Produtos' }, ' e cadastre seu catálogo com preços e estoque.'] },
  { title: 'Cadastre Clientes', parts: ['Em ', { b: 'Clientes' }, ', adicione seus clientes para facilitar vendas futuras.'] },
  { title: 'Comece a Vender!', parts: ['Use ', { b: 'Nova Venda' }, ' ou ', { b: 'Venda Rápida' }, ' para registrar suas vendas.'] },
];

const FEATURES: ReadonlyArray<[string, string, string]> = [
  ['VN', 'Vendas', 'Registre vendas rápido com cálculo automático de taxas e controle de estoque.'],
  ['OS', 'Ordens de Serviço', 'Gerencie OS com status, acessórios e impressão de termos de garantia.'],
  ['ET', 'Controle de Estoque', 'Estoque atualizado automaticamente em cada venda e devolução.'],
  ['RL', 'Relatórios', 'Visualize vendas, lucros, produtos mais vendidos e muito mais.'],
  ['TX', 'Taxas de Cartão', 'Configure taxas personalizadas para débito e crédito (1-12x).'],
  ['SY', 'Sincronização', 'Dados sincronizados entre web e mobile, com modo offline.'],
  ['PDF', 'PDF 80mm', 'Baixe comprovantes ajustados para bobina de 80mm.'],
  ['PR', 'Impressão', 'Imprima comprovantes de vendas, OS e termos de garantia.'],
];

export function AjudaPage() {
  const t = AJUDA_TEXTS;
  const navigate = useNavigate();
  const [deviceId, setDeviceId] = useState('');
  const [counts, setCounts] = useState({ errors: 0, breadcrumbs: 0 });
  const [crashes, setCrashes] = useState(0);
  const [generating, setGenerating] = useState(false);
  const [categoria, setCategoria] = useState<FaqCategory>('Todas');
  const [search, setSearch] = useState('');
  const [openId, setOpenId] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    void countCapturedErrors().then((n) => alive && setCrashes(n));
    getErrorCaptureCounts()
      .then((c) => alive && setCounts(c))
      .catch(() => undefined);
    try {
      setDeviceId(getDeviceId() || '');
    } catch {
      setDeviceId('');
    }
    return () => {
      alive = false;
    };
  }, []);

  const entries = useMemo(() => filterFaq(categoria, search), [categoria, search]);

  const onPack = async () => {
    setGenerating(true);
    try {
      await downloadSupportPack();
    } finally {
      setGenerating(false);
    }
  };

  return (
    <div className="ajuda-page">
      <header className="ajuda-header">
        <span className="ajuda-kicker">{t.kicker}</span>
        <h1>{t.title}</h1>
        <p>{t.lead}</p>
      </header>

      <section className="ajuda-card ajuda-support">
        <h2>{t.supportTitle}</h2>
        <p className="ajuda-mono">{t.machineId(deviceId)}</p>
        <p>{t.collected(counts.errors, counts.breadcrumbs, crashes)}</p>
        <div className="ajuda-actions">
          <button type="button" className="btn" disabled={!deviceId} onClick={() => void copyTextWithFallback(deviceId)}>
            {t.copyMachineId}
          </button>
          <button type="button" className="btn" onClick={() => navigate('/auto-teste')}>
            {t.selfTest}
          </button>
          <button type="button" className="btn btn-primary" disabled={generating} onClick={() => void onPack()}>
            {generating ? t.generating : t.pack}
          </button>
        </div>
        <p className="ajuda-hint">{t.supportHint}</p>
      </section>

      <section className="ajuda-card ajuda-whatsapp">
        <span className="ajuda-badge">KS</span>
        <div>
          <h2>{t.whatsappTitle}</h2>
          <p>{t.whatsappText}</p>
          {SUPPORT_PHONE_LABEL && <p className="ajuda-phone">{SUPPORT_PHONE_LABEL}</p>}
        </div>
        <WhatsAppButton telefone={SUPPORT_WHATSAPP_NUMBER} mensagem={t.whatsappMessage(SUPPORT_NAME)} className="btn-whatsapp-suporte" />
      </section>

      <section className="ajuda-card">
        <input type="search" className="ajuda-search" placeholder={t.search} value={search} onChange={(e) => setSearch(e.target.value)} />
        <div className="ajuda-tabs" role="tablist">
          {FAQ_CATEGORIES.map((c) => (
            <button
              key={c}
              type="button"
              role="tab"
              aria-selected={c === categoria}
              className={`ajuda-tab${c === categoria ? ' active' : ''}`}
              onClick={() => setCategoria(c)}
            >
              {c}
            </button>
          ))}
        </div>
        {entries.length === 0 ? (
          <div className="ajuda-empty">
            <p>{t.noResult}</p>
            <p>{t.noResultHint}</p>
          </div>
        ) : (
          <ul className="ajuda-faq">
            {entries.map((entry) => {
              const open = openId === entry.id;
              return (
                <li key={entry.id} className={open ? 'open' : undefined}>
                  <button type="button" className="ajuda-question" onClick={() => setOpenId(open ? null : entry.id)}>
                    <span className="ajuda-cat">{entry.categoria}</span>
                    <span>{entry.pergunta}</span>
                    <span aria-hidden="true">{open ? '▼' : '▶'}</span>
                  </button>
                  {open && <div className="ajuda-answer" dangerouslySetInnerHTML={{ __html: renderHelpMarkup(entry.resposta) }} />}
                </li>
              );
            })}
          </ul>
        )}
      </section>

      <section className="ajuda-card">
        <h2>{t.guideTitle}</h2>
        <ol className="ajuda-guide">
          {GUIDE.map((step) => (
            <li key={step.title}>
              <strong>{step.title}</strong>
              <p>{step.parts.map((part, i) => (typeof part === 'string' ? part : <strong key={i}>{part.b}</strong>))}</p>
            </li>
          ))}
        </ol>
      </section>

      <section className="ajuda-card">
        <h2>{t.featuresTitle}</h2>
        <div className="ajuda-features">
          {FEATURES.map(([badge, title, text]) => (
            <div key={badge} className="ajuda-feature">
              <span className="ajuda-badge">{badge}</span>
              <strong>{title}</strong>
              <p>{text}</p>
            </div>
          ))}
        </div>
      </section>
    </div>
  );
}

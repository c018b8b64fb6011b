// Selling used devices, from stock or one-off, to a picked or typed buyer,
// with warranty and its terms; the list of sales with reprints and deletion
// behind the deletion code.
//
// Easy to get wrong: the buyer typed in is created before the device check
// and never becomes the selected buyer (a second confirm creates another);
// the busy flags are refs as well as state, or a fast double click passes.
import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../platform';
import { hydratePref, readPrefBool, readPrefNumber, readPrefString, setPref } from '../../access/prefs';
import { getStoreSettings, updateStoreSettings } from '../../access/settings';
import { pessoasRepo, usadosRepo, usadosVendasRepo } from '../../data';
import { logger } from '../../diagnostics';
import { printDocumentData } from '../../printing/dispatch';
import { printDocument } from '../../printing/print-entry';
import type { PrintData } from '../../printing/types';
import { WhatsAppButton } from '../../printing/WhatsAppButton';
import { criarPessoa, listarPessoas } from '../../shop/pessoas';
import type { Pessoa, Usado, VendaUsado } from '../../shop/types';
import { deletarVendaUsado, listarUsados, listarUsadosEmEstoque, listarVendasUsados, venderAvulso, venderUsado, type DadosVendaUsado } from '../../shop/usados';
import { Pagination } from '../../ui/Pagination';
import { PasswordPrompt, usePasswordPrompt } from '../../ui/PasswordPrompt';
import { SearchSelect, type SearchSelectOption } from '../../ui/SearchSelect';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { usePagination } from '../../ui/usePagination';
import { formatMoney } from '../../format';
import { contactError } from '../../format';

export const WARRANTY_KEYS = {
  pinned: 'kestrova.venda_usados.warranty.pinned',
  months: 'kestrova.venda_usados.warranty.months',
  termsPinned: 'kestrova.venda_usados.warrantyTerms.pinned',
  termsText: 'kestrova.venda_usados.warrantyTerms.text',
} as const;

export const ROTULOS_PAGAMENTO_USADO: Record<string, string> = {
  dinheiro: 'DINHEIRO',
  pix: 'PIX',
  debito: 'DÉBITO',
  credito: 'CRÉDITO',
  boleto: 'BOLETO',
  outro: 'OUTRO',
};

export const VENDA_USADOS_TEXTS = {
  valorInvalido: 'Informe um valor de venda válido',
  selecioneEstoque: 'Selecione um item em estoque ou escolha “Avulso”',
  informeModelo: 'Informe o modelo/título do item avulso',
  erroRegistrar: 'Erro ao registrar venda',
  sucesso: 'Venda registrada com sucesso!',
  erroConfirmar: 'Erro ao confirmar venda',
  excluida: '✅ Venda excluída e estornada! Item retornado ao estoque.',
  erroExcluir: '❌ Erro ao excluir venda',
  fixados: '✅ Termos de garantia fixados como padrão',
  desafixados: '✅ Termos de garantia desafixados',
  salvos: '✅ Termos de garantia salvos',
  falhaTermos: 'Falha ao salvar termos de garantia',
} as const;

const AVULSO_OPTION = '__avulso__';
const RELOAD_EVENTS = ['storage', 'kestrova-venda-usado-criada', 'kestrova-venda-usado-deletada', 'kestrova-usado-deletado', 'kestrova:sqlite-ready', 'kestrova:store-changed'];
const FORMAS: Array<[string, string]> = [
  ['dinheiro', '💵 Dinheiro'],
  ['pix', '📱 PIX'],
  ['debito', '💳 Débito'],
  ['credito', '💳 Crédito'],
  ['boleto', '📄 Boleto'],
  ['outro', '💰 Outro'],
];

const text = (v: unknown) => (typeof v === 'string' ? v : '');
const clampMonths = (n: unknown) => {
  const v = typeof n === 'number' && Number.isFinite(n) ? Math.trunc(n) : 0;
  return Math.min(12, Math.max(0, v));
};
const mesesLabel = (n: number) => `${n} ${n === 1 ? 'mês' : 'meses'}`;

export interface CompradorFallback {
  nome?: string;
  telefone?: string;
  cpfCnpj?: string;
  endereco?: string;
}

export function buildVendaUsadoPrintData(venda: VendaUsado, usado: Usado | null, comprador: Pessoa | null, fallback?: CompradorFallback): PrintData {
  const pick = (k: 'telefone' | 'cpfCnpj' | 'endereco') => text(comprador?.[k]) || text(fallback?.[k]).trim() || undefined;
  const detalhe = [usado?.imei ? `IMEI: ${usado.imei}` : '', text(usado?.descricao)].filter(Boolean).join(' • ');
  const data: PrintData = {
    tipo: 'venda',
    numero: venda.id ? `US-${venda.id.slice(-6).toUpperCase()}` : 'USADO',
    data: venda.dataVenda || new Date().toISOString(),
    clienteNome: text(comprador?.nome) || text(fallback?.nome).trim() || 'Cliente',
    clienteTelefone: pick('telefone'),
    cpfCnpj: pick('cpfCnpj'),
    clienteEndereco: pick('endereco'),
    itens: [{ nome: text(usado?.titulo) || 'Item vendido', quantidade: 1, preco: venda.valorVenda, ...(detalhe ? { descricao: detalhe } : {}) }],
    valorTotal: venda.valorVenda,
    formaPagamento: ROTULOS_PAGAMENTO_USADO[venda.formaPagamento || 'dinheiro'] ?? String(venda.formaPagamento).toUpperCase(),
  };
  const meses = typeof venda.warranty_months === 'number' ? venda.warranty_months : 0;
  if (meses > 0) data.garantia = mesesLabel(meses);
  const termos = text(venda.warranty_terms).trim();
  if (termos) data.termosGarantia = termos;
  const obs = text(venda.observacoes).trim();
  if (obs) data.observacoes = obs;
  return data;
}

// Local midnight of today, as the "Hoje" card counts from it.
function inicioDeHoje(): number {
  const d = new Date();
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

interface Ultima {
  id: string;
  printData: PrintData;
}

export function VendaUsadosPage() {
  const [modo, setModo] = useState<'estoque' | 'avulso'>('estoque');
  const [usadoId, setUsadoId] = useState('');
  const [avulso, setAvulso] = useState({ modelo: '', cor: '', imei: '', descricao: '' });
  const [compradorId, setCompradorId] = useState('');
  const [novo, setNovo] = useState({ nome: '', telefone: '', cpfCnpj: '', endereco: '' });
  const [preco, setPreco] = useState('');
  const [forma, setForma] = useState('dinheiro');
  const [obs, setObs] = useState('');
  const [meses, setMeses] = useState(() => (readPrefBool(WARRANTY_KEYS.pinned) ? clampMonths(readPrefNumber(WARRANTY_KEYS.months)) : 0));
  const [mesesFixo, setMesesFixo] = useState(() => readPrefBool(WARRANTY_KEYS.pinned));
  const [termos, setTermos] = useState(() => (readPrefBool(WARRANTY_KEYS.termsPinned) ? readPrefString(WARRANTY_KEYS.termsText) : ''));
  const [termosFixo, setTermosFixo] = useState(() => readPrefBool(WARRANTY_KEYS.termsPinned));
  const [pessoas, setPessoas] = useState<Pessoa[]>([]);
  const [usados, setUsados] = useState<Usado[]>([]);
  const [estoque, setEstoque] = useState<Usado[]>([]);
  const [vendas, setVendas] = useState<VendaUsado[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [ultima, setUltima] = useState<Ultima | null>(null);
  const [erro, setErro] = useState('');
  const [ok, setOk] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);
  const [termsBusy, setTermsBusy] = useState(false);
  const termsBusyRef = useRef(false);
  const prompt = usePasswordPrompt();

  // ---------------------------------------------------------------- loads
  const load = useLatestLoad(
    async () => {
      await Promise.all([pessoasRepo, usadosRepo, usadosVendasRepo].map((r) => r.preloadLocal().catch(() => 0)));
      return { ps: listarPessoas(), us: listarUsados(), estoque: listarUsadosEmEstoque(), vs: listarVendasUsados() };
    },
    (lido) => {
      if (!lido) return;
      const { ps, us, vs } = lido;
      setPessoas(ps);
      setUsados(us);
      setEstoque(lido.estoque);
      setVendas(vs);
      setLoaded(true);
      const last = vs.reduce<VendaUsado | null>((best, v) => (!best || text(v.dataVenda) > text(best.dataVenda) ? v : best), null);
      setUltima(
        last
          ? {
              id: last.id,
              printData: buildVendaUsadoPrintData(last, us.find((u) => u.id === last.usadoId) ?? null, ps.find((p) => p.id === last.compradorId) ?? null),
            }
          : null,
      );
    },
    RELOAD_EVENTS,
    { debounceMs: 120 },
  );

  useEffect(() => {
    if (loaded && modo === 'estoque' && estoque.length === 0) setModo('avulso');
  }, [loaded, modo, estoque.length]);

  // ---------------------------------------------------------------- warranty defaults
  useEffect(() => {
    let cancelled = false;
    void (async () => {
      const [pin, months, tPin, tText] = await Promise.all(Object.values(WARRANTY_KEYS).map((k) => hydratePref(k)));
      if (cancelled) return;
      const isTrue = (v: string | null) => v === '1' || v === 'true';
      const pinnedMonths = isTrue(pin);
      setMesesFixo(pinnedMonths);
      setMeses(pinnedMonths ? clampMonths(Number(months)) : 0);
      setTermosFixo(isTrue(tPin));
      setTermos(isTrue(tPin) ? tText ?? '' : '');
      try {
        const res = await getStoreSettings();
        if (cancelled || !res.success) return;
        const s = res.data;
        if (s.warranty_months_pinned && typeof s.default_warranty_months === 'number') {
          const m = clampMonths(s.default_warranty_months);
          setMeses(m);
          setMesesFixo(true);
          void setPref(WARRANTY_KEYS.pinned, '1');
          void setPref(WARRANTY_KEYS.months, String(m));
        }
        if (s.warranty_terms_pinned) {
          const t = text(s.warranty_terms).trim();
          setTermos(t);
          setTermosFixo(true);
          void setPref(WARRANTY_KEYS.termsPinned, '1');
          void setPref(WARRANTY_KEYS.termsText, t);
        }
      } catch {
        // the local defaults stand
      }
    })();
    return () => {
      cancelled = true;
    };
  }, []);

  const escolherMeses = (value: string) => {
    const m = clampMonths(Number(value));
    setMeses(m);
    if (mesesFixo) void setPref(WARRANTY_KEYS.months, String(m));
  };
  const digitarTermos = (value: string) => {
    setTermos(value);
    if (termosFixo) void setPref(WARRANTY_KEYS.termsText, value);
  };

  const termosAcao = async (acao: 'fixar' | 'desfixar' | 'salvar') => {
    if (termsBusyRef.current) return;
    termsBusyRef.current = true;
    setTermsBusy(true);
    try {
      if (acao === 'desfixar') {
        const res = await updateStoreSettings({ warranty_terms_pinned: false });
        if (!res.success) throw new Error(res.error || 'Não foi possível desafixar');
        setTermosFixo(false);
        await setPref(WARRANTY_KEYS.termsPinned, null);
        showToast(VENDA_USADOS_TEXTS.desafixados, 'success');
      } else {
        const t = termos.trim();
        const res = await updateStoreSettings({ warranty_terms: t, warranty_terms_pinned: true, warranty_terms_enabled: true });
        if (!res.success) throw new Error(res.error || (acao === 'fixar' ? 'Não foi possível fixar' : 'Não foi possível salvar'));
        setTermos(t);
        setTermosFixo(true);
        await setPref(WARRANTY_KEYS.termsPinned, '1');
        await setPref(WARRANTY_KEYS.termsText, t);
        showToast(acao === 'fixar' ? VENDA_USADOS_TEXTS.fixados : VENDA_USADOS_TEXTS.salvos, 'success');
      }
    } catch (err) {
      showToast(`❌ ${errorText(err, VENDA_USADOS_TEXTS.falhaTermos)}`, 'error');
    } finally {
      termsBusyRef.current = false;
      setTermsBusy(false);
    }
  };

  // ---------------------------------------------------------------- confirm
  const confirmar = async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setErro('');
    setOk('');
    try {
      const valor = Number(preco.replace(',', '.'));
      if (preco.trim() === '' || !Number.isFinite(valor) || valor <= 0) {
        setErro(VENDA_USADOS_TEXTS.valorInvalido);
        return;
      }
      let comprador: Pessoa | null = compradorId ? pessoas.find((p) => p.id === compradorId) ?? null : null;
      if (!compradorId && novo.nome.trim()) {
        const invalido = contactError({ telefone: novo.telefone, cpfCnpj: novo.cpfCnpj });
        if (invalido) {
          setErro(invalido);
          return;
        }
        const input: Record<string, string> = { nome: novo.nome.trim() };
        for (const k of ['telefone', 'cpfCnpj', 'endereco'] as const) if (novo[k].trim()) input[k] = novo[k].trim();
        comprador = await criarPessoa(input as { nome: string });
        if (comprador) {
          const created = comprador;
          setPessoas((ps) => [created, ...ps]);
        }
      }
      if (modo === 'estoque' && !usadoId) {
        setErro(VENDA_USADOS_TEXTS.selecioneEstoque);
        return;
      }
      if (modo === 'avulso' && !avulso.modelo.trim()) {
        setErro(VENDA_USADOS_TEXTS.informeModelo);
        return;
      }
      const dados: DadosVendaUsado = { valorVenda: valor, formaPagamento: forma, dataVenda: new Date().toISOString() };
      if (comprador) dados.compradorId = comprador.id;
      if (obs.trim()) dados.observacoes = obs.trim();
      if (meses > 0) dados.warranty_months = meses;
      if (termos.trim()) dados.warranty_terms = termos.trim();
      const opt = (v: string) => (v.trim() ? v.trim() : undefined);
      const res =
        modo === 'estoque'
          ? await venderUsado(usadoId, dados)
          : await venderAvulso({ modelo: avulso.modelo.trim(), cor: opt(avulso.cor), imei: opt(avulso.imei), descricao: opt(avulso.descricao) }, dados);
      if (!res.success || !res.venda || !res.usado) {
        setErro((!res.success && res.error) || VENDA_USADOS_TEXTS.erroRegistrar);
        return;
      }
      setUltima({ id: res.venda.id, printData: buildVendaUsadoPrintData(res.venda, res.usado, comprador, novo) });
      setOk(VENDA_USADOS_TEXTS.sucesso);
      setPreco('');
      setObs('');
      if (!mesesFixo) setMeses(0);
      if (!termosFixo) setTermos('');
      if (modo === 'estoque') setUsadoId('');
      setAvulso({ modelo: '', cor: '', imei: '', descricao: '' });
      await load();
    } catch (err) {
      logger.error('[VendaUsados] Erro ao confirmar venda:', err);
      setErro(VENDA_USADOS_TEXTS.erroConfirmar);
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  // ---------------------------------------------------------------- lists
  const usadosPorId = useMemo(() => new Map(usados.map((u) => [u.id, u])), [usados]);
  const pessoasPorId = useMemo(() => new Map(pessoas.map((p) => [p.id, p])), [pessoas]);
  const estoqueOptions = useMemo<SearchSelectOption[]>(
    () => [
      { value: AVULSO_OPTION, label: 'Celular avulso', meta: 'Digitar manualmente modelo, cor e IMEI', badge: 'Manual' },
      ...estoque.map((u) => ({
        value: u.id,
        label: u.titulo,
        meta: [u.imei ? `IMEI: ${u.imei}` : '', text(u.descricao), `Compra: ${formatMoney(u.valorCompra)}`].filter(Boolean).join(' · '),
        badge: formatMoney(u.valorCompra),
      })),
    ],
    [estoque],
  );
  // People are sorted once per load, not per keystroke.
  const compradorOptions = useMemo<SearchSelectOption[]>(
    () => [
      { value: '', label: 'Novo comprador', meta: 'Cadastrar dados abaixo', badge: 'Novo' },
      ...[...pessoas]
        .sort((a, b) => a.nome.localeCompare(b.nome))
        .map((p) => ({ value: p.id, label: p.nome, meta: [text(p.telefone), text(p.cpfCnpj), text(p.endereco)].filter(Boolean).join(' · ') })),
    ],
    [pessoas],
  );
  const vendasOrdenadas = useMemo(() => [...vendas].sort((a, b) => text(b.dataVenda).localeCompare(text(a.dataVenda))), [vendas]);
  const pagination = usePagination(vendasOrdenadas, { itemsPerPage: 8, resetKeys: [vendas.length] });
  const resumo = useMemo(() => {
    const inicio = inicioDeHoje();
    const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    const total = vendas.reduce((s, v) => s + num(v.valorVenda), 0);
    const hoje = vendas.filter((v) => new Date(text(v.dataVenda)).getTime() >= inicio).reduce((s, v) => s + num(v.valorVenda), 0);
    return { hoje, media: vendas.length ? total / vendas.length : 0 };
  }, [vendas]);

  const selecionado = usadoId ? usadosPorId.get(usadoId) : undefined;

  const imprimir = (u: Ultima, size: '80' | '58' | 'A4') => {
    if (size === 'A4') printDocumentData(u.printData, { paperSize: 'A4', printMode: 'normal' });
    else void printDocument({ type: 'used-sale', id: u.id, paperWidth: size });
  };
  const reimprimir = (v: VendaUsado, size: '80' | '58' | 'A4') => {
    const u: Ultima = {
      id: v.id,
      printData: buildVendaUsadoPrintData(v, usadosPorId.get(v.usadoId) ?? null, v.compradorId ? pessoasPorId.get(v.compradorId) ?? null : null),
    };
    setUltima(u);
    imprimir(u, size);
  };
  const excluir = (v: VendaUsado) =>
    prompt.requestPassword(() => {
      void (async () => {
        try {
          if (!(await deletarVendaUsado(v.id))) throw new Error('false');
          showToast(VENDA_USADOS_TEXTS.excluida, 'success');
          await load();
        } catch {
          showToast(VENDA_USADOS_TEXTS.erroExcluir, 'error');
        }
      })();
    });

  return (
    <div className="page-container usados-page">
      <div className="page-header usados-page-head">
        <div>
          <h1>🧾 Compra &amp; Venda (Usados) — Venda</h1>
          <p>Selecione um item em estoque, comprador e confirme a venda</p>
        </div>
        {ultima ? (
          <div className="usados-page-head-actions">
            <button type="button" className="btn-secondary" title="Imprimir última venda em 80mm" onClick={() => imprimir(ultima, '80')}>
              🖨️ 80mm
            </button>
            <button type="button" className="btn-secondary" title="Imprimir última venda em 58mm" onClick={() => imprimir(ultima, '58')}>
              🖨️ 58mm
            </button>
            <button type="button" className="btn-secondary" title="Imprimir última venda em A4" onClick={() => imprimir(ultima, 'A4')}>
              🖨️ A4
            </button>
            <WhatsAppButton telefone={text(ultima.printData.clienteTelefone)} pdfSource={{ printData: ultima.printData }} />
          </div>
        ) : null}
      </div>

      <div className="usados-summary-grid">
        <div className="usados-summary-card">
          <span className="usados-summary-label">Estoque disponível</span>
          <strong className="usados-summary-value">{estoque.length}</strong>
          <span className="usados-summary-helper">Itens prontos para venda imediata.</span>
        </div>
        <div className="usados-summary-card">
          <span className="usados-summary-label">Vendas registradas</span>
          <strong className="usados-summary-value">{vendas.length}</strong>
          <span className="usados-summary-helper">Histórico consolidado do módulo de usados.</span>
        </div>
        <div className="usados-summary-card">
          <span className="usados-summary-label">Hoje / Ticket médio</span>
          <strong className="usados-summary-value">{`${formatMoney(resumo.hoje)} • ${formatMoney(resumo.media)}`}</strong>
          <span className="usados-summary-helper">Leitura rápida da operação sem abrir relatórios.</span>
        </div>
      </div>

      <div className="usados-grid">
        <section className="usados-card">
          <h2>📦 Item</h2>
          <div className="usados-toggle">
            <button type="button" className={modo === 'estoque' ? 'btn-primary' : 'btn-secondary'} onClick={() => setModo(estoque.length === 0 && loaded ? 'avulso' : 'estoque')}>
              📦 Estoque
            </button>
            <button type="button" className={modo === 'avulso' ? 'btn-primary' : 'btn-secondary'} onClick={() => setModo('avulso')}>
              ＋ Avulso
            </button>
          </div>
          {modo === 'estoque' ? (
            <>
              <label className="usados-label">Selecionar</label>
              <SearchSelect
                className="usados-search-select"
                options={estoqueOptions}
                value={usadoId}
                placeholder="Buscar aparelho por modelo, IMEI ou valor..."
                emptyLabel="Nenhum aparelho encontrado em estoque."
                onChange={(value) => {
                  if (value === AVULSO_OPTION) {
                    setUsadoId('');
                    setModo('avulso');
                  } else setUsadoId(value);
                }}
              />
              {selecionado ? (
                <div className="usados-info">
                  <strong>{selecionado.titulo}</strong>
                  {selecionado.imei ? <span className="muted">{`IMEI: ${selecionado.imei}`}</span> : null}
                  {selecionado.descricao ? <span className="muted">{selecionado.descricao}</span> : null}
                </div>
              ) : null}
            </>
          ) : (
            <div className="usados-form">
              <label className="usados-label">
                Modelo/Título *
                <input className="usados-input" placeholder="Ex: iPhone 13" value={avulso.modelo} onChange={(e) => setAvulso((a) => ({ ...a, modelo: e.target.value }))} />
              </label>
              <label className="usados-label">
                Cor
                <input className="usados-input" placeholder="Ex: Branco" value={avulso.cor} onChange={(e) => setAvulso((a) => ({ ...a, cor: e.target.value }))} />
              </label>
              <label className="usados-label">
                IMEI
                <input className="usados-input" placeholder="Opcional" value={avulso.imei} onChange={(e) => setAvulso((a) => ({ ...a, imei: e.target.value }))} />
              </label>
              <label className="usados-label">
                Descrição (opcional)
                <textarea
                  className="usados-textarea"
                  rows={4}
                  placeholder="Ex: Acompanha carregador. Sem marcas."
                  value={avulso.descricao}
                  onChange={(e) => setAvulso((a) => ({ ...a, descricao: e.target.value }))}
                />
              </label>
              {avulso.modelo || avulso.cor || avulso.imei ? (
                <div className="usados-info">
                  <strong>{[avulso.modelo.trim(), avulso.cor.trim()].filter(Boolean).join(' - ')}</strong>
                  {avulso.imei.trim() ? <span className="muted">{`IMEI: ${avulso.imei.trim()}`}</span> : null}
                </div>
              ) : null}
            </div>
          )}
        </section>

        <section className="usados-card">
          <h2>👤 Comprador</h2>
          <label className="usados-label">Selecionar existente (opcional)</label>
          <SearchSelect
            className="usados-search-select"
            options={compradorOptions}
            value={compradorId}
            placeholder="Buscar comprador por nome, telefone ou CPF..."
            emptyLabel="Nenhum comprador encontrado."
            onChange={(value) => setCompradorId(value)}
          />
          {!compradorId ? (
            <div className="usados-form">
              {(
                [
                  ['nome', 'Nome *'],
                  ['telefone', 'Telefone'],
                  ['cpfCnpj', 'CPF/CNPJ'],
                  ['endereco', 'Endereço'],
                ] as const
              ).map(([k, label]) => (
                <label key={k} className="usados-label">
                  {label}
                  <input className="usados-input" value={novo[k]} onChange={(e) => setNovo((n) => ({ ...n, [k]: e.target.value }))} />
                </label>
              ))}
            </div>
          ) : null}
        </section>

        <section className="usados-card">
          <h2>💰 Venda</h2>
          <div className="usados-form">
            <label className="usados-label">
              Valor de venda (R$) *
              <input className="usados-input" type="number" min={0} step="0.01" value={preco} onChange={(e) => setPreco(e.target.value)} />
            </label>
            <label className="usados-label">
              Forma de pagamento *
              <select className="usados-input" value={forma} onChange={(e) => setForma(e.target.value)}>
                {FORMAS.map(([v, l]) => (
                  <option key={v} value={v}>
                    {l}
                  </option>
                ))}
              </select>
            </label>
            <label className="usados-label">
              Observações
              <textarea className="usados-textarea" rows={4} value={obs} onChange={(e) => setObs(e.target.value)} />
            </label>
          </div>
        </section>

        <section className="usados-card">
          <h2>🛡️ Garantia</h2>
          <div className="usados-form">
            <label className="usados-label">
              Prazo (0 = sem, 1 a 12 meses)
              <select className="usados-input" value={String(meses)} onChange={(e) => escolherMeses(e.target.value)}>
                <option value="0">Sem garantia</option>
                {Array.from({ length: 12 }, (_, i) => i + 1).map((n) => (
                  <option key={n} value={String(n)}>
                    {mesesLabel(n)}
                  </option>
                ))}
              </select>
            </label>
            <label className="usados-label usados-label--spaced">
              Termos da garantia (opcional)
              <textarea
                className="usados-textarea"
                rows={6}
                placeholder="Ex: Garantia cobre defeitos de fabricação. Não cobre quedas, líquido ou mau uso."
                value={termos}
                onChange={(e) => digitarTermos(e.target.value)}
              />
            </label>
            <div className="usados-terms-actions-row">
              {termosFixo ? (
                <button type="button" className="btn-secondary" disabled={termsBusy} onClick={() => void termosAcao('desfixar')}>
                  Desfixar
                </button>
              ) : (
                <button type="button" className="btn-secondary" disabled={termsBusy} onClick={() => void termosAcao('fixar')}>
                  Fixar
                </button>
              )}
              <button type="button" className="btn-secondary" disabled={termsBusy} onClick={() => void termosAcao('salvar')}>
                Salvar
              </button>
              {termosFixo ? <span className="muted">Padrão fixo</span> : null}
            </div>
          </div>
        </section>
      </div>

      <div className="usados-actions">
        <button type="button" className="btn-primary" disabled={busy} onClick={() => void confirmar()}>
          {busy ? '⏳ Confirmando...' : '✅ Confirmar Venda'}
        </button>
      </div>
      {erro ? <div className="usados-card usados-card--status usados-card--status-error" role="alert">{erro}</div> : null}
      {ok ? <div className="usados-card usados-card--status usados-card--status-success">{ok}</div> : null}

      {vendas.length > 0 ? (
        <section className="usados-card usados-card--spaced-lg">
          <h2>📋 Vendas Realizadas</h2>
          <div className="vendas-list">
            {pagination.paginatedItems.map((v) => {
              const u = usadosPorId.get(v.usadoId);
              const p = v.compradorId ? pessoasPorId.get(v.compradorId) : undefined;
              return (
                <div key={v.id} className="venda-historico-card">
                  <div className="venda-historico-main">
                    <strong>{u?.titulo || 'Item vendido'}</strong>
                    <span className="venda-historico-meta">{`${p?.nome || 'Comprador não identificado'} • ${new Date(text(v.dataVenda)).toLocaleDateString('pt-BR')}`}</span>
                    {u?.imei ? <span className="venda-historico-imei">{`IMEI: ${u.imei}`}</span> : null}
                  </div>
                  <span className="venda-historico-valor">{formatMoney(v.valorVenda)}</span>
                  <div className="venda-historico-actions">
                    <button type="button" className="btn-secondary" title="Reimprimir venda em 80mm" onClick={() => reimprimir(v, '80')}>
                      🖨️ 80mm
                    </button>
                    <button type="button" className="btn-secondary" title="Reimprimir venda em 58mm" onClick={() => reimprimir(v, '58')}>
                      🖨️ 58mm
                    </button>
                    <button type="button" className="btn-secondary" title="Reimprimir venda em A4" onClick={() => reimprimir(v, 'A4')}>
                      🖨️ A4
                    </button>
                    <WhatsAppButton telefone={text(p?.telefone)} pdfSource={{ type: 'used-sale', id: v.id }} />
                    <button type="button" className="btn-danger usados-danger-button" title="Excluir venda (requer senha)" onClick={() => excluir(v)}>
                      🗑️ Excluir
                    </button>
                  </div>
                </div>
              );
            })}
          </div>
          <Pagination pager={pagination} itemLabelPlural="vendas de usados" />
        </section>
      ) : null}

      <PasswordPrompt isOpen={prompt.isOpen} onClose={prompt.handleClose} onConfirm={prompt.handleConfirm} />
    </div>
  );
}

export default VendaUsadosPage;

// The sale page's hooks: its data (people, devices, stock and sales,
// reloaded on the used-device events, newest load wins, with the last sale
// ready to print), the warranty defaults, and the sale form with its
// confirm.
//
// Easy to get wrong: the buyer typed in is created before the device check
// and never becomes the selected buyer (a second confirm creates another);
// the busy flags are refs as well as state, or a fast double click passes.
import { useEffect, useState } from 'react';
import { errorText } from '../../platform';
import { hydratePref, readPrefBool, readPrefNumber, readPrefString, setPref } from '../../access/prefs';
import { getStoreSettings, updateStoreSettings } from '../../access/settings';
import { logger } from '../../diagnostics';
import { criarPessoa, listarPessoasAsync } from '../../shop/pessoas';
import type { Pessoa, Usado, VendaUsado } from '../../shop/types';
import {
  carregarUsados,
  listarUsados,
  listarUsadosEmEstoque,
  listarVendasUsados,
  venderAvulso,
  venderUsado,
  type DadosVendaUsado,
} from '../../shop/usados';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import { PESSOA_VAZIA, pessoaInput, pessoaInvalida, text, USADOS_RELOAD_EVENTS, type AparelhoCampos, type PessoaCampos } from './usados-shared';
import { buildVendaUsadoPrintData, clampMonths, VENDA_USADOS_TEXTS, WARRANTY_KEYS, type Ultima } from './venda-usados-model';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LIMITE_DINHEIRO, lerNumero, NUMERO_TEXTS } from '../../format';

export function useVendaUsadosData() {
  const [pessoas, setPessoas] = useState<Pessoa[]>([]);
  const [usados, setUsados] = useState<Usado[]>([]);
  const [estoque, setEstoque] = useState<Usado[]>([]);
  const [vendas, setVendas] = useState<VendaUsado[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [ultima, setUltima] = useState<Ultima | null>(null);
  const load = useLatestLoad(
    async () => {
      const [ps] = await Promise.all([listarPessoasAsync(), carregarUsados()]);
      return { ps, us: listarUsados(), estoque: listarUsadosEmEstoque(), vs: listarVendasUsados() };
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
              printData: buildVendaUsadoPrintData(
                last,
                us.find((u) => u.id === last.usadoId) ?? null,
                ps.find((p) => p.id === last.compradorId) ?? null,
              ),
            }
          : null,
      );
    },
    USADOS_RELOAD_EVENTS,
    { debounceMs: 120 },
  );
  return { pessoas, setPessoas, usados, estoque, vendas, loaded, ultima, setUltima, load };
}

const isTrue = (v: string | null) => v === '1' || v === 'true';

// The warranty period and terms: the local preferences show at once; the
// store settings row, once read, wins where it pins them.
export function useGarantia() {
  const [meses, setMeses] = useState(() => (readPrefBool(WARRANTY_KEYS.pinned) ? clampMonths(readPrefNumber(WARRANTY_KEYS.months)) : 0));
  const [mesesFixo, setMesesFixo] = useState(() => readPrefBool(WARRANTY_KEYS.pinned));
  const [termos, setTermos] = useState(() => (readPrefBool(WARRANTY_KEYS.termsPinned) ? readPrefString(WARRANTY_KEYS.termsText) : ''));
  const [termosFixo, setTermosFixo] = useState(() => readPrefBool(WARRANTY_KEYS.termsPinned));
  const { busy: termsBusy, run: runTermos } = useSubmitOnce();

  useEffect(() => {
    let cancelled = false;
    void (async () => {
      const [pin, months, tPin, tText] = await Promise.all(Object.values(WARRANTY_KEYS).map((k) => hydratePref(k)));
      if (cancelled) return;
      const pinnedMonths = isTrue(pin);
      setMesesFixo(pinnedMonths);
      setMeses(pinnedMonths ? clampMonths(Number(months)) : 0);
      setTermosFixo(isTrue(tPin));
      setTermos(isTrue(tPin) ? (tText ?? '') : '');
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
  // After a sale: what is not pinned goes back to empty.
  const depoisDaVenda = () => {
    if (!mesesFixo) setMeses(0);
    if (!termosFixo) setTermos('');
  };

  const termosAcao = async (acao: 'fixar' | 'desfixar' | 'salvar') => {
    await runTermos(async () => {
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
      }
    });
  };

  return { meses, termos, termosFixo, termsBusy, escolherMeses, digitarTermos, depoisDaVenda, termosAcao };
}

type Modo = 'estoque' | 'avulso';
const AVULSO_VAZIO: Required<AparelhoCampos> = { titulo: '', cor: '', imei: '', descricao: '' };

interface VendaFormDeps {
  pessoas: Pessoa[];
  garantia: ReturnType<typeof useGarantia>;
  onComprador: (p: Pessoa) => void;
  onVendida: (u: Ultima) => void;
  reload: () => Promise<void>;
}

export function useVendaForm({ pessoas, garantia, onComprador, onVendida, reload }: VendaFormDeps) {
  const [modo, setModo] = useState<Modo>('estoque');
  const [usadoId, setUsadoId] = useState('');
  const [avulso, setAvulso] = useState(AVULSO_VAZIO);
  const [compradorId, setCompradorId] = useState('');
  const [novo, setNovo] = useState<PessoaCampos>(PESSOA_VAZIA);
  const [preco, setPreco] = useState('');
  const [forma, setForma] = useState('dinheiro');
  const [obs, setObs] = useState('');
  const [erro, setErro] = useState('');
  const [ok, setOk] = useState('');
  const { busy, run } = useSubmitOnce();

  const confirmar = async () => {
    await run(async () => {
      setErro('');
      setOk('');
      try {
        const lido = lerNumero(preco, LIMITE_DINHEIRO);
        // below zero or unreadable the field's own text says it all; past the top, the limit is named
        if (lido.ok ? lido.valor <= 0 : lido.motivo === NUMERO_TEXTS.invalido || preco.trim().startsWith('-')) {
          setErro(VENDA_USADOS_TEXTS.valorInvalido);
          return;
        }
        if (!lido.ok) {
          setErro(`${VENDA_USADOS_TEXTS.valorInvalido}. ${lido.motivo}`);
          return;
        }
        const valor = lido.valor;
        let comprador: Pessoa | null = compradorId ? (pessoas.find((p) => p.id === compradorId) ?? null) : null;
        if (!compradorId && novo.nome.trim()) {
          const invalido = pessoaInvalida(novo);
          if (invalido) {
            setErro(invalido);
            return;
          }
          const criado = await criarPessoa(pessoaInput(novo));
          if (criado.ok) {
            comprador = criado.pessoa;
            onComprador(comprador);
          }
        }
        if (modo === 'estoque' && !usadoId) {
          setErro(VENDA_USADOS_TEXTS.selecioneEstoque);
          return;
        }
        if (modo === 'avulso' && !avulso.titulo.trim()) {
          setErro(VENDA_USADOS_TEXTS.informeModelo);
          return;
        }
        const dados: DadosVendaUsado = { valorVenda: valor, formaPagamento: forma, dataVenda: new Date().toISOString() };
        if (comprador) dados.compradorId = comprador.id;
        if (obs.trim()) dados.observacoes = obs.trim();
        if (garantia.meses > 0) dados.warranty_months = garantia.meses;
        if (garantia.termos.trim()) dados.warranty_terms = garantia.termos.trim();
        const opt = (v: string) => (v.trim() ? v.trim() : undefined);
        const res =
          modo === 'estoque'
            ? await venderUsado(usadoId, dados)
            : await venderAvulso(
                { modelo: avulso.titulo.trim(), cor: opt(avulso.cor), imei: opt(avulso.imei), descricao: opt(avulso.descricao) },
                dados,
              );
        if (!res.success || !res.venda || !res.usado) {
          setErro((!res.success && res.error) || VENDA_USADOS_TEXTS.erroRegistrar);
          return;
        }
        onVendida({ id: res.venda.id, printData: buildVendaUsadoPrintData(res.venda, res.usado, comprador, novo) });
        setOk(VENDA_USADOS_TEXTS.sucesso);
        setPreco('');
        setObs('');
        garantia.depoisDaVenda();
        if (modo === 'estoque') setUsadoId('');
        setAvulso(AVULSO_VAZIO);
        await reload();
      } catch (err) {
        logger.error('[VendaUsados] Erro ao confirmar venda:', err);
        setErro(VENDA_USADOS_TEXTS.erroConfirmar);
      }
    });
  };

  const setAvulsoCampo = (k: keyof AparelhoCampos, v: string) => setAvulso((a) => ({ ...a, [k]: v }));
  const setNovoCampo = (k: keyof PessoaCampos, v: string) => setNovo((n) => ({ ...n, [k]: v }));
  return {
    modo,
    setModo,
    usadoId,
    setUsadoId,
    avulso,
    setAvulsoCampo,
    compradorId,
    setCompradorId,
    novo,
    setNovoCampo,
    preco,
    setPreco,
    forma,
    setForma,
    obs,
    setObs,
    erro,
    ok,
    busy,
    confirmar,
  };
}

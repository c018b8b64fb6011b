// The purchase page's hooks: its data (people, stock and attachment rows,
// reloaded on the used-device events, newest load wins, and the network
// state), the pinned purchase terms, and the form with its save.
//
// Easy to get wrong: the saving flag is a ref as well as state (a fast
// double click passes a state flag); each attachment is written on its own,
// so one failing file leaves the device and the other files saved.
import { useEffect, useState, type ChangeEvent } from 'react';
import { errorText } from '../../platform';
import { hydratePref, readPrefBool, readPrefString, setPref } from '../../access/prefs';
import { isOnline, storageFaultText } from '../../data';
import { logger } from '../../diagnostics';
import { criarPessoa, listarPessoas, listarPessoasAsync } from '../../shop/pessoas';
import type { Pessoa, Usado } from '../../shop/types';
import { carregarUsados, criarUsado, listarUsadosEmEstoque } from '../../shop/usados';
import { anexarDocumentoUsado, anexarFotoUsado, listarArquivosUsadosAsync, type UsadoArquivo } from '../../shop/usados-arquivos';
import { showToast } from '../../ui/toast';
import { useLatestLoad } from '../../ui/useLatestLoad';
import {
  checkPicked,
  COMPRA_APARELHO_VAZIO,
  COMPRA_TEXTS,
  TERMO_COMPRA_PADRAO,
  TERMS_PINNED_KEY,
  TERMS_VALUE_KEY,
  type CompraAparelho,
} from './compra-usados-model';
import { PESSOA_VAZIA, pessoaInput, pessoaInvalida, text, USADOS_RELOAD_EVENTS, type AparelhoCampos, type PessoaCampos } from './usados-shared';
import { useSubmitOnce } from '../../ui/useSubmitOnce';
import { LIMITE_DINHEIRO, lerCampoNumero } from '../../format';

export function useCompraUsadosData() {
  const [pessoas, setPessoas] = useState<Pessoa[]>([]);
  const [estoque, setEstoque] = useState<Usado[]>([]);
  const [arquivos, setArquivos] = useState<UsadoArquivo[]>([]);
  const [online, setOnline] = useState(isOnline());

  const load = useLatestLoad(
    async () => {
      const [pessoas, arquivos] = await Promise.all([listarPessoasAsync(), listarArquivosUsadosAsync().catch(() => []), carregarUsados()]);
      return {
        pessoas,
        estoque: [...listarUsadosEmEstoque()].sort((a, b) => text(b.created_at).localeCompare(text(a.created_at))),
        arquivos,
      };
    },
    (lido) => {
      if (!lido) return;
      setPessoas(lido.pessoas);
      setEstoque(lido.estoque);
      setArquivos(lido.arquivos);
    },
    USADOS_RELOAD_EVENTS,
    { debounceMs: 120 },
  );

  useEffect(() => {
    const onNet = () => setOnline(isOnline());
    window.addEventListener('online', onNet);
    window.addEventListener('offline', onNet);
    return () => {
      window.removeEventListener('online', onNet);
      window.removeEventListener('offline', onNet);
    };
  }, []);

  return { pessoas, setPessoas, estoque, arquivos, online, load };
}

// The terms typed or pinned: the local copy shows at once, the stored
// preference replaces it once read.
export function useTermosCompra() {
  const [termos, setTermos] = useState(() => readPrefString(TERMS_VALUE_KEY) || TERMO_COMPRA_PADRAO);
  const [pinned, setPinned] = useState(() => readPrefBool(TERMS_PINNED_KEY));
  useEffect(() => {
    let cancelled = false;
    void (async () => {
      const [value, flag] = await Promise.all([hydratePref(TERMS_VALUE_KEY), hydratePref(TERMS_PINNED_KEY)]);
      if (cancelled) return;
      setTermos((value ?? '').trim() || TERMO_COMPRA_PADRAO);
      setPinned(flag === '1' || flag === 'true');
    })();
    return () => {
      cancelled = true;
    };
  }, []);
  const mudarTermos = (value: string) => {
    setTermos(value);
    void setPref(TERMS_VALUE_KEY, value);
  };
  const alternarFixo = () => {
    const next = !pinned;
    setPinned(next);
    void setPref(TERMS_PINNED_KEY, next ? '1' : '0');
    void setPref(TERMS_VALUE_KEY, termos);
  };
  return { termos, pinned, mudarTermos, alternarFixo };
}

async function anexar(
  usadoId: string,
  files: readonly File[],
  write: (id: string, f: File) => Promise<unknown>,
  what: string,
  falhas: string[],
): Promise<number> {
  let n = 0;
  for (const f of files) {
    try {
      await write(usadoId, f);
      n += 1;
    } catch (err) {
      falhas.push(f.name);
      logger.error(`[Upload] Erro ao salvar ${what}:`, usadoId, err);
    }
  }
  return n;
}

interface CompraFormDeps {
  termos: string;
  reload: () => Promise<void>;
  onPessoas: (ps: Pessoa[]) => void;
}

export function useCompraForm({ termos, reload, onPessoas }: CompraFormDeps) {
  const [seller, setSeller] = useState<PessoaCampos>(PESSOA_VAZIA);
  const [device, setDevice] = useState<CompraAparelho>(COMPRA_APARELHO_VAZIO);
  const [fotos, setFotos] = useState<File[]>([]);
  const [docs, setDocs] = useState<File[]>([]);
  const [ultimo, setUltimo] = useState<Usado | null>(null);
  const { busy: saving, run } = useSubmitOnce();

  const pick = (kind: 'photo' | 'document') => (e: ChangeEvent<HTMLInputElement>) => {
    const files = Array.from(e.target.files ?? []);
    e.target.value = '';
    const { accepted, errors } = checkPicked(files, kind);
    for (const err of errors) showToast(err, 'error');
    if (accepted.length === 0) return;
    if (kind === 'photo') {
      setFotos((f) => [...f, ...accepted]);
      showToast(COMPRA_TEXTS.fotosAdicionadas(accepted.length), 'success');
    } else {
      setDocs((d) => [...d, ...accepted]);
      showToast(COMPRA_TEXTS.docsAdicionados(accepted.length), 'success');
    }
  };

  const salvar = async () => {
    if (!device.titulo.trim()) {
      showToast(COMPRA_TEXTS.tituloObrigatorio, 'warning');
      return;
    }
    // empty is 0, as the purchase has always taken it
    const preco = device.valorCompra.trim() === '' ? null : lerCampoNumero(COMPRA_TEXTS.campoValor, device.valorCompra, LIMITE_DINHEIRO);
    if (preco && !preco.ok) {
      showToast(preco.motivo, 'warning');
      return;
    }
    await run(async () => {
      try {
        if (!seller.nome.trim()) {
          showToast(COMPRA_TEXTS.vendedorObrigatorio, 'warning');
          return;
        }
        const invalido = pessoaInvalida(seller);
        if (invalido) {
          showToast(invalido, 'error');
          return;
        }
        const pessoa = await criarPessoa(pessoaInput(seller));
        if (!pessoa.ok) {
          showToast(storageFaultText(pessoa.motivo), 'error');
          return;
        }
        const vendedor = pessoa.pessoa;
        onPessoas(listarPessoas());
        const input: Record<string, unknown> = {
          vendedorId: vendedor.id,
          titulo: device.titulo,
          valorCompra: preco ? preco.valor : 0,
          formaPagamento: device.formaPagamento || 'dinheiro',
          termos_compra_snapshot: termos,
        };
        if (device.descricao.trim()) input.descricao = device.descricao;
        if (device.imei.trim()) input.imei = device.imei;
        const criado = await criarUsado(input as { titulo: string });
        if (!criado.ok) {
          showToast(storageFaultText(criado.motivo), 'error');
          return;
        }
        const usado = criado.usado;
        setUltimo(usado);
        const falhas: string[] = [];
        const anexados =
          (await anexar(usado.id, fotos, anexarFotoUsado, 'foto', falhas)) +
          (await anexar(usado.id, docs, anexarDocumentoUsado, 'documento', falhas));
        await reload();
        if (falhas.length > 0) showToast(COMPRA_TEXTS.salvaComFalhas(falhas.length, falhas), 'warning');
        else if (anexados > 0) showToast(COMPRA_TEXTS.salvaComArquivos(anexados, !isOnline()), 'success');
        else showToast(COMPRA_TEXTS.salvaSemArquivos, 'success');
        setDevice(COMPRA_APARELHO_VAZIO);
        setFotos([]);
        setDocs([]);
        setSeller(PESSOA_VAZIA);
      } catch (err) {
        showToast(errorText(err, COMPRA_TEXTS.erroCompra), 'error');
      }
    });
  };

  const setS = (k: keyof PessoaCampos, v: string) => setSeller((s) => ({ ...s, [k]: v }));
  // The purchase shows no colour field, so only its own keys arrive here.
  const setD = (k: keyof CompraAparelho | keyof AparelhoCampos, v: string) => setDevice((d) => ({ ...d, [k]: v }));
  return { seller, device, fotos, docs, ultimo, saving, pick, salvar, setS, setD };
}

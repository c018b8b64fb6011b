// The sale picker of the returns form: a window of sales asked of the host's
// index for each typed text (the newest text's answer wins; an empty text
// shows the latest sales), and the sale chosen from an answer, kept for the
// save. The history is never read whole.
//
// Easy to get wrong: the index finds whole words of the sale's number and
// customer (accents and case aside) and runs of digits; an option's meta
// shows the sale's display number, which is not what the search matches.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { logger } from '../../diagnostics/logger';
import { formatMoney } from '../../format';
import { formatNumeroVenda } from '../../printing/documents';
import { lerJanelaVendas } from '../../sales/janela-vendas';
import type { Venda } from '../../sales/types';
import type { SearchSelectOption } from '../../ui/SearchSelect';

const VENDAS_PICKER_LIMITE = 8;

const LOG_FALHA = '[DevolucaoPage] Falha ao buscar vendas:';

// One formatter for every option: toLocaleDateString builds one per call.
const DATA_VENDA = new Intl.DateTimeFormat('pt-BR');

function dataVenda(v: Venda): string {
  const data = new Date(String(v.data ?? ''));
  return Number.isNaN(data.getTime()) ? data.toLocaleDateString('pt-BR') : DATA_VENDA.format(data);
}

const totalVenda = (v: Venda): number => {
  const t = (v as Record<string, unknown>).total;
  return typeof t === 'number' ? t : 0;
};

function opcaoVenda(v: Venda): SearchSelectOption {
  return {
    value: v.id,
    label: (typeof v.clienteNome === 'string' && v.clienteNome) || 'Cliente nao informado',
    meta: `${formatNumeroVenda(v.id)} · ${formatMoney(totalVenda(v))} · ${dataVenda(v)}`,
    badge: formatMoney(totalVenda(v)),
  };
}

interface Resposta {
  busca: string;
  vendas: Venda[];
  total: number;
}

/** Idle while `ativo` is false (the form closed). */
export function useVendasDevolucao(ativo: boolean) {
  const [busca, setBusca] = useState('');
  const [resposta, setResposta] = useState<Resposta>({ busca: '', vendas: [], total: 0 });
  const [escolhida, setEscolhida] = useState<Venda | null>(null);

  useEffect(() => {
    if (!ativo) return undefined;
    let vivo = true;
    lerJanelaVendas({ busca, offset: 0, limit: VENDAS_PICKER_LIMITE }).then(
      (j) => {
        if (vivo) setResposta({ busca, vendas: j.vendas, total: j.total });
      },
      (err: unknown) => {
        logger.error(LOG_FALHA, err);
        if (vivo) setResposta({ busca, vendas: [], total: 0 });
      },
    );
    return () => {
      vivo = false;
    };
  }, [ativo, busca]);

  const opcoes = useMemo(() => resposta.vendas.map(opcaoVenda), [resposta]);
  const selecionada = useMemo(() => (escolhida ? opcaoVenda(escolhida) : null), [escolhida]);

  /** Takes the sale of that id from the answer shown ('' clears the choice). */
  const escolher = useCallback(
    (id: string) => setEscolhida((atual) => resposta.vendas.find((v) => v.id === id) ?? (atual?.id === id ? atual : null)),
    [resposta],
  );
  const limpar = useCallback(() => {
    setEscolhida(null);
    setBusca('');
  }, []);

  return {
    opcoes,
    selecionada,
    maisResultados: resposta.total > resposta.vendas.length,
    buscar: setBusca,
    escolher,
    limpar,
    /** The chosen sale, when it is the one of that id. */
    vendaDe: (id: string): Venda | null => (escolhida?.id === id ? escolhida : null),
  };
}

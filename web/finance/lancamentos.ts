// The receivable's posting: a receivable received becomes one entry,
// written once, through the ledger's posting core (web/ledger).
import { logger } from '../diagnostics';
import { LANCAMENTO_TEXTS, fieldText as text, numberOrZero as num, postSingle } from '../ledger';
import type { Cobranca } from './cobrancas';

export function criarLancamentoCobranca(cobranca: Cobranca, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(cobranca.valor);
      return await postSingle({
        origemId: cobranca.id,
        origemTipo: 'cobranca',
        categoria: 'recebimento_cobranca',
        tipo: 'entrada',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descCobranca(text(cobranca.descricao), text(cobranca.clienteNome)),
        formaPagamento: cobranca.formaPagamento,
        jaExiste: LANCAMENTO_TEXTS.jaExiste('cobranca', cobranca.id),
        ok: () => LANCAMENTO_TEXTS.okOutro('cobrança', valor),
        erro: LANCAMENTO_TEXTS.erroCobranca,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroCobranca, err);
      return false;
    }
  })();
}

// The shop's own postings: a used device bought or sold, and a customer
// order's deposit, purchase and delivery, each one movement through the
// ledger's posting core (web/ledger), written once per document and step.
import { logger } from '../diagnostics';
import { LANCAMENTO_TEXTS, fieldText as text, numberOrZero as num, postSingle, type TipoMovimentacao } from '../ledger';
import type { Encomenda, Usado, VendaUsado } from './types';

export function criarLancamentoCompraUsado(usado: Usado, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(usado.valorCompra);
      return await postSingle({
        origemId: usado.id,
        origemTipo: 'compra_usado',
        categoria: 'compra_usado',
        tipo: 'compra_usado',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descCompraUsado(text(usado.titulo), text(usado.imei)),
        formaPagamento: 'dinheiro',
        jaExiste: LANCAMENTO_TEXTS.jaExiste('compra_usado', usado.id),
        ok: () => LANCAMENTO_TEXTS.okCompraUsado(valor, usado.id),
        erro: LANCAMENTO_TEXTS.erroCompraUsado,
        checkFirst: true,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroCompraUsado, err);
      return false;
    }
  })();
}

export function criarLancamentoVendaUsado(venda: VendaUsado, usado: Usado, responsavel = 'Sistema'): Promise<boolean> {
  return (async () => {
    try {
      const valor = num(venda.valorVenda);
      const resultado = valor - num(usado?.valorCompra);
      return await postSingle({
        origemId: venda.id,
        origemTipo: 'venda_usado',
        categoria: 'venda_usado',
        tipo: 'venda_usado',
        valor,
        responsavel,
        descricao: () => LANCAMENTO_TEXTS.descVendaUsado(text(usado?.titulo), text(usado?.imei), resultado),
        formaPagamento: 'dinheiro',
        jaExiste: LANCAMENTO_TEXTS.jaExiste('venda_usado', venda.id),
        ok: () => LANCAMENTO_TEXTS.okVendaUsado(valor, resultado, venda.id),
        erro: LANCAMENTO_TEXTS.erroVendaUsado,
        checkFirst: true,
      });
    } catch (err) {
      logger.error(LANCAMENTO_TEXTS.erroVendaUsado, err);
      return false;
    }
  })();
}

type EtapaEncomenda = 'sinal' | 'compra' | 'entrega';

const ENCOMENDA: Record<EtapaEncomenda, { categoria: string; tipo: TipoMovimentacao; erro: string }> = {
  sinal: { categoria: 'encomenda_sinal', tipo: 'entrada', erro: LANCAMENTO_TEXTS.erroSinal },
  compra: { categoria: 'encomenda_compra', tipo: 'saida', erro: LANCAMENTO_TEXTS.erroCompraEncomenda },
  entrega: { categoria: 'encomenda_entrega', tipo: 'entrada', erro: LANCAMENTO_TEXTS.erroEntrega },
};

function lancamentoEncomenda(etapa: EtapaEncomenda, encomenda: Encomenda, valor: number, responsavel: string): Promise<boolean> {
  const spec = ENCOMENDA[etapa];
  return (async () => {
    try {
      const produto = text(encomenda.produto);
      const cliente = text(encomenda.clienteNome);
      return await postSingle({
        origemId: encomenda.id,
        origemTipo: 'encomenda',
        categoria: spec.categoria,
        tipo: spec.tipo,
        valor,
        responsavel,
        descricao: () =>
          etapa === 'sinal'
            ? LANCAMENTO_TEXTS.descSinalEncomenda(produto, cliente)
            : etapa === 'compra'
              ? LANCAMENTO_TEXTS.descCompraEncomenda(produto)
              : LANCAMENTO_TEXTS.descEntregaEncomenda(produto, cliente),
        jaExiste: LANCAMENTO_TEXTS.jaExisteEncomenda(etapa, encomenda.id),
        ok: () => LANCAMENTO_TEXTS.okOutro(spec.categoria, valor),
        erro: spec.erro,
      });
    } catch (err) {
      logger.error(spec.erro, err);
      return false;
    }
  })();
}

export function criarLancamentoSinalEncomenda(encomenda: Encomenda, valor: number, responsavel = 'Sistema'): Promise<boolean> {
  return lancamentoEncomenda('sinal', encomenda, valor, responsavel);
}

export function criarLancamentoCompraEncomenda(encomenda: Encomenda, valor: number, responsavel = 'Sistema'): Promise<boolean> {
  return lancamentoEncomenda('compra', encomenda, valor, responsavel);
}

export function criarLancamentoEntregaEncomenda(encomenda: Encomenda, valor: number, responsavel = 'Sistema'): Promise<boolean> {
  return lancamentoEncomenda('entrega', encomenda, valor, responsavel);
}

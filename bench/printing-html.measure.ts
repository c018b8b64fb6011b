// See printing-html.config.mts.
import { test } from 'vitest';
import type { PrintData } from '../web/printing/types';

const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 300);
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (x: number) => `${x.toFixed(3)} ms`;

test('HTML document figures', async () => {
  const { buildDocumentHtml } = await import('../web/printing/document-html');
  const company = { nome: 'Loja Sol Celulares', cnpj: '12.345.678/0001-90', telefone: '1133334444', endereco: 'Rua A, 10', cidade: 'São Paulo', estado: 'SP' };
  const sale: PrintData = {
    tipo: 'venda',
    numero: 'V-0012',
    clienteNome: 'Cliente de Teste da Silva',
    data: '2026-03-01T13:00:00.000Z',
    itens: Array.from({ length: 100 }, (_, i) => ({ nome: `Item ${i}`, quantidade: 1 + (i % 3), preco: 9.9 + i, descricao: 'Película de vidro 3D' })),
    valorTotal: 5000,
    formaPagamento: 'pix',
    termosGarantia: 'Garantia de 3 meses para defeitos de fabricação. '.repeat(40),
  };
  const order: PrintData = { tipo: 'ordem-servico', numero: 'OS-7', clienteNome: 'Ana', defeito: '• Tela\n• Bateria\n• Botão', valorTotal: 350, termosGarantia: 'Cobre a peça trocada por três meses. '.repeat(60) };
  for (const [name, doc, paper] of [['sale 100 items 80mm', sale, '80mm'], ['sale 100 items A4', sale, 'A4'], ['service order 80mm', order, '80mm']] as const) {
    buildDocumentHtml(doc, company, paper);
    const times: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      const t = performance.now();
      buildDocumentHtml(doc, company, paper);
      times.push(performance.now() - t);
    }
    console.log(`buildDocumentHtml ${name}: median ${fmt(median(times))}, worst ${fmt(Math.max(...times))} (aim ≤ 5 ms)`);
  }
});

// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSales, STORE } from '../../test-support/sales-fixtures';

vi.setConfig({ testTimeout: 30_000 });
const SLOW = { timeout: 8000 };

beforeEach(() => {
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
});
let cleanupFn: () => void = () => undefined;
afterEach(() => {
  cleanupFn();
  vi.restoreAllMocks();
});

// Every module afresh (the data store's too), the page and the testing
// library loaded after it so they share one React.
async function world(role = 'admin') {
  const w = await freshSales();
  // The store's index is built as the program's start builds it; the pages read their windows from it.
  await w.data.moveStoreIndex();
  const tl = await import('@testing-library/react');
  const router = await import('react-router');
  const session = await import('../../access/session');
  const toast = await import('../../ui/toast');
  cleanupFn = tl.cleanup;
  session.setCurrentSession({
    userId: 'u',
    username: 'ana',
    email: 'ana@loja.com',
    role,
    storeId: STORE,
    authSource: 'local',
    loginTime: new Date().toISOString(),
    expiresAt: new Date(Date.now() + 86_400_000).toISOString(),
  });
  const toasts: Array<[string, string]> = [];
  toast.attachToastReceiver((m, t) => toasts.push([m, t]));
  return { ...w, tl, router, toasts };
}

type World = Awaited<ReturnType<typeof world>>;

async function renderFluxo(w: World) {
  const { FluxoCaixaPage } = await import('./FluxoCaixaPage');
  const { MemoryRouter } = w.router;
  w.tl.render(
    <MemoryRouter>
      <FluxoCaixaPage />
    </MemoryRouter>,
  );
}

async function abrirSaida(w: World) {
  const { screen, fireEvent } = w.tl;
  fireEvent.click(await screen.findByText('⬇️ Saída', {}, SLOW));
}

async function preencher(w: World, valor: string, motivo = 'Pagamento fornecedor', responsavel = 'Ana') {
  const { screen, fireEvent } = w.tl;
  fireEvent.change(screen.getByPlaceholderText('Ex.: sangria, reforço de caixa, pagamento fornecedor...'), { target: { value: motivo } });
  fireEvent.change(screen.getByPlaceholderText('Seu nome'), { target: { value: responsavel } });
  fireEvent.change(screen.getByPlaceholderText('0,00'), { target: { value: valor } });
  fireEvent.click(screen.getByText('Confirmar'));
}

describe('cash-flow page', () => {
  it.each<[string, string, string, string, boolean, number | null, string | null]>([
    ['12,5 is saved as 12.5 at once', '12,5', 'Pagamento fornecedor', 'Ana', false, 12.5, null],
    ['999,99 is saved without asking', '999,99', 'Pagamento fornecedor', 'Ana', false, 999.99, null],
    ['1.000,00 asks first and saves 1000', '1.000,00', 'Pagamento fornecedor', 'Ana', true, 1000, null],
    ['a zero amount is refused', '0', 'Pagamento fornecedor', 'Ana', false, null, 'Informe um valor válido.'],
    ['a blank responsible is refused', '10', 'Pagamento fornecedor', '  ', false, null, 'Informe o responsável.'],
    ['a 4-character reason is refused', '10', ' abcd ', 'Ana', false, null, 'Descreva o motivo com pelo menos 5 caracteres.'],
  ])('hand exit: %s', async (_n, valor, motivo, responsavel, asks, saved, warning) => {
    const w = await world();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    await renderFluxo(w);
    await abrirSaida(w);
    await preencher(w, valor, motivo, responsavel);
    await vi.waitFor(async () => {
      const ledger = await w.finance.listarMovimentacoesAsync();
      if (saved === null) expect(w.toasts).toContainEqual([warning, 'warning']);
      else expect(ledger.map((m) => [m.tipo, m.valor, m.origem_tipo, m.categoria])).toEqual([['saida', saved, 'manual', 'Despesa']]);
    }, SLOW);
    expect(confirm).toHaveBeenCalledTimes(asks ? 1 : 0);
    if (asks) expect(confirm).toHaveBeenCalledWith('Confirmar saída manual de R$\u00a01.000,00?');
    if (saved === null) expect(await w.finance.listarMovimentacoesAsync()).toEqual([]);
  });

  it('offers deletion of a receipt entry but not of a sale posting, and deletes the receipt entry', async () => {
    const w = await world();
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    await w.finance.criarMovimentacao('entrada', 10, 'Ana', 'Recibo #0001', { origem_tipo: 'manual', categoria: 'recibo', origem_id: 'r1' });
    await w.finance.criarMovimentacao('venda', 50, 'Ana', 'Venda #0001', { origem_tipo: 'venda', categoria: 'venda', origem_id: 'v1' });
    await renderFluxo(w);
    const { screen, fireEvent } = w.tl;
    await screen.findByText('Recibo #0001', {}, SLOW);
    const cardOf = (text: string) => screen.getByText(text).closest('.movx-card') as HTMLElement;
    expect(cardOf('Venda #0001').querySelector('[title="Excluir"]')).toBeNull();
    fireEvent.click(cardOf('Recibo #0001').querySelector('[title="Excluir"]') as HTMLElement);
    await vi.waitFor(async () => expect(await w.finance.listarMovimentacoesAsync()).toHaveLength(1), SLOW);
    await vi.waitFor(() => expect(screen.queryByText('Recibo #0001')).toBeNull(), SLOW);
    expect(screen.getByText('Saldo Atual')).toBeTruthy();
  });

  it('mirrors a planted duplicate and orphan with "🔄 Atualizar" and tells the audit found nothing left', async () => {
    const w = await world();
    const v = {
      id: 'v-1',
      data: new Date().toISOString(),
      vendedor: 'Ana',
      itens: [],
      total: 100,
      total_final: 100,
      formaPagamento: 'dinheiro',
      status_pagamento: 'pago',
    };
    await w.data.vendasRepo.upsert({ ...v, storeId: STORE });
    const opts = { origem_tipo: 'venda' as const, origem_id: 'v-1', categoria: 'venda' };
    await w.finance.criarMovimentacao('venda', 100, 'Ana', 'Venda #1', opts);
    await w.finance.criarMovimentacao('venda', 100, 'Ana', 'Venda #1 (dup)', opts);
    await w.finance.criarMovimentacao('venda', 40, 'Ana', 'Órfã', { ...opts, origem_id: 'gone' });
    await renderFluxo(w);
    const { screen, fireEvent } = w.tl;
    await screen.findByText('Órfã', {}, SLOW);
    fireEvent.click(screen.getByText('🔄 Atualizar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Fluxo conferido: sem divergências encontradas.', 'success']), SLOW);
    const resumo = w.finance.calcularResumoFinanceiro(await w.finance.listarMovimentacoesAsync());
    expect(resumo.saldoDiario).toBe(100);
  });
});

describe('ledger cards', () => {
  const OS_ID = '3f2a9c1e-7b4d-4e8f-9a10-5c6d7e8f9a0b';

  it.each(['FinanceiroPage', 'FluxoCaixaPage'] as const)(
    '%s shows people by name (never their id while the names load), methods by label and service orders without their internal reference',
    async (page) => {
      const w = await world();
      const { LANCAMENTO_TEXTS } = await import('../../ledger/lancamentos');
      await w.data.pessoasRepo.upsert({ id: 'pessoa-7', nome: 'Maria Compradora', storeId: STORE });
      await w.finance.criarMovimentacao('venda_usado', 1200, 'pessoa-7', 'Venda Usado - iPhone 11', {
        origem_tipo: 'venda_usado',
        origem_id: 'vu-1',
        categoria: 'venda_usado',
        forma_pagamento: 'credito',
      });
      await w.finance.criarMovimentacao('servico', 150, 'ana', LANCAMENTO_TEXTS.descOrdem('OS-0001', 'Marina', 'Celular', 'Tela', 1, '', OS_ID), {
        origem_tipo: 'ordem_servico',
        origem_id: OS_ID,
        categoria: 'servico',
        forma_pagamento: 'dinheiro',
      });
      // names that take a while to read, and every card ever shown watched for the id
      const lerPessoas = w.data.pessoasRepo.listAsync.bind(w.data.pessoasRepo);
      vi.spyOn(w.data.pessoasRepo, 'listAsync').mockImplementation(async () => {
        await new Promise((r) => setTimeout(r, 300));
        return lerPessoas();
      });
      let idMostrado = false;
      const observer = new MutationObserver(() => {
        if ([...document.querySelectorAll('.movx-card')].some((c) => c.textContent?.includes('pessoa-7'))) idMostrado = true;
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });
      const mod = await import(`./${page}`);
      const Page = mod[page] as () => React.ReactElement | null;
      const { MemoryRouter } = w.router;
      w.tl.render(
        <MemoryRouter>
          <Page />
        </MemoryRouter>,
      );
      const { screen } = w.tl;
      await screen.findByText('Maria Compradora', {}, SLOW);
      const usado = screen.getByText('Maria Compradora').closest('.movx-card') as HTMLElement;
      observer.disconnect();
      expect(idMostrado).toBe(false);
      expect(usado.textContent).not.toContain('pessoa-7');
      expect(usado.querySelector('.movx-tags')?.textContent).toContain('💳 Crédito');
      const os = screen.getByText('OS OS-0001 - Marina · Celular - Tela').closest('.movx-card') as HTMLElement;
      expect(os.textContent).not.toContain('Ref:');
      expect(os.querySelector('.movx-tags')?.textContent).toContain('💳 Dinheiro');
      // the records keep what they stored
      const stored = await w.finance.listarMovimentacoesAsync();
      expect(stored.map((m) => m.responsavel).sort()).toEqual(['ana', 'pessoa-7']);
      expect(stored.find((m) => m.tipo === 'servico')?.descricao).toContain(`Ref:osrev:${OS_ID}:1`);
    },
  );
});

describe('ledger pager', () => {
  it.each([
    ['FinanceiroPage', 'Mostrando 1–8 de 9 lançamentos'],
    ['FluxoCaixaPage', 'Mostrando 1–8 de 9 movimentações'],
  ] as const)('%s counts its movements in the plural once: "%s"', async (page, summary) => {
    const w = await world();
    for (let i = 1; i <= 9; i += 1)
      await w.finance.criarMovimentacao('entrada', i, 'Ana', `Aporte ${i}`, { origem_tipo: 'manual', categoria: 'Caixa' });
    const mod = await import(`./${page}`);
    const Page = mod[page] as () => React.ReactElement | null;
    const { MemoryRouter } = w.router;
    w.tl.render(
      <MemoryRouter>
        <Page />
      </MemoryRouter>,
    );
    await vi.waitFor(() => expect(document.querySelector('.pagination-text')?.textContent).toBe(summary), SLOW);
  });
});

describe('reports page', () => {
  it('empties the report when a custom date is cleared', async () => {
    const w = await world();
    await w.finance.criarMovimentacao('entrada', 25, 'Ana', 'Aporte');
    const { RelatoriosPage } = await import('./RelatoriosPage');
    const { screen, fireEvent, render } = w.tl;
    render(<RelatoriosPage />);
    await vi.waitFor(() => expect(document.querySelector('.rel-table')?.textContent).toContain('R$\u00a025,00'), SLOW);
    fireEvent.click(screen.getByText('Personalizado'));
    fireEvent.change(screen.getByLabelText('Início'), { target: { value: '' } });
    expect(document.querySelector('.rel-table')?.textContent).toContain('Nenhum dado no período');
  });

  it('reads custom dates as whole local days, and no period while one is cleared', async () => {
    const { periodoRelatorio } = await import('./RelatoriosPage');
    const p = periodoRelatorio('personalizado', '2025-05-01', '2025-05-05')!;
    expect([p.inicio.getDate(), p.fim.getDate(), p.fim.getHours()]).toEqual([1, 5, 23]);
    expect(periodoRelatorio('personalizado', '', '2025-05-05')).toBeNull();
  });
});

describe('dashboard', () => {
  it('shows the ledger balance and sales of the last 24 hours', async () => {
    const w = await world();
    await w.finance.criarMovimentacao('venda', 100, 'Ana', 'Venda #1', { origem_tipo: 'venda', origem_id: 'v1', categoria: 'venda' });
    await w.finance.criarMovimentacao('taxa_cartao', 3, 'Ana', 'Taxa', { origem_tipo: 'venda', origem_id: 'v1', categoria: 'taxa_cartao' });
    const { PainelPage } = await import('./PainelPage');
    const { MemoryRouter } = w.router;
    w.tl.render(
      <MemoryRouter>
        <PainelPage />
      </MemoryRouter>,
    );
    const saldo = await w.tl.screen.findByText('R$ 97,00', {}, SLOW);
    expect(saldo.closest('a')?.getAttribute('href')).toBe('/financeiro');
    const card = w.tl.screen.getByText('R$ 100,00').closest('a')?.textContent;
    expect(card).toMatch(/1 venda$/);
    expect(document.querySelector('svg[aria-label="Gráfico de barras"]')).not.toBeNull();
  });
});

describe('receipts page', () => {
  it('makes one receipt and one entry from a double click on "Gerar", after the service refusals shown as warnings', async () => {
    const w = await world();
    const { ReciboPage } = await import('./ReciboPage');
    const { screen, fireEvent, render } = w.tl;
    render(<ReciboPage />);
    fireEvent.click((await screen.findAllByText('+ Gerar recibo', {}, SLOW))[0]);
    fireEvent.click(screen.getByText('Gerar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Descrição é obrigatória.', 'warning']), SLOW);
    fireEvent.change(screen.getByPlaceholderText('Descreva o que está sendo recebido…'), { target: { value: ' Capa ' } });
    fireEvent.click(screen.getByText('Gerar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Informe um valor válido.', 'warning']), SLOW);
    fireEvent.change(screen.getByPlaceholderText('0,00'), { target: { value: '10' } });
    fireEvent.click(screen.getByText('Gerar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Selecione um cliente ou informe o nome.', 'warning']), SLOW);
    fireEvent.change(screen.getByPlaceholderText('Ex.: João da Silva'), { target: { value: ' Maria ' } });
    fireEvent.click(screen.getByText('Gerar'));
    fireEvent.click(screen.getByText('Gerar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Recibo gerado com sucesso!', 'success']), SLOW);
    await screen.findByText('Recibo #0001', {}, SLOW);
    expect(w.finance.listarRecibos()).toHaveLength(1);
    expect(w.finance.listarRecibos()[0]).toMatchObject({ clienteNome: 'Maria', descricao: 'Capa', valor: 10 });
    expect((await w.finance.listarMovimentacoesAsync()).map((m) => m.descricao)).toEqual(['Recibo #0001 - Maria']);
  });
});

describe('receivables page', () => {
  it('lists one page newest first, filtered by status and search, without reading the receivables or the customers whole', async () => {
    const w = await world();
    for (let k = 0; k < 10; k++)
      await w.data.cobrancasRepo.upsert({
        id: `cb${k}`,
        clienteId: 'c1',
        clienteNome: k % 2 ? 'João Silva' : 'Maria',
        descricao: `Conserto ${k}`,
        valor: 10 + k,
        vencimento: '2026-03-15',
        status: k % 3 === 0 ? 'paga' : 'pendente',
        dataCriacao: new Date(2026, 0, 1 + k).toISOString(),
      });
    const inteiras = [
      vi.spyOn(w.data.cobrancasRepo, 'listAsync'),
      vi.spyOn(w.data.cobrancasRepo, 'list'),
      vi.spyOn(w.data.clientesRepo, 'listAsync'),
    ];
    const { CobrancasPage } = await import('./CobrancasPage');
    const { screen, fireEvent, render } = w.tl;
    render(<CobrancasPage />);
    const descricoes = () => screen.queryAllByText(/^Descrição: /).map((e) => e.textContent);
    await vi.waitFor(() => expect(descricoes()).toEqual([9, 8, 7, 6, 5, 4, 3, 2].map((k) => `Descrição: Conserto ${k}`)), SLOW);
    fireEvent.click(screen.getByText('Pagas'));
    await vi.waitFor(() => expect(descricoes()).toEqual([9, 6, 3, 0].map((k) => `Descrição: Conserto ${k}`)), SLOW);
    fireEvent.change(screen.getByPlaceholderText('Buscar por cliente ou descrição…'), { target: { value: 'joao' } });
    await vi.waitFor(() => expect(descricoes()).toEqual([9, 3].map((k) => `Descrição: Conserto ${k}`)), SLOW);
    for (const spy of inteiras) expect(spy).not.toHaveBeenCalled();
  });

  it('a paid receivable set back to pendente by a double click is mirrored once and loses its method and payment date', async () => {
    const w = await world();
    await w.data.clientesRepo.upsert({ id: 'c1', nome: 'Maria', telefone: '11999990000', storeId: STORE });
    const c = await w.finance.criarCobranca({
      clienteId: 'c1',
      clienteNome: 'Maria',
      descricao: 'Conserto',
      valor: 50,
      vencimento: '2026-03-15',
      status: 'paga',
      formaPagamento: 'pix',
      dataPagamento: new Date().toISOString(),
    });
    const { CobrancasPage } = await import('./CobrancasPage');
    const { screen, fireEvent, render } = w.tl;
    render(<CobrancasPage />);
    expect(await screen.findByText('Vencimento: 15/03/2026', {}, SLOW)).toBeTruthy();
    fireEvent.click(screen.getByTitle('Editar cobrança'));
    const status = screen.getByDisplayValue('Paga');
    fireEvent.change(status, { target: { value: 'pendente' } });
    fireEvent.click(screen.getByText('Salvar'));
    fireEvent.click(screen.getByText('Salvar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Cobrança atualizada.', 'success']), SLOW);
    const stored = (await w.data.cobrancasRepo.listAsync()).find((x) => x.id === (c.ok ? c.cobranca.id : ''))!;
    expect(stored).toMatchObject({ status: 'pendente' });
    expect(stored).not.toHaveProperty('formaPagamento');
    expect(stored).not.toHaveProperty('dataPagamento');
    const ledger = await w.finance.listarMovimentacoesAsync();
    expect(ledger.map((m) => [m.tipo, m.valor])).toEqual([
      ['entrada', 50],
      ['saida', 50],
    ]);
  });
});

// The card buttons hand the print entry and the 80 mm export the document
// type and the record's id; both are replaced before the page is imported.
async function withPrintingSpies() {
  const printDocument = vi.fn(async () => undefined);
  const exportDocumentPdf80mm = vi.fn(async () => null);
  vi.doMock('../../printing/print-entry', async (original) => ({ ...(await original<object>()), printDocument }));
  vi.doMock('../../printing/pdf-80mm', async (original) => ({ ...(await original<object>()), exportDocumentPdf80mm }));
  return { printDocument, exportDocumentPdf80mm };
}

describe('receipt and receivable cards', () => {
  afterEach(() => {
    vi.doUnmock('../../printing/print-entry');
    vi.doUnmock('../../printing/pdf-80mm');
  });

  it.each<[string, 'receipt' | 'charge']>([
    ['receipt', 'receipt'],
    ['receivable', 'charge'],
  ])('a %s card prints and saves the PDF of its own document', async (kind, type) => {
    const spies = await withPrintingSpies();
    const w = await world();
    await w.data.clientesRepo.upsert({ id: 'c1', nome: 'Maria', storeId: STORE });
    const saved =
      kind === 'receipt'
        ? await w.finance.gerarRecibo({ clienteNome: 'Maria', tipo: 'venda', valor: 10, descricao: 'Capa', formaPagamento: 'pix' })
        : await w.finance.criarCobranca({
            clienteId: 'c1',
            clienteNome: 'Maria',
            descricao: 'Conserto',
            valor: 50,
            vencimento: '2026-03-15',
            status: 'pendente',
          });
    const Page = kind === 'receipt' ? (await import('./ReciboPage')).ReciboPage : (await import('./CobrancasPage')).CobrancasPage;
    const { screen, fireEvent, render } = w.tl;
    render(<Page />);
    fireEvent.click(await screen.findByText('Imprimir', {}, SLOW));
    const id = saved.ok ? ('recibo' in saved ? saved.recibo.id : saved.cobranca.id) : '';
    expect(spies.printDocument).toHaveBeenCalledWith({ type, id });
    fireEvent.click(screen.getByText('Salvar PDF'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Salvamento do PDF cancelado.', 'info']), SLOW);
    expect(spies.exportDocumentPdf80mm).toHaveBeenCalledWith({ type, id });
  });

  it('the receipt form creates a customer from "Novo Cliente" and chooses it, after refusing a blank name', async () => {
    const w = await world();
    const { ReciboPage } = await import('./ReciboPage');
    const { screen, fireEvent, render } = w.tl;
    render(<ReciboPage />);
    fireEvent.click((await screen.findAllByText('+ Gerar recibo', {}, SLOW))[0]);
    fireEvent.click(screen.getByTitle('Criar novo cliente'));
    fireEvent.click(await screen.findByText('Criar', {}, SLOW));
    expect(w.toasts).toContainEqual(['Nome do cliente é obrigatório.', 'warning']);
    fireEvent.change(screen.getByPlaceholderText('Nome do cliente'), { target: { value: '  Joana Lima ' } });
    fireEvent.change(screen.getByPlaceholderText('(00) 00000-0000'), { target: { value: ' ' } });
    fireEvent.click(screen.getByText('Criar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Cliente criado com sucesso!', 'success']), SLOW);
    const [cliente] = (await w.data.clientesRepo.listAsync()) as Array<Record<string, unknown>>;
    expect(cliente).toMatchObject({ nome: 'Joana Lima' });
    expect(cliente).not.toHaveProperty('telefone');
    await vi.waitFor(() => expect(screen.queryByPlaceholderText('Ex.: João da Silva')).toBeNull(), SLOW);
    await vi.waitFor(() => expect((screen.getByPlaceholderText('Digite o nome do cliente...') as HTMLInputElement).value).toBe('Joana Lima'), SLOW);
    fireEvent.change(screen.getByPlaceholderText('Descreva o que está sendo recebido…'), { target: { value: 'Capa' } });
    fireEvent.change(screen.getByPlaceholderText('0,00'), { target: { value: '10' } });
    fireEvent.click(screen.getByText('Gerar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Recibo gerado com sucesso!', 'success']), SLOW);
    expect(w.finance.listarRecibos()[0]).toMatchObject({ clienteId: cliente.id, clienteNome: 'Joana Lima' });
  });

  it('the receivable picker creates a customer by name, and offers the full form only while creating', async () => {
    const w = await world();
    const { CobrancasPage } = await import('./CobrancasPage');
    const { screen, fireEvent, render } = w.tl;
    render(<CobrancasPage />);
    fireEvent.click((await screen.findAllByText('Nova cobrança', {}, SLOW))[0]);
    expect(screen.getByTitle('Criar novo cliente')).toBeTruthy();
    const picker = screen.getByPlaceholderText('Digite o nome do cliente...');
    fireEvent.focus(picker);
    fireEvent.change(picker, { target: { value: 'Rui Alves' } });
    fireEvent.click(await screen.findByText('Criar "Rui Alves"', {}, SLOW));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Cliente criado com sucesso!', 'success']), SLOW);
    fireEvent.change(screen.getAllByRole('spinbutton')[0], { target: { value: '80' } });
    fireEvent.change(document.querySelector('input[type="date"]:not([aria-label])')!, { target: { value: '2026-04-10' } });
    const descricao = Array.from(document.querySelectorAll<HTMLInputElement>('.modal-body input')).find(
      (i) => !i.type || (i.type === 'text' && i.getAttribute('role') !== 'combobox'),
    )!;
    fireEvent.change(descricao, { target: { value: 'Tela' } });
    fireEvent.click(screen.getByText('Criar'));
    await vi.waitFor(() => expect(w.toasts).toContainEqual(['Cobrança criada com sucesso!', 'success']), SLOW);
    const [cobranca] = (await w.data.cobrancasRepo.listAsync()) as Array<Record<string, unknown>>;
    const [cliente] = (await w.data.clientesRepo.listAsync()) as Array<Record<string, unknown>>;
    expect(cobranca).toMatchObject({ clienteId: cliente.id, clienteNome: 'Rui Alves', valor: 80, descricao: 'Tela' });

    fireEvent.click(await screen.findByTitle('Editar cobrança', {}, SLOW));
    expect(screen.queryByTitle('Criar novo cliente')).toBeNull();
  });
});

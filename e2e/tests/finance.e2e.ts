// The money pages in the real window on a fresh store: hand entries and
// exits on the cash-flow page reach the dashboard's "Saldo Diário", the
// reports' "Saldo" of today and the cash-flow "Saldo do Período" alike, and
// the check button reconciles and audits a consistent ledger.
import { expect, test } from '../harness/fixtures';
import { FLUXO_PAGE, FluxoCaixaPage, RELATORIOS_PAGE, RelatoriosPage } from '../pages/finance-pages';
import { firstSignIn } from '../pages/login-page';
import { PAINEL_PAGE, PainelPage } from '../pages/painel-page';

const PRINCIPAL_PASSWORD = 'caixa-123';

test('hand entries agree on the dashboard, the reports and the cash flow, and the check finds nothing to mend', async ({ app }) => {
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);

  await layout.goTo(FLUXO_PAGE.path);
  const fluxo = new FluxoCaixaPage(app);
  await fluxo.handEntry('entrada', 'Reforço de caixa', 'Ana', '150,50');
  await fluxo.handEntry('saida', 'Pagamento fornecedor', 'Ana', '40,25');
  await app.waitFor(async () => ((await fluxo.cardValue(FLUXO_PAGE.periodBalance)) ?? '').includes('110,25'), { message: 'the period balance' });

  await fluxo.check();
  await app.waitFor(async () => (await fluxo.toasts()).includes(FLUXO_PAGE.checked), { message: 'the check toast' });

  await layout.goTo(RELATORIOS_PAGE.path);
  const rel = new RelatoriosPage(app);
  await app.waitFor(async () => ((await rel.cardValue(RELATORIOS_PAGE.balance)) ?? '').includes('110,25'), { message: 'the reports balance' });

  await layout.goTo(PAINEL_PAGE.path);
  const painel = new PainelPage(app);
  await app.waitFor(async () => (await painel.cardValue(PAINEL_PAGE.balanceCard)) === 'R$ 110,25', { message: 'the dashboard balance' });
  expect(await painel.cardValue(PAINEL_PAGE.balanceCard)).toBe('R$ 110,25');
});

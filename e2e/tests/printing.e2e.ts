// Printing in the real window, against a private cupsd whose default queue
// is a raw one delivering to a loopback thermal printer, with a stand-in
// xdg-open recording what the program asks the desktop to show. GTK's save
// dialog is answered with the keyboard through xdotool. One started program
// makes the sale and prints it the three ways, so the file stays short.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { SALE_TICKET_COMPANY, readableTicket, saleTicketGolden, sellTheTicketSale } from '../fixtures/sale-ticket';
import { privateCupsForFile } from '../harness/cups';
import { expect, testWith } from '../harness/fixtures';
import { MM_IN_PT, pdfInfo } from '../harness/pdf';
import { CompanyProfilePage } from '../pages/company-profile';
import { SavePdfDialog } from '../pages/gtk-dialogs';
import { firstSignIn } from '../pages/login-page';
import { PrintRoutePage } from '../pages/print-route-page';
import { watchToasts } from '../pages/shared-scripts';
import { VENDAS_PAGE, VendasPage } from '../pages/vendas-page';

const PRINCIPAL_PASSWORD = 'caixa-123';

const cups = privateCupsForFile();

const test = testWith(() => ({ env: cups.env(), standInXdgOpen: true }));

// dd/mm/aaaa hh:mm in the suite's time zone, which the program shares.
function ticketDateTime(at: Date): string {
  const p = new Intl.DateTimeFormat('pt-BR', {
    day: '2-digit',
    month: '2-digit',
    year: 'numeric',
    hour: '2-digit',
    minute: '2-digit',
    hour12: false,
  }).formatToParts(at);
  const part = (type: string) => p.find((x) => x.type === type)!.value;
  return `${part('day')}/${part('month')}/${part('year')} ${part('hour')}:${part('minute')}`;
}

test('a sale made on the sales page prints its exact ticket on the default thermal printer, saves an 80 mm PDF where the user chooses and shows its folder, and prints through the route back to /vendas', async ({ app, profile }) => {
  const layout = await firstSignIn(app, PRINCIPAL_PASSWORD);
  const route = new PrintRoutePage(app);
  const storeId = (await route.storeId())!;
  expect(storeId).toBeTruthy();
  await new CompanyProfilePage(app).seed(storeId, SALE_TICKET_COMPANY);

  await layout.goTo(VENDAS_PAGE.path);
  const vendas = new VendasPage(app);
  const soldFrom = new Date();
  await sellTheTicketSale(vendas);
  const soldBy = new Date();
  await vendas.waitForCard('V-0001');
  expect(await vendas.numbers()).toEqual(['V-0001']);

  // Silent printing is the default: ESC/POS to the system's default queue.
  await vendas.print('V-0001');
  const [ticket] = await cups.printer.waitForJobs(1);
  const goldens = [...new Set([ticketDateTime(soldFrom), ticketDateTime(soldBy)])].map(saleTicketGolden);
  const matched = goldens.find((g) => g.equals(ticket));
  if (!matched) expect(readableTicket(ticket)).toBe(readableTicket(goldens[0]));

  // "Salvar PDF": the save dialog takes a full path typed over the proposed name.
  const pdfPath = join(profile.outside, 'comprovante-venda.pdf');
  const toasts = await watchToasts(app);
  await vendas.savePdf('V-0001');
  await SavePdfDialog.answer(pdfPath);
  await app.waitFor(async () => (await toasts()).includes(VENDAS_PAGE.pdfSaved), {
    timeoutMs: 90000,
    intervalMs: 250,
    message: 'the PDF to be written',
  });
  expect(await vendas.pdfButtonText('V-0001')).toContain(VENDAS_PAGE.pdfIdle);
  expect(existsSync(pdfPath)).toBe(true);
  const pdf = await pdfInfo(pdfPath);
  expect(pdf.pages).toBe(1);
  expect(Math.abs(pdf.widthPt - 226.8)).toBeLessThanOrEqual(1);
  expect(pdf.heightPt).toBeGreaterThanOrEqual(60 * MM_IN_PT);
  // No file manager answers on the test's bus: the folder goes to xdg-open.
  expect(profile.xdgOpenCalls()).toEqual([profile.outside]);

  // With silent printing off the button opens the print route, which comes back to /vendas.
  await route.setThermalSettings(storeId, { silentPrinting: false });
  await vendas.print('V-0001');
  const shown = await route.waitUntilReady('80');
  expect(shown.path).toMatch(/^\/print\/sale\//);
  expect(shown.storeName).toBe(SALE_TICKET_COMPANY.nome_fantasia);
  expect(shown.docNumber).toBe('V-0001');
  // The page announces a sheet as long as the receipt, not a fixed one.
  const sheet = /@page \{ size: 80mm ([\d.]+)mm; margin: 0; \}/.exec(shown.pageStyle);
  expect(sheet, shown.pageStyle).not.toBeNull();
  expect(Number(sheet![1])).toBeGreaterThan(60);
  expect(Number(sheet![1])).toBeLessThan(400);
  await route.endPrintAsTheDialogDoes();
  await layout.waitForPage(VENDAS_PAGE.path, 20000);
  // Still signed in, the list loads again after the full load.
  await app.waitFor(async () => (await vendas.numbers()).join() === 'V-0001', { message: 'the sale listed again' });
  expect(cups.printer.received()).toHaveLength(1);
});

// How long printing takes a shop, in the real window, with a private cupsd
// whose default queue is a raw one to a loopback thermal printer:
// - ESC/POS: the sale's print button clicked (the page's clock) to the last
//   byte at the printer (the connection's close). Aim: at most 300 ms.
// - 80 mm PDF: the "Salvar PDF" click to the file written and the button
//   free again, and, without the user's part, the save dialog's close to the
//   same point; beside a bare `chromium --headless --print-to-pdf` of the
//   same HTML with the same flags in the same run (a stand-in `chromium` on
//   the program's PATH keeps a copy of what it was given, then runs the real
//   one). Aim: the dialog-closed figure at most the bare run + 1 s.
//
// Run: cmake --build build --target bench-printing-window
// (KESTROVA_BENCH_RUNS ESC/POS prints, default 10; KESTROVA_BENCH_PDF_RUNS, default 3).
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'vitest';
import { SALE_TICKET_COMPANY, sellTheTicketSale } from '../e2e/fixtures/sale-ticket';
import { KestrovaApp } from '../e2e/harness/app';
import { startPrivateCups } from '../e2e/harness/cups';
import { delay } from '../e2e/harness/processes';
import { createProfile } from '../e2e/harness/profile';
import { CompanyProfilePage } from '../e2e/pages/company-profile';
import { SavePdfDialog } from '../e2e/pages/gtk-dialogs';
import { firstSignIn } from '../e2e/pages/login-page';
import { PrintRoutePage } from '../e2e/pages/print-route-page';
import { VENDAS_PAGE, VendasPage } from '../e2e/pages/vendas-page';

const ESCPOS_RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 10);
const PDF_RUNS = Number(process.env.KESTROVA_BENCH_PDF_RUNS ?? 3);
const BARE_CHROMIUM = '/usr/bin/chromium';

function stats(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(0)} ms, min ${sorted[0].toFixed(0)}, max ${sorted[sorted.length - 1].toFixed(0)} (n=${values.length})`;
}

function runBare(args: string[]): Promise<number> {
  const started = performance.now();
  return new Promise((resolve, reject) => {
    execFile(BARE_CHROMIUM, args, { env: { ...process.env } }, (err, _out, stderr) =>
      err ? reject(new Error(`bare chromium: ${err.message}\n${stderr}`)) : resolve(performance.now() - started),
    );
  });
}

test('printing figures in the window', async () => {
  const cups = await startPrivateCups();
  const capture = mkdtempSync(join(tmpdir(), 'kestrova-bench-chromium-'));
  // Keeps the HTML and the arguments the program gives Chromium, then runs it.
  const chromium = [
    '#!/bin/sh',
    'for last; do :; done',
    `case "$last" in file://*) cp "\${last#file://}" '${capture}/input.html';; esac`,
    `printf '%s\\n' "$@" > '${capture}/args.txt'`,
    `exec ${BARE_CHROMIUM} "$@"`,
    '',
  ].join('\n');
  const profile = createProfile({ env: cups.env(), standInXdgOpen: true, standIns: { chromium } });
  let app: KestrovaApp | null = null;
  const lines: string[] = [];
  try {
    app = await KestrovaApp.launch(profile);
    const layout = await firstSignIn(app, 'caixa-123');
    const storeId = (await new PrintRoutePage(app).storeId())!;
    await new CompanyProfilePage(app).seed(storeId, SALE_TICKET_COMPANY);
    await app.open(VENDAS_PAGE.path);
    await layout.waitForPage(VENDAS_PAGE.path);
    const vendas = new VendasPage(app);
    await sellTheTicketSale(vendas);
    const [number] = await app.waitFor(async () => {
      const listed = await vendas.numbers();
      return listed.length > 0 ? listed : null;
    }, { message: 'the sale listed' });

    const escpos: number[] = [];
    for (let i = 0; i < ESCPOS_RUNS; i++) {
      const before = cups.printer.received().length;
      const clicked = await vendas.print(number);
      await cups.printer.waitForJobs(before + 1);
      escpos.push(cups.printer.arrivalTimes()[before] - clicked);
      await delay(200);
    }
    lines.push(`ESC/POS click -> last byte at the printer: ${stats(escpos)} (aim <= 300 ms)`);

    const clickToFile: number[] = [];
    const dialogToFile: number[] = [];
    for (let i = 0; i < PDF_RUNS; i++) {
      const path = join(profile.outside, `bench-${i}.pdf`);
      const clicked = await vendas.savePdf(number);
      await SavePdfDialog.answer(path);
      const dialogClosed = Date.now();
      await app.waitFor(
        async () => existsSync(path) && ((await vendas.pdfButtonText(number)) ?? '').includes(VENDAS_PAGE.pdfIdle),
        { timeoutMs: 120000, intervalMs: 50, message: 'the PDF written and the button free' },
      );
      const done = Date.now();
      clickToFile.push(done - clicked);
      dialogToFile.push(done - dialogClosed);
    }

    // The same HTML and flags, with a profile folder and output of the bench's own.
    const given = readFileSync(join(capture, 'args.txt'), 'utf8').split('\n').filter(Boolean);
    const bare: number[] = [];
    for (let i = 0; i < PDF_RUNS; i++) {
      const userData = mkdtempSync(join(tmpdir(), 'kestrova-bench-bare-'));
      const args = given.map((a) =>
        a.startsWith('--user-data-dir=')
          ? `--user-data-dir=${userData}`
          : a.startsWith('--print-to-pdf=')
            ? `--print-to-pdf=${join(capture, `bare-${i}.pdf`)}`
            : a.startsWith('file://')
              ? `file://${join(capture, 'input.html')}`
              : a,
      );
      bare.push(await runBare(args));
      rmSync(userData, { recursive: true, force: true });
    }
    const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    lines.push(`PDF "Salvar PDF" click -> file, dialog answered by xdotool: ${stats(clickToFile)}`);
    lines.push(`PDF save dialog closed -> file and button free: ${stats(dialogToFile)}`);
    lines.push(`bare chromium --headless --print-to-pdf, same HTML and flags: ${stats(bare)}`);
    lines.push(
      `program minus bare (medians): ${(median(dialogToFile) - median(bare)).toFixed(0)} ms (aim <= 1000 ms)`,
    );
  } finally {
    await app?.kill();
    await profile.dispose();
    await cups.stop();
    rmSync(capture, { recursive: true, force: true });
  }
  process.stdout.write(`\n[bench printing-window]\n${lines.map((l) => `  ${l}`).join('\n')}\n`);
});

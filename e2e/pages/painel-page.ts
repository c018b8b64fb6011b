// The dashboard (/painel). Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';

export const PAINEL_PAGE = {
  path: '/painel',
  operational: 'Resumo operacional',
  balanceCard: 'Saldo Diário',
  salesCard: 'Vendas',
} as const;

export class PainelPage {
  constructor(private readonly app: KestrovaApp) {}

  /** Waits until the dashboard's own sections are drawn (the page module loads after the layout). */
  waitUntilShown(timeoutMs = 20000): Promise<boolean> {
    return this.app.waitFor(
      () => this.app.run<boolean>("const [text] = arguments; const r = document.getElementById('root'); return !!r && r.textContent.includes(text);", PAINEL_PAGE.operational),
      { timeoutMs, message: 'the dashboard' },
    );
  }

  /** The value shown on a financial card, by its title. */
  cardValue(title: string): Promise<string | null> {
    return this.app.run<string | null>(
      `const [title] = arguments;
       const card = Array.from(document.querySelectorAll('.painel-card')).find((c) => c.querySelector('.stat-title')?.textContent === title);
       return card ? card.querySelector('.stat-value').textContent.replace(/\\u00a0/g, ' ') : null;`,
      title,
    );
  }

  /** The sector bars ("Entradas por setor") in screen order: label and drawn height. */
  sectorBars(): Promise<Array<{ label: string; height: number }>> {
    return this.app.run(
      `return Array.from(document.querySelectorAll('.painel-chart--bar g')).map((g) => ({
         label: g.querySelector('.painel-bar-label').textContent,
         height: Number(g.querySelector('.painel-bar').getAttribute('height')),
       }));`,
    );
  }
}

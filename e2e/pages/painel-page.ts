// The dashboard (/painel). Selectors and texts live here.
import type { KestrovaApp } from '../harness/app';

export const PAINEL_PAGE = {
  path: '/painel',
  operational: 'Resumo operacional',
  balanceCard: 'Saldo Diário',
} as const;

export class PainelPage {
  constructor(private readonly app: KestrovaApp) {}

  /** The value shown on a financial card, by its title. */
  cardValue(title: string): Promise<string | null> {
    return this.app.run<string | null>(
      `const [title] = arguments;
       const card = Array.from(document.querySelectorAll('.painel-card')).find((c) => c.querySelector('.stat-title')?.textContent === title);
       return card ? card.querySelector('.stat-value').textContent : null;`,
      title,
    );
  }
}

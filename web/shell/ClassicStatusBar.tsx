// The status line at the foot of every signed-in page.
import { useCompany } from '../access/CompanyProvider';
import { STATUS_BAR_BRAND } from '../ui/buildSettings';
import { APP_BASE_VERSION } from '../updates';
import { clockDate, clockTime, companyDisplayName } from './layout-model';
import { useNow } from './useNow';

export const STATUS_BAR_TEXTS = {
  region: 'Status do sistema',
  version: (v: string) => `Versão ${v}`,
  // Two spaces after the colon, as the classic bar always showed.
  date: 'Data:  ',
  time: 'Hora:  ',
  system: 'Sistema: ',
  operational: 'Operacional',
  store: (name: string) => `Loja: ${name}`,
  noCompany: 'Empresa não cadastrada',
} as const;

export function ClassicStatusBar() {
  const { company } = useCompany();
  const now = useNow();
  const name = companyDisplayName(company) || STATUS_BAR_TEXTS.noCompany;
  return (
    <footer className="classic-statusbar" aria-label={STATUS_BAR_TEXTS.region}>
      <span className="classic-statusbar-cell">
        <span className="classic-statusbar-icon" aria-hidden="true">
          ℹ️
        </span> {STATUS_BAR_TEXTS.version(APP_BASE_VERSION)}
      </span>
      <span className="classic-statusbar-cell">
        <span className="classic-statusbar-icon" aria-hidden="true">
          📅
        </span>{' '}
        <span>{STATUS_BAR_TEXTS.date + clockDate(now)}</span>
      </span>
      <span className="classic-statusbar-cell">
        <span className="classic-statusbar-icon" aria-hidden="true">
          🕒
        </span>{' '}
        <span>{STATUS_BAR_TEXTS.time + clockTime(now)}</span>
      </span>
      <span className="classic-statusbar-cell">
        {STATUS_BAR_TEXTS.system}
        <strong className="classic-statusbar-ok">{STATUS_BAR_TEXTS.operational}</strong>{' '}
        <span className="classic-statusbar-dot" aria-hidden="true" />
      </span>
      <span className="classic-statusbar-cell classic-statusbar-cell--brand">
        <span className="classic-statusbar-icon" aria-hidden="true">
          🏪
        </span>
        <span className="classic-statusbar-brand-copy">
          <strong>{STATUS_BAR_BRAND}</strong>
          <small>{STATUS_BAR_TEXTS.store(name)}</small>
        </span>
      </span>
    </footer>
  );
}

export default ClassicStatusBar;

// The status line at the foot of every signed-in page.
import { shownCompanyName } from '../access/company';
import { useCompany } from '../access/CompanyProvider';
import { STATUS_BAR_BRAND } from '../ui/buildSettings';
import { APP_BASE_VERSION } from '../updates';
import { clockDate, clockTime } from './layout-model';
import { useNow } from './useNow';

const STATUS_BAR_TEXTS = {
  region: 'Status do sistema',
  version: (v: string) => `Versão ${v}`,
  // Two spaces after the colon, as the classic bar always showed.
  date: 'Data:  ',
  time: 'Hora:  ',
  system: 'Sistema: ',
  operational: 'Operacional',
  store: (name: string) => `Loja: ${name}`,
} as const;

// Drawn here rather than as emoji: the shop's system may have no colour emoji font.
const CELL_ICONS = {
  info: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 11v5M12 8h.01" />
    </>
  ),
  calendar: (
    <>
      <rect x="3" y="5" width="18" height="16" rx="2" />
      <path d="M3 10h18M8 3v4M16 3v4" />
    </>
  ),
  clock: (
    <>
      <circle cx="12" cy="12" r="9" />
      <path d="M12 7v5l3 2" />
    </>
  ),
  shop: (
    <>
      <path d="M4 10v10h16V10" />
      <path d="M3 10l2-6h14l2 6zM9 20v-5h6v5" />
    </>
  ),
} as const;

function CellIcon({ name }: { name: keyof typeof CELL_ICONS }) {
  return (
    <svg
      className="classic-statusbar-icon"
      viewBox="0 0 24 24"
      width={16}
      height={16}
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      {CELL_ICONS[name]}
    </svg>
  );
}

export function ClassicStatusBar() {
  const { company } = useCompany();
  const now = useNow();
  const name = shownCompanyName(company);
  return (
    <footer className="classic-statusbar" aria-label={STATUS_BAR_TEXTS.region}>
      <span className="classic-statusbar-cell">
        <CellIcon name="info" /> {STATUS_BAR_TEXTS.version(APP_BASE_VERSION)}
      </span>
      <span className="classic-statusbar-cell">
        <CellIcon name="calendar" /> <span>{STATUS_BAR_TEXTS.date + clockDate(now)}</span>
      </span>
      <span className="classic-statusbar-cell">
        <CellIcon name="clock" /> <span>{STATUS_BAR_TEXTS.time + clockTime(now)}</span>
      </span>
      <span className="classic-statusbar-cell">
        {STATUS_BAR_TEXTS.system}
        <strong className="classic-statusbar-ok">{STATUS_BAR_TEXTS.operational}</strong> <span className="classic-statusbar-dot" aria-hidden="true" />
      </span>
      <span className="classic-statusbar-cell classic-statusbar-cell--brand">
        <CellIcon name="shop" />
        <span className="classic-statusbar-brand-copy">
          <strong>{STATUS_BAR_BRAND}</strong>
          <small>{STATUS_BAR_TEXTS.store(name)}</small>
        </span>
      </span>
    </footer>
  );
}

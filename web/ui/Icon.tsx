// The line-icon set (our own drawings on a 24 x 24 grid, stroke only, in the
// current text colour), the emoji aliases callers may pass instead of a name,
// and the coloured badge form `Icon3D`, which also shows a short letter
// marker ("IT", "BX") as itself.
//
// Easy to get wrong: `Icon3D` draws "more" for a text it cannot resolve, so
// a page naming an emoji without an alias shows "···" in its card; the test
// beside this file collects every icon the sources name and fails on one
// that does not resolve.
import type { CSSProperties, ReactNode } from 'react';

export const ICON_NAMES = [
  'dashboard',
  'users',
  'shopping',
  'box',
  'wrench',
  'banknote',
  'cash',
  'creditcard',
  'receipt',
  'settings',
  'help',
  'backup',
  'phone',
  'truck',
  'undo',
  'clipboard',
  'inbox',
  'refresh',
  'check-circle',
  'sparkles',
  'search',
  'flask',
  'arrow-up',
  'arrow-down',
  'gem',
  'briefcase',
  'tag',
  'file',
  'more',
] as const;

type IconName = (typeof ICON_NAMES)[number];

const DRAWINGS: Record<IconName, ReactNode> = {
  dashboard: (
    <>
      <rect x="3" y="3" width="7" height="9" rx="1" />
      <rect x="14" y="3" width="7" height="5" rx="1" />
      <rect x="14" y="12" width="7" height="9" rx="1" />
      <rect x="3" y="16" width="7" height="5" rx="1" />
    </>
  ),
  users: (
    <>
      <circle cx="9" cy="8" r="4" />
      <path d="M2 21v-1a6 6 0 0 1 6-6h2a6 6 0 0 1 6 6v1" />
      <path d="M16 4.2a4 4 0 0 1 0 7.6" />
      <path d="M19 14.5a6 6 0 0 1 3 5.5v1" />
    </>
  ),
  shopping: (
    <>
      <path d="M5 7h14l-1.2 12.2a2 2 0 0 1-2 1.8H8.2a2 2 0 0 1-2-1.8z" />
      <path d="M9 10V6a3 3 0 0 1 6 0v4" />
    </>
  ),
  box: (
    <>
      <path d="M21 8 12 3 3 8v8l9 5 9-5z" />
      <path d="M3 8l9 5 9-5" />
      <path d="M12 13v8" />
    </>
  ),
  wrench: <path d="M14.5 6.5a4 4 0 0 0 5 5L21 13l-8 8a2.8 2.8 0 0 1-4-4l8-8-1.5-1.5a4 4 0 0 0-5-5l3 3-2 2-3-3a4 4 0 0 0 5 5" />,
  banknote: (
    <>
      <rect x="2" y="6" width="20" height="12" rx="2" />
      <circle cx="12" cy="12" r="2.5" />
      <path d="M6 12h.01M18 12h.01" />
    </>
  ),
  cash: (
    <>
      <rect x="3" y="8" width="18" height="12" rx="2" />
      <path d="M7 8V6a2 2 0 0 1 2-2h6a2 2 0 0 1 2 2v2" />
      <path d="M12 11v6M14.5 12.5h-3.5a1.5 1.5 0 0 0 0 3h2a1.5 1.5 0 0 1 0 3H9.5" />
    </>
  ),
  creditcard: (
    <>
      <rect x="2" y="5" width="20" height="14" rx="2" />
      <path d="M2 10h20M6 15h4" />
    </>
  ),
  receipt: (
    <>
      <path d="M5 3h14v18l-3-2-2 2-2-2-2 2-2-2-3 2z" />
      <path d="M9 8h6M9 12h6M9 16h3" />
    </>
  ),
  settings: (
    <>
      <circle cx="12" cy="12" r="3" />
      <path d="M12 2v3M12 19v3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M2 12h3M19 12h3M4.9 19.1 7 17M17 7l2.1-2.1" />
    </>
  ),
  help: (
    <>
      <circle cx="12" cy="12" r="10" />
      <path d="M9.1 9a3 3 0 0 1 5.8 1c0 2-3 3-3 3" />
      <path d="M12 17h.01" />
    </>
  ),
  backup: (
    <>
      <ellipse cx="12" cy="5" rx="8" ry="3" />
      <path d="M4 5v6c0 1.7 3.6 3 8 3s8-1.3 8-3V5" />
      <path d="M4 11v6c0 1.7 3.6 3 8 3s8-1.3 8-3v-6" />
    </>
  ),
  phone: (
    <>
      <rect x="6" y="2" width="12" height="20" rx="2" />
      <path d="M11 18h2" />
    </>
  ),
  truck: (
    <>
      <path d="M2 6h12v10H2zM14 10h4l3 3v3h-7" />
      <circle cx="6" cy="18" r="2" />
      <circle cx="17" cy="18" r="2" />
    </>
  ),
  undo: (
    <>
      <path d="M9 14 4 9l5-5" />
      <path d="M4 9h11a5 5 0 0 1 0 10h-4" />
    </>
  ),
  clipboard: (
    <>
      <rect x="5" y="4" width="14" height="18" rx="2" />
      <rect x="9" y="2" width="6" height="4" rx="1" />
      <path d="M9 12h6M9 16h6" />
    </>
  ),
  inbox: (
    <>
      <path d="M22 12h-6l-2 3h-4l-2-3H2" />
      <path d="M5.5 5h13L22 12v6a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-6z" />
    </>
  ),
  refresh: (
    <>
      <path d="M21 12a9 9 0 0 1-15.5 6.3L3 16" />
      <path d="M3 12a9 9 0 0 1 15.5-6.3L21 8" />
      <path d="M21 3v5h-5M3 21v-5h5" />
    </>
  ),
  'check-circle': (
    <>
      <circle cx="12" cy="12" r="10" />
      <path d="m8 12 3 3 5-6" />
    </>
  ),
  sparkles: (
    <>
      <path d="M12 3l1.8 5.2L19 10l-5.2 1.8L12 17l-1.8-5.2L5 10l5.2-1.8z" />
      <path d="M19 16v4M17 18h4M5 3v3M3.5 4.5h3" />
    </>
  ),
  search: (
    <>
      <circle cx="11" cy="11" r="7" />
      <path d="m21 21-5-5" />
    </>
  ),
  flask: (
    <>
      <path d="M9 3h6M10 3v6L4.5 18.5A1.7 1.7 0 0 0 6 21h12a1.7 1.7 0 0 0 1.5-2.5L14 9V3" />
      <path d="M7 15h10" />
    </>
  ),
  'arrow-up': (
    <>
      <path d="M12 20V4" />
      <path d="m5 11 7-7 7 7" />
    </>
  ),
  'arrow-down': (
    <>
      <path d="M12 4v16" />
      <path d="m5 13 7 7 7-7" />
    </>
  ),
  gem: (
    <>
      <path d="M6 3h12l4 6-10 12L2 9z" />
      <path d="M2 9h20M12 21 8 9l4-6 4 6z" />
    </>
  ),
  briefcase: (
    <>
      <rect x="2" y="7" width="20" height="14" rx="2" />
      <path d="M8 7V5a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2" />
      <path d="M2 13h20" />
    </>
  ),
  tag: (
    <>
      <path d="M3 12V4a1 1 0 0 1 1-1h8l9 9-9 9z" />
      <path d="M7.5 7.5h.01" />
    </>
  ),
  file: (
    <>
      <path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z" />
      <path d="M14 3v6h6M8 13h8M8 17h5" />
    </>
  ),
  more: (
    <>
      <circle cx="5" cy="12" r="1" />
      <circle cx="12" cy="12" r="1" />
      <circle cx="19" cy="12" r="1" />
    </>
  ),
};

export const ICON_ALIASES: Readonly<Record<string, IconName>> = {
  '📊': 'dashboard',
  '👥': 'users',
  '👤': 'users',
  '🛍️': 'shopping',
  '📦': 'box',
  '🔧': 'wrench',
  '💰': 'banknote',
  '💵': 'cash',
  '💳': 'creditcard',
  '🧾': 'receipt',
  '⚙️': 'settings',
  '❓': 'help',
  '💾': 'backup',
  '📱': 'phone',
  '🚚': 'truck',
  '↩️': 'undo',
  '📋': 'clipboard',
  '📬': 'inbox',
  '🆕': 'refresh',
  '✅': 'check-circle',
  '✨': 'sparkles',
  '🔍': 'search',
  '🧪': 'flask',
  '⬆️': 'arrow-up',
  '⬇️': 'arrow-down',
  '💎': 'gem',
  '💼': 'briefcase',
  '🏷️': 'tag',
  '📄': 'file',
  '⋯': 'more',
};

/** A short marker a page gives instead of a drawing ("IT", "BX", "ZR"): shown as its letters. */
const MARKER = /^[A-Z]{2,3}$/;

export function isIconMarker(text: string): boolean {
  return MARKER.test(text);
}

function isIconName(name: unknown): name is IconName {
  return typeof name === 'string' && Object.prototype.hasOwnProperty.call(DRAWINGS, name);
}

/** A known name as is, an emoji through its alias; null for anything else. */
export function findIconName(name: string): IconName | null {
  if (isIconName(name)) return name;
  return Object.prototype.hasOwnProperty.call(ICON_ALIASES, name) ? ICON_ALIASES[name] : null;
}

// A known name as is, an emoji through its alias, anything else "more".
export function resolveIconName(name: string): IconName {
  return findIconName(name) ?? 'more';
}

interface IconProps {
  name: string;
  size?: number;
  className?: string;
  style?: CSSProperties;
  title?: string;
}

export function Icon({ name, size = 20, className, style, title }: IconProps) {
  if (!isIconName(name)) return null;
  const a11y = title ? { role: 'img' as const } : { 'aria-hidden': true as const };
  return (
    <svg
      xmlns="http://www.w3.org/2000/svg"
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      className={className}
      style={style}
      {...a11y}
    >
      {title ? <title>{title}</title> : null}
      {DRAWINGS[name]}
    </svg>
  );
}

const ICON_3D_COLORS = ['blue', 'green', 'orange', 'yellow', 'purple', 'red', 'blue-dark'] as const;
type Icon3DSize = 'sm' | 'md' | 'lg';
const ICON_3D_PIXELS: Record<Icon3DSize, number> = { sm: 18, md: 22, lg: 28 };

interface Icon3DProps {
  icon: ReactNode;
  color?: string;
  size?: Icon3DSize;
  className?: string;
}

export function Icon3D({ icon, color = 'blue', size = 'md', className }: Icon3DProps) {
  const tone = (ICON_3D_COLORS as readonly string[]).includes(color) ? color : 'blue';
  const px = ICON_3D_PIXELS[size] ?? ICON_3D_PIXELS.md;
  const classes = ['icon-3d', `icon-3d-${tone}`, `icon-3d-${size}`, className].filter(Boolean).join(' ');
  let inner = icon;
  if (typeof icon === 'string') {
    inner = isIconMarker(icon) ? (
      <span className="icon-3d-marker" aria-hidden="true">
        {icon}
      </span>
    ) : (
      <Icon name={resolveIconName(icon)} size={px} />
    );
  }
  return (
    <span className={classes}>
      <span className="icon-3d-content">{inner}</span>
    </span>
  );
}

export default Icon;

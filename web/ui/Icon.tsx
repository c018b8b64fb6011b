// The line icon (its drawings and emoji aliases in icon-drawings.tsx) and
// the coloured badge form `Icon3D`, which also shows a short letter
// marker ("IT", "BX") as itself.
//
// Easy to get wrong: `Icon3D` draws "more" for a text it cannot resolve, so
// a page naming an emoji without an alias shows "···" in its card; the test
// beside this file collects every icon the sources name and fails on one
// that does not resolve.
import type { CSSProperties, ReactNode } from 'react';
import { ICON_ALIASES, ICON_DRAWINGS, type IconName } from './icon-drawings';

/** A short marker a page gives instead of a drawing ("IT", "BX", "ZR"): shown as its letters. */
const MARKER = /^[A-Z]{2,3}$/;

export function isIconMarker(text: string): boolean {
  return MARKER.test(text);
}

function isIconName(name: unknown): name is IconName {
  return typeof name === 'string' && Object.prototype.hasOwnProperty.call(ICON_DRAWINGS, name);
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
      {ICON_DRAWINGS[name]}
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

// The layout's pure rules: width classes, page contexts, initials, clock
// texts, badge caps, the welcome greeting and the logo checks and crop.
// Kept apart from the components so each rule is tested as a table.
import { PAGE_TABLE, type PageTitle } from '../pages/page-table';

export type WidthClass = 'mobile' | 'tablet' | 'desktop';

export function widthClassFor(width: number): WidthClass {
  if (width < 700) return 'mobile';
  if (width <= 900) return 'tablet';
  return 'desktop';
}

type PageContext = PageTitle;

// The pages' own titles, in page-table order: the first prefix that begins
// the path wins.
export const PAGE_CONTEXTS: ReadonlyArray<readonly [prefix: string, context: PageContext]> = PAGE_TABLE.flatMap((page) =>
  page.title ? [[page.path, page.title] as const] : [],
);

const DEFAULT_PAGE_CONTEXT: PageContext = { section: 'Kestrova PDV', hint: 'Sistema local/offline' };

export function pageContextFor(path: string): PageContext {
  for (const [prefix, context] of PAGE_CONTEXTS) if (path.startsWith(prefix)) return context;
  return DEFAULT_PAGE_CONTEXT;
}

function firstLetters(words: string[]): string {
  return words
    .slice(0, 2)
    .map((w) => Array.from(w)[0] ?? '')
    .join('')
    .toUpperCase();
}

// Avatar: the user's name, else e-mail, else "A".
export function avatarInitials(name?: string | null, email?: string | null): string {
  const source = (name ?? '').trim() || (email ?? '').trim() || 'A';
  return firstLetters(source.split(/\s+/).filter(Boolean)) || 'A';
}

export const BRAND_INITIALS = 'KS';

// Sidebar logo: a one-word name gives its first two letters.
export function logoInitials(name?: string | null): string {
  const words = (name ?? '').trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return BRAND_INITIALS;
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
  return firstLetters(words);
}

const two = (n: number) => String(n).padStart(2, '0');

export function clockTime(d: Date): string {
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

export function clockDate(d: Date): string {
  return `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()}`;
}

export const CLOCK_REFRESH_MS = 60_000;

export function topbarBadgeText(count: number): string {
  return count > 9 ? '9+' : String(count);
}

export function sidebarBadgeText(count: number): string {
  return count > 99 ? '99+' : String(count);
}

export function pendingLabel(count: number): string {
  return `${count} pendência(s)`;
}

export { companyDisplayName } from '../access/company';

// Welcome after sign-in.
export type WelcomePeriod = 'morning' | 'afternoon' | 'night';

export const WELCOME_PERIODS: Readonly<Record<WelcomePeriod, { greeting: string; badge: string }>> = {
  morning: { greeting: 'Bom dia', badge: 'Manhã tranquila' },
  afternoon: { greeting: 'Boa tarde', badge: 'Tarde produtiva' },
  night: { greeting: 'Boa noite', badge: 'Noite serena' },
};

export function welcomePeriodFor(hour: number): WelcomePeriod {
  if (hour >= 5 && hour <= 11) return 'morning';
  if (hour >= 12 && hour <= 17) return 'afternoon';
  return 'night';
}

const WELCOME_NAME_LIMIT = 28;

export function welcomeDisplayName(input: {
  companyName?: string | null;
  storeName?: string | null;
  username?: string | null;
  email?: string | null;
}): string {
  const whole = (input.companyName ?? '').trim() || (input.storeName ?? '').trim();
  const firstWord = (s?: string | null) => (s ?? '').trim().split(/\s+/)[0] ?? '';
  const name = whole || firstWord(input.username) || firstWord(input.email) || 'Kestrova';
  const chars = Array.from(name);
  return chars.length > WELCOME_NAME_LIMIT ? `${chars.slice(0, WELCOME_NAME_LIMIT).join('')}…` : name;
}

const WELCOME_KEY_PREFIX = 'kestrova:welcome-after-login-seen:';

export function welcomeStorageKey(session: {
  userId?: string | null;
  username?: string | null;
  email?: string | null;
  loginTime?: string | null;
  expiresAt?: string | null;
}): string {
  const user = session.userId || session.username || session.email || 'usuario';
  const login = session.loginTime || session.expiresAt || 'sessao';
  return `${WELCOME_KEY_PREFIX}${user}:${login}`;
}

// Logo.
export const LOGO_ACCEPT = 'image/png,image/jpeg,image/webp,image/svg+xml';
const LOGO_MAX_BYTES = 2_621_440;
export const LOGO_SIDE = 256;

export const LOGO_TEXTS = {
  adminOnly: 'Apenas administradores podem alterar o logo da empresa.',
  notImage: 'Selecione uma imagem válida para o logo.',
  tooLarge: 'A imagem é muito grande. Use uma logo menor que 2,5 MB.',
  readFailed: 'Falha ao ler a imagem da logo.',
  decodeFailed: 'Não foi possível processar a imagem da logo.',
  openFailed: 'Não foi possível abrir a logo.',
  noCanvas: 'Não foi possível preparar a logo.',
  noCompany: 'Cadastre a empresa antes de definir o logo.',
  saveFailed: 'Não foi possível salvar o logo.',
  applyFailed: 'Não foi possível aplicar o corte da logo.',
  applied: 'Logo da empresa recortada e atualizada.',
} as const;

export function logoFileProblem(file: { type?: string; size: number }): string | null {
  if (!String(file.type ?? '').startsWith('image/')) return LOGO_TEXTS.notImage;
  if (file.size > LOGO_MAX_BYTES) return LOGO_TEXTS.tooLarge;
  return null;
}

export interface CropSettings {
  zoom: number;
  offsetX: number;
  offsetY: number;
}

export const CROP_LIMITS = { zoomMin: 1, zoomMax: 2.8, zoomStep: 0.05, offsetMin: -100, offsetMax: 100 } as const;
export const CROP_START: CropSettings = { zoom: 1, offsetX: 0, offsetY: 0 };

interface CropPlacement {
  left: number;
  top: number;
  width: number;
  height: number;
}

// Where the image lands on the square canvas: it covers the square at zoom 1,
// centred, then moved by the offsets.
export function cropPlacement(imageWidth: number, imageHeight: number, crop: CropSettings, side: number = LOGO_SIDE): CropPlacement {
  const scale = Math.max(side / imageWidth, side / imageHeight) * crop.zoom;
  const width = Math.max(1, Math.round(imageWidth * scale));
  const height = Math.max(1, Math.round(imageHeight * scale));
  return {
    width,
    height,
    left: Math.round((side - width) / 2 + crop.offsetX),
    top: Math.round((side - height) / 2 + crop.offsetY),
  };
}

// The signed-in menu: the rule that picks what a role sees of the menu the
// page table gives (the same menu feeds the users page's area editor).
//
// Easy to get wrong: the always-open paths and the sale screens for admins
// are shown whatever `canAccessRoute` says; sections left empty disappear;
// the bottom navigation does not use this rule at all.
import { canAccessRoute } from '../access';
import { MENU_SECTIONS, type MenuSection } from '../pages/page-table';

// The items themselves (label, icon, colour, place) are the pages' own, in
// the page table.
export { MENU_SECTIONS } from '../pages/page-table';
export type { MenuSection } from '../pages/page-table';

const ALWAYS_OPEN_MENU_PATHS: readonly string[] = ['/compra-usados', '/venda-usados', '/ajuda', '/autoajuda', '/diagnostico-tecnico'];
const SALE_SCREEN_PATHS: readonly string[] = ['/vendas', '/venda-usados', '/compra-usados'];

function isMenuPathVisible(path: string, role: string | null | undefined, canAccess: (p: string) => boolean = canAccessRoute): boolean {
  if (ALWAYS_OPEN_MENU_PATHS.includes(path)) return true;
  if (role === 'admin' && SALE_SCREEN_PATHS.includes(path)) return true;
  return canAccess(path);
}

export function visibleMenuSections(role: string | null | undefined, canAccess: (p: string) => boolean = canAccessRoute): MenuSection[] {
  return MENU_SECTIONS.map((s) => ({ label: s.label, items: s.items.filter((i) => isMenuPathVisible(i.path, role, canAccess)) })).filter(
    (s) => s.items.length > 0,
  );
}

// The page table's own consistency: what the shell derives from it can only
// be as sound as the table.
import { describe, expect, it } from 'vitest';
import { ALWAYS_ALLOWED_ROUTES, ROLE_ROUTES } from '../access/permissions';
import { PAGE_TABLE } from './page-table';

function duplicates(values: readonly string[]): string[] {
  return values.filter((v, i) => values.indexOf(v) !== i);
}

describe('the page table', () => {
  it.each([
    ['address', PAGE_TABLE.map((p) => p.path)],
    ['warm-up key', PAGE_TABLE.flatMap((p) => (p.warmUp ? [p.warmUp.key] : []))],
    ['menu place', PAGE_TABLE.flatMap((p) => (p.menu ? [`${p.menu.section} #${p.menu.order}`] : []))],
    ['place in the queue warmed after the first idle', PAGE_TABLE.flatMap((p) => (p.warmUp?.critical ? [String(p.warmUp.critical)] : []))],
  ])('no two pages share a %s', (_, values) => {
    expect(duplicates(values)).toEqual([]);
  });

  it("every page the role lists guard is in some role's list or always open, so someone can open it", () => {
    const known = new Set([...Object.values(ROLE_ROUTES).flat(), ...ALWAYS_ALLOWED_ROUTES]);
    const unreachable = PAGE_TABLE.filter((p) => p.guard === 'roles' && p.path !== '*' && !known.has(p.path)).map((p) => p.path);
    expect(unreachable).toEqual([]);
  });
});

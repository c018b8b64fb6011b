// @vitest-environment jsdom
// The diagnostic listeners: detail redaction, the render-diagnostics
// throttle, uncaught errors in the ring log, announcements to the page, and
// the build flags.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { REPO_EVENTS, STORE_CHANGED_EVENT } from '../data';
import { getDiagLogs } from './logger';
import { LISTENED_EVENTS, P10U_DIAGNOSTIC_UPDATED_EVENT, installDiagnosticListeners, isDiagnosticBuild, redactEventDetail } from './listeners';

const announced: string[] = [];

beforeAll(() => {
  window.addEventListener(P10U_DIAGNOSTIC_UPDATED_EVENT, (e) => announced.push((e as CustomEvent).detail.reason));
  installDiagnosticListeners();
});

beforeEach(() => {
  announced.length = 0;
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(Date.UTC(2026, 5, 20, 12));
});

afterEach(() => vi.useRealTimers());

const linesFor = (name: string) => getDiagLogs().filter((e) => e.message === `[P10U:event] ${name}`);

describe('the diagnostic listeners', () => {
  it('listen to the event names the data store raises', () => {
    const names = LISTENED_EVENTS.map((e) => e.name);
    for (const name of [
      REPO_EVENTS.repoChanged,
      REPO_EVENTS.writeVerified,
      REPO_EVENTS.sqliteReady,
      REPO_EVENTS.sqliteFailed,
      REPO_EVENTS.sqliteWriteFailed,
      STORE_CHANGED_EVENT,
    ]) {
      expect(names).toContain(name);
    }
  });

  it('log a repository change with its tableKey redacted and the rest readable, and announce it', () => {
    window.dispatchEvent(new CustomEvent('kestrova:repo-changed', { detail: { tableKey: 'vendas', storeId: 's1', op: 'upsert', itemId: 'v9' } }));
    const [line] = linesFor('kestrova:repo-changed').slice(-1);
    expect(line.level).toBe('info');
    expect(line.meta).toEqual({ detail: { tableKey: '[redigido]', storeId: 's1', op: 'upsert', itemId: 'v9' }, route: '/' });
    expect(announced).toEqual(['kestrova:repo-changed']);
  });

  it('log three render diagnostics within 5 s once, and a fourth 5 s after the first', () => {
    const fire = () => window.dispatchEvent(new CustomEvent('kestrova:ui-diagnostics-updated', { detail: 'x' }));
    const before = linesFor('kestrova:ui-diagnostics-updated').length;
    fire();
    vi.setSystemTime(Date.now() + 2000);
    fire();
    vi.setSystemTime(Date.now() + 2000);
    fire();
    expect(linesFor('kestrova:ui-diagnostics-updated').length - before).toBe(1);
    expect(announced).toHaveLength(1);
    vi.setSystemTime(Date.now() + 1000);
    fire();
    expect(linesFor('kestrova:ui-diagnostics-updated').length - before).toBe(2);
  });

  it('log a plain-string detail unchanged, cut to 1,000 characters by the ring log', () => {
    window.dispatchEvent(new CustomEvent('kestrova:sqlite-failed', { detail: 'y'.repeat(3000) }));
    const [line] = linesFor('kestrova:sqlite-failed').slice(-1);
    expect(line.level).toBe('error');
    expect((line.meta as { detail: string }).detail).toBe('y'.repeat(1000));
  });

  it('log an unhandled rejection with its message and stack', () => {
    const error = new Error('falhou');
    const event = new Event('unhandledrejection') as Event & { reason?: unknown };
    event.reason = error;
    window.dispatchEvent(event);
    const [line] = getDiagLogs().filter((e) => e.message === '[P10U:unhandledrejection]');
    expect(line.meta).toMatchObject({ reason: 'falhou' });
    expect(announced).toEqual(['unhandledrejection']);
  });

  it('cut string values of an object detail to 500 characters', () => {
    expect(redactEventDetail({ note: 'z'.repeat(900), n: 3 })).toEqual({ note: 'z'.repeat(500), n: 3 });
  });
});

describe('the diagnostic build flags', () => {
  it.each([
    [{ A: '', B: '', C: '' }, false],
    [{ A: ' 1 ', B: '', C: '' }, true],
    [{ A: '', B: 'TRUE', C: '' }, true],
    [{ A: '', B: '', C: 'yes' }, false],
  ])('read %j as a diagnostic build: %s', (flags, expected) => {
    expect(isDiagnosticBuild(flags)).toBe(expected);
  });

  it('are all empty in the shipped settings', () => {
    expect(isDiagnosticBuild()).toBe(false);
  });
});

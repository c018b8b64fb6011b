// Feeds the shared bridge cases (tests/contract/*.json) through the door to
// the host double; the host's own runner feeds the same cases to the program,
// so both answer alike.
import * as nodeFs from 'node:fs';
import * as nodePath from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, test } from 'vitest';
import { invoke, setSessionToken } from './invoke';
import { errorCode } from './errors';
import { resetHostDouble } from '../test-support/host';
import type { HostDirs, HostDouble } from '../test-support/host-double';

type Json = null | boolean | number | string | Json[] | { [k: string]: Json };

interface Call {
  cmd: string;
  args: Record<string, Json>;
  expect?: Expectation;
}

type Expectation =
  | { ok: Json }
  | { okIncludes: Record<string, Json> }
  | { okMatches: string }
  | { error: string; code?: string }
  | { errorContains: string; code?: string };

type Step =
  | Call
  | { parallel: Call[] }
  | { fixture: 'file'; path: string; text: string }
  | { fixture: 'file'; path: string; base64: string }
  | { pick: string }
  | { fixture: 'dir'; path: string }
  | { fixture: 'symlink'; path: string; target: string };

interface Case {
  name: string;
  // The call goes without a session (the setup runs signed in).
  signedOut?: boolean;
  setup?: Step[];
  call: Call;
  expect: Expectation;
}

const CONTRACT_DIR = nodePath.resolve(nodePath.dirname(fileURLToPath(import.meta.url)), '../../tests/contract');

function substitute<T>(value: T, dirs: HostDirs): T {
  if (typeof value === 'string') {
    return value
      .replaceAll('$APPLOCALDATA', dirs.appLocalData)
      .replaceAll('$APPDATA', dirs.appData)
      .replaceAll('$TEMP', dirs.temp)
      .replaceAll('$OUTSIDE', dirs.outside) as T;
  }
  if (Array.isArray(value)) return value.map((v) => substitute(v, dirs)) as T;
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, substitute(v, dirs)])) as T;
  }
  return value;
}

type Outcome = { ok: true; value: unknown } | { ok: false; error: unknown };

async function outcomeOf(call: Call): Promise<Outcome> {
  try {
    return { ok: true, value: await invoke(call.cmd, call.args) };
  } catch (error) {
    return { ok: false, error };
  }
}

function check(outcome: Outcome, expectation: Expectation, what: string): void {
  if ('ok' in expectation || 'okIncludes' in expectation || 'okMatches' in expectation) {
    expect(outcome.ok, `${what} failed with ${outcome.ok ? '' : String(outcome.error)}`).toBe(true);
    if (!outcome.ok) return;
    if ('ok' in expectation) expect(outcome.value, what).toEqual(expectation.ok);
    else if ('okIncludes' in expectation) {
      expect(outcome.value, what).toBeTypeOf('object');
      for (const [k, v] of Object.entries(expectation.okIncludes)) expect((outcome.value as Record<string, unknown>)[k], `${what}: ${k}`).toEqual(v);
    } else {
      expect(outcome.value, what).toBeTypeOf('string');
      expect(outcome.value as string, what).toMatch(new RegExp(expectation.okMatches));
    }
    return;
  }
  expect(outcome.ok, `${what} should fail`).toBe(false);
  if (outcome.ok) return;
  // The door hands callers the host's text itself, never an error object.
  expect(outcome.error, what).toBeTypeOf('string');
  if ('error' in expectation) expect(outcome.error, what).toBe(expectation.error);
  else expect(outcome.error as string, what).toContain(expectation.errorContains);
  // What page code decides on: a text the table gives whole has exactly the
  // code it names, or none, so a host text that changes its form fails here.
  if ('error' in expectation || expectation.code !== undefined)
    expect(errorCode(outcome.error), `${what}: code of ${String(outcome.error)}`).toBe(expectation.code ?? null);
}

/** "$PICKED" stands for the token of the file last chosen in a `pick` step. */
function withPicked<T>(value: T, token: string): T {
  if (value === '$PICKED') return token as T;
  if (Array.isArray(value)) return value.map((v) => withPicked(v, token)) as T;
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, withPicked(v, token)])) as T;
  return value;
}

async function runStep(step: Step, dirs: HostDirs, host: HostDouble): Promise<string | null> {
  if ('pick' in step) {
    host.dialogs.answerNext('open', substitute(step.pick, dirs));
    const answer = await invoke<{ file: string }>('backup|pick', {});
    return answer.file;
  }
  if ('fixture' in step) {
    const path = substitute(step.path, dirs);
    nodeFs.mkdirSync(step.fixture === 'dir' ? path : nodePath.dirname(path), { recursive: true });
    if (step.fixture === 'file') nodeFs.writeFileSync(path, 'base64' in step ? Buffer.from(step.base64, 'base64') : step.text);
    if (step.fixture === 'symlink') nodeFs.symlinkSync(substitute(step.target, dirs), path);
    return null;
  }
  if ('parallel' in step) {
    const calls = step.parallel.map((c) => substitute(c, dirs));
    const outcomes = await Promise.all(calls.map(outcomeOf));
    outcomes.forEach((o, i) => {
      const what = `parallel ${calls[i].cmd} ${JSON.stringify(calls[i].args)}`;
      const e = calls[i].expect;
      if (e) check(o, e, what);
      else expect(o, what).toMatchObject({ ok: true });
    });
    return null;
  }
  const call = substitute(step, dirs);
  const outcome = await outcomeOf(call);
  if (call.expect) check(outcome, call.expect, `setup ${call.cmd}`);
  else expect(outcome, `setup ${call.cmd} ${JSON.stringify(call.args)}`).toMatchObject({ ok: true });
  return null;
}

const files = nodeFs
  .readdirSync(CONTRACT_DIR)
  .filter((f) => f.endsWith('.json'))
  .sort();

afterAll(() => void resetHostDouble());

describe.each(files)('%s', (file) => {
  const cases = JSON.parse(nodeFs.readFileSync(nodePath.join(CONTRACT_DIR, file), 'utf8')) as Case[];
  test.each(cases.map((c) => [c.name, c] as const))('%s', async (_name, c) => {
    const host = resetHostDouble();
    let picked = '';
    for (const step of c.setup ?? []) picked = (await runStep(withPicked(step, picked), host.dirs, host)) ?? picked;
    if (c.signedOut) {
      host.session.close();
      setSessionToken(null);
    }
    check(await outcomeOf(withPicked(substitute(c.call, host.dirs), picked)), substitute(c.expect, host.dirs), c.call.cmd);
  });
});

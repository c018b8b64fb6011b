// One desktop for the whole run; every test brings its own profile and program.
import { execFileSync } from 'node:child_process';
import type { TestProject } from 'vitest/node';
import { startDesktop } from './desktop';
import { SHOP_LOCALE } from './profile';

declare module 'vitest' {
  export interface ProvidedContext {
    display: string;
    busAddress: string;
  }
}

// A locale that is not generated falls back to C without a word, and the
// tests meant for the shops' locale would pass without ever running under it.
function requireLocale(name: string): void {
  const wanted = name.toLowerCase().replace('utf-8', 'utf8');
  const have = execFileSync('locale', ['-a'], { encoding: 'utf8' }).split('\n').map((l) => l.trim().toLowerCase());
  if (!have.includes(wanted)) throw new Error(`the locale ${name} is not generated here: run tools/install-deps.sh as root`);
}

export default async function setup(project: TestProject) {
  requireLocale(SHOP_LOCALE);
  const desktop = await startDesktop();
  project.provide('display', desktop.display);
  project.provide('busAddress', desktop.busAddress);
  return () => desktop.stop();
}

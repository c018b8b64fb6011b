// One desktop for the whole run; every test brings its own profile and program.
import type { TestProject } from 'vitest/node';
import { startDesktop } from './desktop';

declare module 'vitest' {
  export interface ProvidedContext {
    display: string;
    busAddress: string;
  }
}

export default async function setup(project: TestProject) {
  const desktop = await startDesktop();
  project.provide('display', desktop.display);
  project.provide('busAddress', desktop.busAddress);
  return () => desktop.stop();
}

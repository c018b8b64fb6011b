// The tests' `test`: every test gets a fresh profile, and `app` a program
// started on it. Whatever a test starts is ended when it finishes, passed or
// failed, because the profile ends it on disposal.
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { test as base } from 'vitest';
import { KestrovaApp } from './app';
import { createProfile, type Profile, type ProfileOptions } from './profile';

export interface Fixtures {
  profile: Profile;
  app: KestrovaApp;
  /** Starts the program on the test's profile; call again after `quit` to restart it. */
  launch: () => Promise<KestrovaApp>;
  /**
   * One program for every test of the file that asks for it, started at the
   * first such test on a profile of its own (`sharedProfile`): for checks
   * that need a running window, not a fresh start. A test that quits it or
   * needs an untouched installation takes `app` instead.
   */
  shared: KestrovaApp;
}

interface FileFixtures {
  sharedProfile: Profile;
  sharedProgram: KestrovaApp;
}

// A failed test leaves what the window showed and what the program printed,
// since its profile and processes are gone by the time anyone looks. The
// files are named after the test file and the test: files run side by side
// and share the folder.
async function keepEvidence(testFile: string, testName: string, apps: KestrovaApp[]): Promise<void> {
  const dir = process.env.KESTROVA_E2E_ARTIFACTS ?? join(tmpdir(), 'kestrova-e2e-artifacts');
  mkdirSync(dir, { recursive: true });
  const safe = (text: string) => text.replace(/[^A-Za-z0-9._-]+/g, '-');
  const base = `${safe(basename(testFile, '.e2e.ts'))}--${safe(testName).slice(0, 100)}`;
  for (const [i, app] of apps.entries()) {
    const name = `${base}-${i + 1}`;
    writeFileSync(join(dir, `${name}.log`), app.output());
    const shot = app.programRunning() ? await app.screenshot() : null;
    if (shot) writeFileSync(join(dir, `${name}.png`), shot);
  }
  process.stderr.write(`[e2e] evidence of "${testName}" kept in ${dir}\n`);
}

/**
 * A `test` whose profiles are made with `options()` (read when each test
 * starts, so a value set up in a `beforeAll` reaches it).
 */
export function testWith(options: () => ProfileOptions) {
  return base.extend<Fixtures & FileFixtures>({
    sharedProfile: [
      // Vitest reads a fixture's needs from its first parameter: none here.
      async ({}, use) => {
        const profile = createProfile(options());
        try {
          await use(profile);
        } finally {
          await profile.dispose();
        }
      },
      { scope: 'file' },
    ],
    sharedProgram: [async ({ sharedProfile }, use) => use(await KestrovaApp.launchForProfile(sharedProfile)), { scope: 'file' }],
    shared: async ({ sharedProgram, task }, use) => {
      await use(sharedProgram);
      if (task.result?.state === 'fail') await keepEvidence(task.file.name, task.name, [sharedProgram]);
    },
    // Vitest reads a fixture's needs from its first parameter: none here.
    profile: async ({}, use) => {
      const profile = createProfile(options());
      try {
        await use(profile);
      } finally {
        await profile.dispose();
      }
    },
    launch: async ({ profile, task }, use) => {
      const launched: KestrovaApp[] = [];
      await use(async () => {
        const app = await KestrovaApp.launchForProfile(profile);
        launched.push(app);
        return app;
      });
      if (task.result?.state === 'fail') await keepEvidence(task.file.name, task.name, launched);
    },
    app: async ({ launch }, use) => {
      await use(await launch());
    },
  });
}

export const test = testWith(() => ({}));

export { expect, describe } from 'vitest';

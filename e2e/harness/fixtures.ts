// The tests' `test`: every test gets a fresh profile, and `app` a program
// started on it. Whatever a test starts is ended when it finishes, passed or
// failed, because the profile ends it on disposal.
import { test as base } from 'vitest';
import { KestrovaApp } from './app';
import { createProfile, type Profile } from './profile';

export interface Fixtures {
  profile: Profile;
  app: KestrovaApp;
  /** Starts the program on the test's profile; call again after `quit` to restart it. */
  launch: () => Promise<KestrovaApp>;
}

export const test = base.extend<Fixtures>({
  // eslint-disable-next-line no-empty-pattern
  profile: async ({}, use) => {
    const profile = createProfile();
    try {
      await use(profile);
    } finally {
      await profile.dispose();
    }
  },
  launch: async ({ profile }, use) => {
    await use(async () => {
      const app = await KestrovaApp.launch(profile);
      profile.onDispose(() => app.kill());
      return app;
    });
  },
  app: async ({ launch }, use) => {
    await use(await launch());
  },
});

export { expect, describe } from 'vitest';

// What one call of the page's door costs from the page's side: a cheap
// command (app|name) one after another, and the same in a burst of 1,000
// sent before any answer is awaited. Each figure is the best of five rounds,
// since other work on the machine only ever adds time.
import { test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { createProfile } from '../e2e/harness/profile';

const CALLS = 1000;
const ROUNDS = 5;

const MEASURE = `
  const [calls, done] = arguments;
  const ipc = window.__kestrovaIpc;
  const post = () => ipc.postMessage(JSON.stringify({ cmd: 'app|name', args: {} }));
  (async () => {
    let t = performance.now();
    for (let i = 0; i < calls; i++) await post();
    const sequential = (performance.now() - t) / calls;
    t = performance.now();
    await Promise.all(Array.from({ length: calls }, post));
    const burst = (performance.now() - t) / calls;
    done({ sequential, burst });
  })().catch((e) => done({ failure: String(e && e.message !== undefined ? e.message : e) }));`;

test('bridge round trip', async () => {
  const profile = createProfile();
  try {
    const app = await KestrovaApp.launchForProfile(profile);
    await app.waitFor(() => app.run<boolean>('return !!window.__kestrovaIpc;'), { message: 'the door' });
    let best = { sequential: Infinity, burst: Infinity };
    for (let round = 0; round < ROUNDS; round++) {
      const r = (await app.client.executeAsyncScript(MEASURE, [CALLS])) as {
        sequential?: number;
        burst?: number;
        failure?: string;
      };
      if (r.failure) throw new Error(r.failure);
      best = { sequential: Math.min(best.sequential, r.sequential!), burst: Math.min(best.burst, r.burst!) };
    }
    const us = (ms: number) => `${(ms * 1000).toFixed(0)} µs`;
    process.stdout.write(
      `bridge round trip (app|name, best of ${ROUNDS}): one after another ${us(best.sequential)} per call, ` +
        `in a burst of ${CALLS} ${us(best.burst)} per call\n`,
    );
  } finally {
    await profile.dispose();
  }
});

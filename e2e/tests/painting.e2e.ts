// How the window paints on the test display, which has no GPU: on the CPU,
// without compositing. Composited, WebKit would run Mesa's software
// rasteriser (llvmpipe threads) and its compositor and GPU painting threads
// in the program and its web process; none of them may be there.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test } from '../harness/fixtures';
import { processTree, threadNames } from '../harness/processes';
import { LoginPage } from '../pages/login-page';

const GL_THREADS = /^(llvmpipe|eadedCompositor|ThreadedComposit|SkiaGPUWorker)/;
const CHOICE_LOGGED = 'no GPU: the page is painted on the CPU, without compositing';

test('without a GPU the page is painted on the CPU and no GL rasteriser or compositor runs', async ({ app, profile }) => {
  await new LoginPage(app).waitUntilShown();
  const tree = processTree(app.pid);
  const web = tree.find((p) => p.comm.startsWith('WebKitWebProces'));
  expect(web, `the web process among ${tree.map((p) => p.comm).join(', ')}`).toBeDefined();
  for (const p of tree) {
    expect(threadNames(p.pid).filter((name) => GL_THREADS.test(name)), `threads of ${p.comm}`).toEqual([]);
  }
  const log = join(profile.appData, 'logs', 'Kestrova PDV.log');
  expect(existsSync(log) ? readFileSync(log, 'utf8') : '').toContain(CHOICE_LOGGED);
});

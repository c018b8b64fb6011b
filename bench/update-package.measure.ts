// A 300 MiB offline update package, from the moment its path is confirmed in
// the open dialog to "Pacote verificado" on the update page (read through the
// file bridge, unzipped, token signature and SHA-256 checked in the page), and
// the web process's peak resident memory before and after. Runs on the update
// test's 2.0.102 build (e2e/update), whose offline-package key is made at build
// time; the package (version 2.0.103, a stored ZIP) is signed here.
// KESTROVA_BENCH_RUNS rounds (default 3).
//   cmake --build <build dir> --target bench-update-package
import { execFile } from 'node:child_process';
import { createPrivateKey, createHash, randomBytes, sign, constants } from 'node:crypto';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { inject, test } from 'vitest';
import { KestrovaApp } from '../e2e/harness/app';
import { delay } from '../e2e/harness/processes';
import { createProfile } from '../e2e/harness/profile';
import { LOGIN_PAGE, LoginPage } from '../e2e/pages/login-page';

const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 3);
const FIXTURES = process.env.KESTROVA_UPDATE_FIXTURES ?? '';
const PASSWORD = 'bench-123';
const SIZE = 300 * 1024 * 1024;

function packageFile(dir: string): string {
  const program = randomBytes(SIZE);
  const token = {
    v: 1,
    app: 'kestrova-pdv',
    kind: 'update',
    version: '2.0.103',
    fileName: 'kestrova-pdv',
    sha256: createHash('sha256').update(program).digest('base64url'),
    fileSize: program.length,
    createdAt: new Date().toISOString(),
  };
  const first = Buffer.from(JSON.stringify(token)).toString('base64url');
  const key = createPrivateKey(readFileSync(join(FIXTURES, 'package.key')));
  const signature = sign('sha256', Buffer.from(first), { key, padding: constants.RSA_PKCS1_PSS_PADDING, saltLength: 32 });
  const zip = zipSync({ 'update.token': Buffer.from(`${first}.${signature.toString('base64url')}`), 'payload/kestrova-pdv': [program, { level: 0 }] });
  const path = join(dir, 'pacote-offline.zip');
  writeFileSync(path, zip);
  return path;
}

function xdotool(args: string[]): Promise<void> {
  return new Promise((resolve, reject) =>
    execFile('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: inject('display') } }, (err) => (err ? reject(err) : resolve())),
  );
}

/** The peak resident memory (VmHWM, KiB) of the program's web processes. */
function webProcessPeakKiB(programPid: number): number {
  let peak = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      if (!/^Name:\s*WebKitWebProces/m.test(status)) continue;
      const ppid = Number(/^PPid:\s*(\d+)/m.exec(status)?.[1]);
      if (ppid !== programPid) continue;
      peak = Math.max(peak, Number(/^VmHWM:\s*(\d+)/m.exec(status)?.[1] ?? 0));
    } catch {
      // ended meanwhile
    }
  }
  return peak;
}

const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

test('a 300 MiB offline package to "Pacote verificado"', async () => {
  if (!FIXTURES) throw new Error('KESTROVA_UPDATE_FIXTURES is not set (see the bench-update-package target)');
  const profile = createProfile();
  try {
    const zip = packageFile(profile.tmp);
    const app = await KestrovaApp.launch(profile, join(FIXTURES, '2.0.102', 'bin', 'kestrova-pdv'));
    profile.onDispose(() => app.kill());
    const login = new LoginPage(app);
    await login.waitUntilShown();
    await login.choosePrincipalPassword(PASSWORD);
    await login.submit({ password: PASSWORD });
    await login.waitForPath(LOGIN_PAGE.landing);
    await app.open('/atualizacoes');
    const pickButton = "return Array.from(document.querySelectorAll('.upd-offline button')).find((b) => b.textContent.includes('.zip'));";
    await app.waitFor(() => app.run<boolean>(`${pickButton.replace('return ', 'return !!')}`), { timeoutMs: 30000, message: 'the update page' });
    const before = webProcessPeakKiB(app.pid);
    const times: number[] = [];
    for (let run = 0; run < RUNS; run++) {
      await app.run("document.querySelectorAll('.upd-offline button')[0].click();");
      await delay(1500); // the dialog comes up
      await xdotool(['type', '--delay', '10', zip]);
      await delay(300);
      const start = Date.now();
      await xdotool(['key', 'Return']);
      await app.waitFor(
        () => app.run<boolean>("return !!document.querySelector('.upd-offline .upd-callout--ok') && !document.querySelector('.upd-offline button[disabled]');"),
        { timeoutMs: 300000, intervalMs: 50, message: '"Pacote verificado"' },
      );
      times.push(Date.now() - start);
    }
    const after = webProcessPeakKiB(app.pid);
    console.log(
      [
        `Offline package of ${SIZE / 1024 / 1024} MiB to "Pacote verificado" (${RUNS} runs, from the path confirmed in the dialog)`,
        `  median ${median(times)} ms, worst ${Math.max(...times)} ms`,
        `  web process peak resident memory: ${(before / 1024).toFixed(0)} MiB before, ${(after / 1024).toFixed(0)} MiB after`,
      ].join('\n'),
    );
  } finally {
    await profile.dispose();
  }
});

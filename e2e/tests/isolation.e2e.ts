// What only the window's own top page may do, tried from everywhere else in
// the real window: frames inside the page calling the host, and the top
// frame or a frame being sent to a page that is not the application's.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from '../harness/fixtures';
import type { BridgeAnswer, KestrovaApp } from '../harness/app';
import { firstSignIn } from '../pages/login-page';
import { StartPage } from '../pages/start-page';

type ElementRef = Record<string, string>;

// Each frame is made by the top page; `inner` frames sit inside the first one.
const FRAMES: { name: string; make: string }[] = [
  { name: 'data:', make: "f.src = 'data:text/html,<p>dados</p>';" },
  { name: 'srcdoc', make: "f.srcdoc = '<p>srcdoc</p>';" },
  { name: 'sandboxed srcdoc', make: "f.sandbox = 'allow-scripts'; f.srcdoc = '<p>isolado</p>';" },
  {
    name: 'sandboxed srcdoc with allow-same-origin',
    make: "f.sandbox = 'allow-scripts allow-same-origin'; f.srcdoc = '<p>mesma origem</p>';",
  },
  {
    name: 'blob:',
    make: "f.src = URL.createObjectURL(new Blob(['<p>blob</p>'], { type: 'text/html' }));",
  },
  {
    name: 'about:blank written by script',
    make: "document.body.appendChild(f); f.contentDocument.open(); f.contentDocument.write('<p>escrito</p>'); f.contentDocument.close();",
  },
  { name: 'a frame two levels down', make: "f.srcdoc = '<iframe id=\"inner\" srcdoc=\"<p>dentro</p>\"></iframe>';" },
];

// The frame's own door, called as the page calls it; the frame's script
// cannot reach the host any other way.
const CALL_IN_FRAME =
  'const [cmd, args, done] = arguments;' +
  'const ipc = window.__kestrovaIpc;' +
  "if (!ipc) { done({ ok: false, failure: 'no door in this frame' }); return; }" +
  'ipc.postMessage(JSON.stringify({ cmd, args })).then(' +
  '(v) => done({ ok: true, value: v === undefined ? null : v }),' +
  '(e) => done({ ok: false, failure: e && e.message !== undefined ? String(e.message) : String(e) }));';

async function frameElement(app: KestrovaApp, css: string): Promise<ElementRef> {
  return (await app.client.findElement('css selector', css)) as unknown as ElementRef;
}

describe('frames inside the page', () => {
  test('cannot call the host, whatever their kind, while the top frame still can', async ({ app, profile }) => {
    // The top frame signs in first: the host answers the files only then.
    await firstSignIn(app, 'quadros-e2e-2026');
    const db = join(profile.appData, 'quadros.db');
    const alias = (await app.invoke('sql|load', { db: `sqlite::${db}` })) as BridgeAnswer;
    expect(alias.ok).toBe(true);

    for (const [i, frame] of FRAMES.entries()) {
      await app.run(
        `const f = document.createElement('iframe'); f.id = 'quadro-${i}';` +
          frame.make +
          'if (!f.isConnected) document.body.appendChild(f);',
      );
    }
    // Let every frame load its document.
    await app.waitFor(
      () =>
        app.run<boolean>(
          "return Array.from(document.querySelectorAll('iframe[id^=quadro]')).every((f) => {" +
            ' try { return !f.contentDocument || f.contentDocument.readyState === "complete"; } catch { return true; } });',
        ),
      { message: 'the frames to load' },
    );

    const calls: [string, Record<string, unknown>][] = [
      ['get_or_create_device_id', {}],
      ['fs|write_text_file', { path: join(profile.appData, 'quadro.txt'), data: 'x', options: {} }],
      ['sql|select', { db: `sqlite::${db}`, query: 'SELECT 1 AS um', values: [] }],
    ];
    for (const [i, frame] of FRAMES.entries()) {
      await app.client.switchToFrame(await frameElement(app, `#quadro-${i}`));
      if (frame.name === 'a frame two levels down') await app.client.switchToFrame(await frameElement(app, '#inner'));
      for (const [cmd, args] of calls) {
        const answer = (await app.client.executeAsyncScript(CALL_IN_FRAME, [cmd, args])) as BridgeAnswer;
        expect(answer.ok, `${cmd} from a ${frame.name} frame`).toBe(false);
        // A frame either has a door that the host refuses, or none at all.
        if (!answer.ok && (answer.failure !== 'no door in this frame' || frame.name === 'srcdoc'))
          expect(answer.failure, `${cmd} from a ${frame.name} frame`).toBe(`command ${cmd} not allowed from this frame`);
      }
      await app.client.switchToFrame(null);
    }
    expect(existsSync(join(profile.appData, 'quadro.txt'))).toBe(false);

    // The same calls from the top frame answer.
    for (const [cmd, args] of calls) {
      const answer = await app.invoke(cmd, args);
      expect(answer.ok, `${cmd} from the top frame: ${answer.ok ? '' : answer.failure}`).toBe(true);
    }
    expect(existsSync(join(profile.appData, 'quadro.txt'))).toBe(true);
    // One line per frame, however many calls it made.
    const refusals = app.output().match(/refused calls from a frame inside the page/g) ?? [];
    expect(refusals.length).toBeGreaterThan(0);
    expect(refusals.length).toBeLessThanOrEqual(FRAMES.length);
  });
});

describe('the window', () => {
  test('never leaves our own pages, nor shows one of them inside a frame', async ({ app }) => {
    await new StartPage(app).waitUntilShown();
    const start = await app.location();
    // A mark only this very document carries: a refused navigation keeps it.
    await app.run('window.__marca = 42;');
    const kept = () => app.run<number | null>('return window.__marca === undefined ? null : window.__marca;');

    const refused: [string, string][] = [
      ['about:blank', 'about:blank'],
      ['data:', 'data:text/html,<p>fora</p>'],
      ['kestrova://otherhost/', 'kestrova://otherhost/'],
    ];
    for (const [name, address] of refused) {
      await app.run('location.href = arguments[0];', address);
      await app.waitFor(async () => app.output().includes(`navigation refused: ${address}`), {
        message: `the refusal of ${name} in the log`,
      });
      expect(await kept(), `the page after ${name}`).toBe(42);
      expect(await app.location()).toBe(start);
    }

    await app.run("location.href = URL.createObjectURL(new Blob(['<p>fora</p>'], { type: 'text/html' }));");
    await app.waitFor(async () => /navigation refused: blob:kestrova:\/\/localhost\//.test(app.output()), {
      message: 'the refusal of blob: in the log',
    });
    expect(await kept(), 'the page after blob:').toBe(42);

    // The engine itself keeps a page of our scheme from local files, and the
    // content policy keeps javascript: addresses from running; neither
    // reaches the window's rule, so only the unchanged page is checked.
    for (const address of ['file:///etc/passwd', 'javascript:window.__marca = 0']) {
      await app.run('location.href = arguments[0];', address);
      await new Promise((r) => setTimeout(r, 1000));
      expect(await kept(), `the page after ${address}`).toBe(42);
      expect(await app.location()).toBe(start);
    }

    // The program inside itself.
    await app.run("const f = document.createElement('iframe'); f.id = 'proprio'; f.src = '/vendas'; document.body.appendChild(f);");
    await app.waitFor(async () => app.output().includes('frame refused: kestrova://localhost/vendas'), {
      message: 'the refusal of our own page in a frame',
    });
    expect(
      await app.run<string>(
        "const d = document.getElementById('proprio').contentDocument; return d ? d.body ? d.body.innerHTML : '' : 'no document';",
      ),
    ).toBe('');
    expect(await kept()).toBe(42);

    // Our own pages still load in the top frame.
    await app.run("location.href = 'kestrova://localhost/painel';");
    await app.waitFor(async () => (await app.location()) === 'kestrova://localhost/painel', {
      message: 'the top frame to reach /painel',
    });
    await new StartPage(app).waitUntilShown();
  });
});

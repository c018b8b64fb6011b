// See data-store-window.config.mts. Per size, one installation: its store
// identifier set through the window, then its database seeded with encrypted
// products (≈450 bytes each) under its key file, then the program started
// again. Figures:
// - program: the boot's own load of the core collections, products among
//   them, ready after navigation (polled every 20 ms: an upper bound);
// - in the page, on the same rows: the old path (one select of the stored
//   values, Web Crypto per value in batches, JSON.parse per value) and the
//   bulk read (`sql|load_records`), each the median of a few runs;
// - the floor: SQLite reading the rows natively (here, in Node) plus one
//   JSON.parse of the plain records' text in the page;
// - one verified write (upsert, read back) at synchronous FULL and NORMAL;
// - the web process's resident memory before and after the page holds the
//   records (WebKit gives pages no heap figure).
import * as nodeCrypto from "node:crypto";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import Database from "better-sqlite3";
import { test } from "vitest";
import { KestrovaApp } from "../e2e/harness/app";
import { childrenOf, delay, processTree } from "../e2e/harness/processes";
import { REPO_ROOT } from "../e2e/harness/paths";
import { codeWord, seedShop, shopShape } from "./shop-store";
import { createProfile } from "../e2e/harness/profile";
import {
  DATA_STORE,
  DataStoreView,
  storeDbFileName,
} from "../e2e/pages/data-store";

const SIZES = (process.env.KESTROVA_BENCH_SIZES ?? "10000,100000")
  .split(",")
  .map(Number);
const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 3);
const WRITES = Number(process.env.KESTROVA_BENCH_WRITES ?? 20);
// KESTROVA_BENCH_OLD=0 leaves the old path out: at 10^5 it outlasts the
// driver's time-out, and its garbage slows the bulk runs that follow it.
const OLD = process.env.KESTROVA_BENCH_OLD !== "0";
const STORE = "0f8fad5b-d9cb-469f-a165-70867728950e";
const TABLE = "products";

function product(i: number): Record<string, unknown> {
  return {
    id: `prod-${String(i).padStart(7, "0")}`,
    nome: `Película de vidro 3D para celular modelo ${i % 977}`,
    sku: `SKU-${i}`,
    codigo_barras: String(7890000000000 + i),
    categoria: "Acessórios",
    marca: "Kestrova",
    preco_custo: 7.5,
    preco_venda: 19.9,
    estoque_atual: i % 40,
    estoque_minimo: 5,
    unidade: "UN",
    ativo: true,
    descricao:
      "Película de proteção com borda curva, resistente a impactos e riscos do dia a dia.",
    storeId: STORE,
    store_id: STORE,
    created_at: new Date(1_740_000_000_000 + i * 60_000).toISOString(),
    updated_at: new Date(1_740_000_000_000 + i * 60_000).toISOString(),
  };
}

function seal(key: Buffer, text: string): string {
  const iv = nodeCrypto.randomBytes(12);
  const cipher = nodeCrypto.createCipheriv("aes-256-gcm", key, iv);
  const body = Buffer.concat([
    cipher.update(text, "utf8"),
    cipher.final(),
    cipher.getAuthTag(),
  ]);
  return `enc:v1:${iv.toString("base64")}:${body.toString("base64")}`;
}

function seed(
  file: string,
  key: Buffer,
  count: number,
): { plainBytes: number; storedBytes: number } {
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  db.exec(
    "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
  );
  db.exec(`DELETE FROM records WHERE tableKey = '${TABLE}'`);
  const insert = db.prepare("INSERT INTO records VALUES (?, ?, ?, ?, ?)");
  let plainBytes = 0;
  let storedBytes = 0;
  db.transaction(() => {
    for (let i = 0; i < count; i++) {
      const item = product(i);
      const text = JSON.stringify(item);
      const value = seal(key, text);
      plainBytes += Buffer.byteLength(text);
      storedBytes += value.length;
      insert.run(
        `${TABLE}::${item.id}`,
        TABLE,
        item.id,
        value,
        1_740_000_000_000 + i,
      );
    }
  })();
  db.pragma("wal_checkpoint(TRUNCATE)");
  db.close();
  return { plainBytes, storedBytes };
}

// The installation's data key; a first start that encrypted nothing made
// none yet, so one is put in place.
function dataKey(appData: string): { key: Buffer; keyFile: string } {
  const secure = join(appData, DATA_STORE.secureFolder);
  const keyFile = join(secure, DATA_STORE.keyFile);
  mkdirSync(secure, { recursive: true });
  try {
    return { key: readFileSync(keyFile).subarray(0, 32), keyFile };
  } catch {
    const key = nodeCrypto.randomBytes(32);
    writeFileSync(keyFile, key, { mode: 0o600 });
    writeFileSync(join(secure, DATA_STORE.keyBackupFile), key, { mode: 0o600 });
    return { key, keyFile };
  }
}

function nativeRead(file: string): number {
  const db = new Database(file, { readonly: true });
  const t = performance.now();
  const rows = db
    .prepare(
      "SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC",
    )
    .all(TABLE);
  const ms = performance.now() - t;
  db.close();
  if (rows.length === 0) throw new Error("nothing seeded");
  return ms;
}

function webRss(app: KestrovaApp): number | null {
  const web = childrenOf(app.pid).find((c) =>
    c.comm.startsWith("WebKitWebProces"),
  );
  if (!web) return null;
  const status = readFileSync(`/proc/${web.pid}/status`, "utf8");
  const kb = /VmRSS:\s+(\d+)/.exec(status);
  return kb ? Number(kb[1]) / 1024 : null;
}

// In the page: the old path, as the page ran it before the bulk read.
const OLD_PATH = `
  const [db, table, keyFile] = args;
  const call = (cmd, a) => window.__kestrovaIpc.postMessage(JSON.stringify({ cmd, args: a }));
  const raw = await call('fs|read_file', { path: keyFile });
  const bytes = Uint8Array.from(atob(raw), (c) => c.charCodeAt(0)).slice(0, 32);
  const key = await crypto.subtle.importKey('raw', bytes, { name: 'AES-GCM' }, false, ['decrypt']);
  const b64 = (t) => Uint8Array.from(atob(t), (c) => c.charCodeAt(0));
  const t0 = performance.now();
  const rows = await call('sql|select', { db, query: 'SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC', values: [table] });
  const t1 = performance.now();
  const items = [];
  for (let s = 0; s < rows.length; s += 512) {
    const texts = await Promise.all(rows.slice(s, s + 512).map(async (r) => {
      const body = r.value.slice(7); const cut = body.indexOf(':');
      const plain = await crypto.subtle.decrypt({ name: 'AES-GCM', iv: b64(body.slice(0, cut)) }, key, b64(body.slice(cut + 1)));
      return new TextDecoder().decode(plain);
    }));
    for (const t of texts) { const v = JSON.parse(t); if (v && typeof v.id === 'string') items.push(v); }
  }
  const t2 = performance.now();
  return { select: t1 - t0, open: t2 - t1, total: t2 - t0, count: items.length };`;

// In the page: the bulk read and what the page does with its answer.
const BULK_PATH = `
  const [db, table, keyFile] = args;
  const call = (cmd, a) => window.__kestrovaIpc.postMessage(JSON.stringify({ cmd, args: a }));
  const t0 = performance.now();
  const loaded = await call('sql|load_records', { db, tableKey: table, keyFile });
  const t1 = performance.now();
  const items = [];
  for (const item of loaded.items) {
    if (typeof item === 'string') { try { const v = JSON.parse(item); if (v && typeof v.id === 'string') items.push(v); } catch {} }
    else if (item && typeof item.id === 'string') items.push(item);
  }
  const t2 = performance.now();
  window.__benchHeld = items;
  const text = JSON.stringify(items);
  const t3 = performance.now();
  JSON.parse(text);
  const t4 = performance.now();
  return { call: t1 - t0, total: t2 - t0, parseFloor: t4 - t3, count: items.length, failed: loaded.failed };`;

// In the page: verified writes on the store's connection, as an upsert does.
const WRITES_PATH = `
  const [db, table, n, mode, sealed] = args;
  const call = (cmd, a) => window.__kestrovaIpc.postMessage(JSON.stringify({ cmd, args: a }));
  await call('sql|execute', { db, query: 'PRAGMA synchronous = ' + mode + ';', values: [] });
  const times = [];
  for (let i = 0; i < n; i++) {
    const id = 'bench-' + mode + '-' + i;
    const t = performance.now();
    await call('sql|execute', { db, query: 'INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ($1, $2, $3, $4, $5)\\nON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt', values: [table + '::' + id, table, id, sealed, Date.now()] });
    await call('sql|select', { db, query: 'SELECT COUNT(1) as c FROM records WHERE pk = ? AND tableKey = ? AND id = ?', values: [table + '::' + id, table, id] });
    times.push(performance.now() - t);
  }
  await call('sql|execute', { db, query: 'PRAGMA synchronous = FULL;', values: [] });
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];`;

const median = (xs: number[]) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x: number | null) => (x === null ? "n/a" : `${Math.round(x)} ms`);

test("a collection load in the real window", async () => {
  const lines: string[] = [];
  for (const size of SIZES) {
    const profile = createProfile();
    try {
      const launch = () => KestrovaApp.launchForProfile(profile);
      const first = await launch();
      const view = new DataStoreView(first);
      await view.waitUntilReady(60000);
      // Seed the store the program settled on, so its own boot loads the rows.
      let storeId = await view.storedStoreId();
      if (!storeId) {
        storeId = STORE;
        await view.setLocalItems({ [DATA_STORE.keys.storeId[0]]: STORE });
      }
      await first.quit();

      const { key, keyFile } = dataKey(profile.appData);
      const dbFile = join(
        profile.appData,
        DATA_STORE.dbFolder,
        storeDbFileName(storeId),
      );
      mkdirSync(join(profile.appData, DATA_STORE.dbFolder), {
        recursive: true,
      });
      const seeded = seed(dbFile, Buffer.from(key), size);
      const sqliteRead = median([
        nativeRead(dbFile),
        nativeRead(dbFile),
        nativeRead(dbFile),
      ]);

      const app = await launch();
      const readyAt = await app.waitFor(
        () =>
          app.run<number | null>(
            "return window.__kestrovaSqliteReady === true ? performance.now() : null;",
          ),
        { intervalMs: 20, timeoutMs: 120000, message: "the boot load" },
      );
      const rssBefore = webRss(app);
      const db = `sqlite::${dbFile}`;
      await app.invoke("sql|load", { db });
      const old: Array<{
        select: number;
        open: number;
        total: number;
        count: number;
      }> = [];
      let oldFailure: string | null = null;
      const bulk = [];
      for (let r = 0; r < RUNS; r++) {
        bulk.push(
          await app.runAsync<{
            call: number;
            total: number;
            parseFloor: number;
            count: number;
            failed: number;
          }>(BULK_PATH, db, TABLE, keyFile),
        );
        // At 10^5 on a busy machine the old path can outlast the driver's
        // request time-out; that is reported, not fatal.
        if (!OLD) continue;
        try {
          old.push(
            await app.runAsync<{
              select: number;
              open: number;
              total: number;
              count: number;
            }>(OLD_PATH, db, TABLE, keyFile),
          );
        } catch (err) {
          oldFailure = String(err).slice(0, 120);
        }
      }
      const rssAfter = webRss(app);
      const sealedValue = seal(
        Buffer.from(key),
        JSON.stringify(product(size + 1)),
      );
      const writeFull = await app.runAsync<number>(
        WRITES_PATH,
        db,
        TABLE,
        WRITES,
        "FULL",
        sealedValue,
      );
      const writeNormal = await app.runAsync<number>(
        WRITES_PATH,
        db,
        TABLE,
        WRITES,
        "NORMAL",
        sealedValue,
      );
      await app.kill();

      const oldTotal =
        old.length > 0 ? median(old.map((o) => o.total)) : Number.NaN;
      if (old.length === 0)
        old.push({
          select: Number.NaN,
          open: Number.NaN,
          total: Number.NaN,
          count: -1,
        });
      const bulkTotal = median(bulk.map((b) => b.total));
      const floor = sqliteRead + median(bulk.map((b) => b.parseFloor));
      lines.push(
        `${size} products: ${(seeded.plainBytes / 1e6).toFixed(1)} MB plain, ${(seeded.storedBytes / 1e6).toFixed(1)} MB stored; ` +
          `counts old ${old[0].count}, bulk ${bulk[0].count} (failed ${bulk[0].failed})`,
        ...(oldFailure ? [`  old path did not finish: ${oldFailure}`] : []),
        ...(OLD ? [] : ["  old path left out (KESTROVA_BENCH_OLD=0)"]),
        `  program: boot load ready after navigation      ${ms(readyAt)} (upper bound)`,
        `  old path: select ${ms(median(old.map((o) => o.select)))} + decrypt and parse ${ms(median(old.map((o) => o.open)))} = ${ms(oldTotal)}`,
        `  bulk read: host call ${ms(median(bulk.map((b) => b.call)))}, ready ${ms(bulkTotal)}`,
        `  floor: SQLite read ${ms(sqliteRead)} + page JSON.parse ${ms(median(bulk.map((b) => b.parseFloor)))} = ${ms(floor)}`,
        `  runs (ms): old ${old.map((o) => Math.round(o.total)).join(", ")}; bulk ${bulk.map((b) => Math.round(b.total)).join(", ")}`,
        `  ratio to the floor: old ${(oldTotal / floor).toFixed(2)}x, bulk ${(bulkTotal / floor).toFixed(2)}x; bulk is ${(oldTotal / bulkTotal).toFixed(1)}x faster`,
        `  verified write (upsert + read back), median of ${WRITES}: synchronous FULL ${writeFull.toFixed(2)} ms, NORMAL ${writeNormal.toFixed(2)} ms`,
        `  web process resident memory: ${ms(rssBefore).replace(" ms", " MB")} after boot, ${ms(rssAfter).replace(" ms", " MB")} holding the records`,
      );
    } finally {
      await profile.dispose();
    }
  }
  const text = `\nCollection load in the real window\n${lines.join("\n")}\n\n`;
  process.stdout.write(text);
  if (process.env.KESTROVA_BENCH_OUT)
    writeFileSync(process.env.KESTROVA_BENCH_OUT, text);
});

// ---------------------------------------------------------------------------
// A shop at scale in the real window. Per size n, a store of a shop's shape:
// n sales and n ledger postings, min(n, 10^5) products and min(n, 10^5)
// customers, sealed as the program seals them and written straight into the
// store file in batches (the seeding's own time is printed), as a store of the
// version before the record index left it (no index tables). Then, DOM-ready
// unless said otherwise:
// - the first start of that store: from the sign-in click to the end of the
//   record index's move (its progress events), when the bar was first shown,
//   and the CPU the program's processes spent meanwhile;
// - the next start, signed in by a real click: the dashboard usable (every
//   card has its figure, DOM-ready) and one frame later (painted); the
//   longest frozen stretch of the window from that click until the store is
//   ready (the longest gap between animation frames and the latest a 10 ms
//   timer ran; WebKit gives pages no long-task entries); "Vendas" clicked at
//   once → its first card; a sale rung at once → its toast;
// - each menu click → the page's first cards, first and second opening (the
//   time taken in the page, from the click to the mutation that adds them);
// - "Finalizar Venda" → the sale's row in the store file (polled from here
//   every 2 ms) and → the success toast, on a manual line, median of
//   SALES_RUNS;
// - a keystroke in the sale form's product and customer pickers → the
//   suggestions for the text typed so far (the first option is the record
//   whose name ends with exactly that word);
// - the resident memory (PSS and RSS, and the anonymous part of PSS) of the
//   host and WebKit's processes after every page of the menu was visited,
//   5 s and 25 s after the last;
// - the store ready after a reload of the signed-in page, beside the same
//   store empty (before the seeding) and the floor: SQLite reading the core
//   collections natively plus one JSON.parse of their plain text in the page.
// References in the same run: the smallest size's figures (run it first), the
// bare WebKitGTK page (bench/bare_webview.cpp) from its navigation to a
// usable field and one frame later, the SQLite floor; the load average is
// printed beside each size.
// Runs with the rest of the file, or alone:
//   KESTROVA_BENCH_SHOP_SIZES=1000,1000000 node web/node_modules/vitest/vitest.mjs run \
//     --config bench/data-store-window.config.mts -t 'a shop'
const SHOP_SIZES = (process.env.KESTROVA_BENCH_SHOP_SIZES ?? "1000,100000")
  .split(",")
  .map(Number);
const SALES_RUNS = Number(process.env.KESTROVA_BENCH_SALE_RUNS ?? 6);
const SHOP_PASSWORD = "bench-caixa-1";
const READY_RUNS = Number(process.env.KESTROVA_BENCH_READY_RUNS ?? 3);
const BARE_RUNS = Number(process.env.KESTROVA_BENCH_BARE_RUNS ?? 3);
const BARE =
  process.env.KESTROVA_BARE_WEBVIEW ??
  join(REPO_ROOT, "build", "bench", "bare_webview");
const PAGE_SETTLE_MS = 1000;
const MEMORY_SETTLE_MS = 5000;
const MEMORY_SETTLED_MS = 20000;
// of them keeps the page busy past the driver's time-out.
const SKIP_PAGES = (process.env.KESTROVA_BENCH_SKIP_PAGES ?? "")
  .split(",")
  .filter(Boolean);
const OPENINGS: ReadonlyArray<readonly [string, string]> = [
  ["/vendas", "article.venda-card"],
  ["/produtos", ".produto-card, .produto-linha"],
  ["/painel", ".painel-card"],
  ["/financeiro", ".stat-card"],
  ["/relatorios", ".stat-card"],
];
// In the page: a real click on the menu item, then the time until the
// selector finds a node (a mutation observer, no polling).
const OPEN_PAGE = `
  const [path, selector] = args;
  // A page without a menu item (the reports) is opened as a link inside the
  // program opens it: a history push the router follows.
  const link = document.querySelector('.sidebar-nav a.sidebar-item[href="' + path + '"]');
  const go = link ? () => link.click() : () => { history.pushState({}, '', path); dispatchEvent(new PopStateEvent('popstate')); };
  const t0 = performance.now();
  return await new Promise((resolve) => {
    let done = false;
    const finish = (v) => { if (!done) { done = true; obs.disconnect(); resolve(v); } };
    const obs = new MutationObserver(() => {
      if (location.pathname === path && document.querySelector('.main-content ' + selector)) finish(performance.now() - t0);
    });
    obs.observe(document.body, { childList: true, subtree: true, attributes: true });
    setTimeout(() => finish(-1), 25000);
    go();
  });`;

// In the page: clicks "Finalizar Venda" and answers the wall-clock time of
// the click and the time until the success toast is in the DOM.
const FINISH_SALE = `
  const [label, toastStart] = args;
  const b = Array.from(document.querySelectorAll('button')).find((x) => x.textContent.trim() === label && !x.disabled);
  if (!b) throw new Error('no button ' + label);
  return await new Promise((resolve) => {
    let t0 = 0;
    let done = false;
    // Only a toast added after the click: the last sale's may still be shown.
    const obs = new MutationObserver((changes) => {
      if (done) return;
      for (const c of changes) for (const n of c.addedNodes) {
        if (!(n instanceof Element)) continue;
        const found = n.matches('.toast-message') ? [n] : Array.from(n.querySelectorAll('.toast-message'));
        if (found.some((e) => e.textContent.replace(/\\u00a0/g, ' ').trim().startsWith(toastStart))) {
          done = true; obs.disconnect(); resolve({ clickedAt: Date.now() - (performance.now() - t0), toast: performance.now() - t0 }); return;
        }
      }
    });
    obs.observe(document.body, { childList: true, subtree: true });
    setTimeout(() => { if (!done) { done = true; obs.disconnect(); resolve({ clickedAt: 0, toast: -1 }); } }, 25000);
    t0 = performance.now();
    b.click();
  });`;

// In the page, before the sign-in: the record index's progress events and
// the bar, timed from the click on the sign-in button.
const MOVE_PROBE = `
  const m = (window.__benchMove = { t0: null, first: null, shown: null, done: null, failed: false, events: 0, indexed: 0, total: 0 });
  document.addEventListener('click', (e) => {
    if (m.t0 === null && e.target instanceof Element && e.target.closest('form.login-form button[type=submit]')) m.t0 = performance.now();
  }, true);
  window.addEventListener('kestrova:record-index-progress', (e) => {
    const d = e.detail || {};
    const t = performance.now();
    m.events += 1;
    if (m.first === null) m.first = t;
    if (d.failed) m.failed = true;
    if (d.overall) { m.indexed = d.overall.indexed; m.total = d.overall.total; if (d.overall.complete && m.done === null) m.done = t; }
  });
  new MutationObserver(() => {
    if (m.shown === null && document.querySelector('.store-index-progress progress')) m.shown = performance.now();
  }).observe(document.body, { childList: true, subtree: true });
  return true;`;

// In the page, before the sign-in: from the click on the sign-in button, the
// dashboard usable (every card shows its figure; DOM-ready, then one frame
// later: painted), and until told to stop, the longest gap between
// animation frames and the latest a 10 ms timer ran (what a frozen window
// shows: no paint, no input).
const SIGN_IN_PROBE = `
  const p = (window.__benchSignIn = { t0: null, dom: null, painted: null, frameGap: 0, frameGapAt: null, frames: 0, timerLate: 0, timerLateAt: null, stop: false });
  const check = () => {
    if (p.dom !== null || location.pathname !== '/painel') return;
    const values = document.querySelectorAll('.main-content .painel-card .stat-value');
    if (values.length === 0) return;
    for (const v of values) if (v.textContent.trim() === '…') return;
    p.dom = performance.now() - p.t0;
    requestAnimationFrame(() => { p.painted = performance.now() - p.t0; });
  };
  const start = () => {
    let last = performance.now();
    const frame = () => {
      const now = performance.now();
      if (now - last > p.frameGap) { p.frameGap = now - last; p.frameGapAt = last - p.t0; }
      last = now;
      p.frames += 1;
      check();
      if (!p.stop) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    let due = performance.now() + 10;
    const tick = () => {
      const now = performance.now();
      if (now - due > p.timerLate) { p.timerLate = now - due; p.timerLateAt = due - p.t0; }
      due = now + 10;
      if (!p.stop) setTimeout(tick, 10);
    };
    setTimeout(tick, 10);
    const obs = new MutationObserver(() => { check(); if (p.dom !== null) obs.disconnect(); });
    obs.observe(document.body, { childList: true, subtree: true, characterData: true });
  };
  document.addEventListener('click', (e) => {
    if (p.t0 === null && e.target instanceof Element && e.target.closest('form.login-form button[type=submit]')) { p.t0 = performance.now(); start(); }
  }, true);
  return true;`;

// In the page: types a word into a picker one letter at a time, each letter
// as typing delivers it (the value set, an input event), and answers per
// letter the time until the first suggestion is the record whose name ends
// with exactly the text typed so far (-1: not within 10 s).
const KEYSTROKES = `
  const [selector, optionSelector, word] = args;
  const input = document.querySelector(selector);
  if (!input) throw new Error('no field ' + selector);
  input.focus();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const times = [];
  for (let k = 1; k <= word.length; k++) {
    const typed = word.slice(0, k);
    const answered = () => {
      const first = document.querySelector(optionSelector);
      if (!first) return false;
      const words = first.textContent.trim().split(/\\s+/);
      return words[words.length - 1] === typed;
    };
    times.push(await new Promise((resolve) => {
      let t0 = 0;
      let done = false;
      const finish = (v) => { if (!done) { done = true; obs.disconnect(); clearTimeout(timer); resolve(v); } };
      const obs = new MutationObserver(() => { if (answered()) finish(performance.now() - t0); });
      obs.observe(document.body, { childList: true, subtree: true, characterData: true });
      const timer = setTimeout(() => finish(-1), 10000);
      t0 = performance.now();
      setter.call(input, typed);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      if (answered()) finish(performance.now() - t0);
    }));
    await new Promise((r) => setTimeout(r, 200));
  }
  return times;`;

// The host's share of a keystroke: the same window read sent from here
// through the page's door, each prefix, beside a bare statement's round
// trip (the driver's own cost).
async function hostWindowReads(
  app: KestrovaApp,
  dbFile: string,
  keyFile: string,
  tableKey: string,
  word: string,
  where: Record<string, unknown> | undefined,
): Promise<{ reads: number[]; bare: number }> {
  const db = `sqlite::${dbFile}`;
  const timed = async (cmd: string, args: Record<string, unknown>) => {
    const t = performance.now();
    const answer = await app.invoke(cmd, args);
    if (!answer.ok) throw new Error(`${cmd}: ${answer.failure}`);
    return performance.now() - t;
  };
  const bare: number[] = [];
  for (let r = 0; r < 5; r++)
    bare.push(await timed("sql|select", { db, query: "SELECT 1", values: [] }));
  const reads: number[] = [];
  for (let k = 1; k <= word.length; k++)
    reads.push(
      await timed("sql|window", {
        db,
        keyFile,
        tableKey,
        search: word.slice(0, k),
        ...(where ? { where } : {}),
        order: "at",
        limit: 8,
      }),
    );
  return { reads, bare: median(bare) };
}

// The bare page's field on top, polled: DOM-ready, then one frame later.
const BARE_PROBE = `
  if (window.__benchPainted !== undefined) return { usable: window.__benchUsable, painted: window.__benchPainted };
  if (window.__benchUsable !== undefined) return null;
  const field = document.querySelector('input[type="password"]');
  if (!field || field.disabled) return null;
  const r = field.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return null;
  if (document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) !== field) return null;
  window.__benchUsable = performance.now();
  requestAnimationFrame(() => { window.__benchPainted = performance.now(); });
  return null;`;

// Resident memory of the program's processes (the host and WebKit's
// children), PSS and RSS in MB, from the kernel's rollup of each.
interface Resident {
  pss: number;
  rss: number;
  byRole: Record<
    "host" | "web" | "network" | "other",
    { pss: number; rss: number; anon: number }
  >;
}

function residentMemory(rootPid: number): Resident {
  const total: Resident = {
    pss: 0,
    rss: 0,
    byRole: {
      host: { pss: 0, rss: 0, anon: 0 },
      web: { pss: 0, rss: 0, anon: 0 },
      network: { pss: 0, rss: 0, anon: 0 },
      other: { pss: 0, rss: 0, anon: 0 },
    },
  };
  for (const p of processTree(rootPid)) {
    let rollup = "";
    try {
      rollup = readFileSync(`/proc/${p.pid}/smaps_rollup`, "utf8");
    } catch {
      continue;
    }
    const mb = (name: string) =>
      Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0) /
      1024;
    const role =
      p.pid === rootPid
        ? "host"
        : /WebKitWebProces/.test(p.comm)
          ? "web"
          : /WebKitNetworkPr/.test(p.comm)
            ? "network"
            : "other";
    total.pss += mb("Pss");
    total.rss += mb("Rss");
    total.byRole[role].pss += mb("Pss");
    total.byRole[role].rss += mb("Rss");
    total.byRole[role].anon += mb("Pss_Anon");
  }
  return total;
}

function residentLine(m: Resident): string {
  const part = (role: keyof Resident["byRole"]) =>
    `${role} ${Math.round(m.byRole[role].pss)} / ${Math.round(m.byRole[role].rss)} (heap ${Math.round(m.byRole[role].anon)})`;
  return `${Math.round(m.pss)} MB PSS, ${Math.round(m.rss)} MB RSS (PSS / RSS, heap = anonymous PSS: ${part("web")}, ${part("host")}, ${part("network")}, ${part("other")})`;
}

// CPU time (user + system) of the program's processes, ms by role.
function cpuByRole(rootPid: number): Record<string, number> {
  const out: Record<string, number> = { host: 0, web: 0, other: 0 };
  for (const p of processTree(rootPid)) {
    try {
      const stat = readFileSync(`/proc/${p.pid}/stat`, "utf8");
      const rest = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const ms = ((Number(rest[11]) + Number(rest[12])) * 1000) / 100;
      const role =
        p.pid === rootPid
          ? "host"
          : /WebKitWebProces/.test(p.comm)
            ? "web"
            : "other";
      out[role] += ms;
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

// The signed-in page (the landing one) navigated to from the page itself,
// then the data store's ready flag polled from here every 20 ms: the page's
// clock at the first poll that sees it, from the navigation's start (an
// upper bound).
async function readyAfterNavigation(
  app: KestrovaApp,
  path: string,
  dbFile: string,
): Promise<number> {
  // The host answers one store's calls in turn: a statement sent now answers
  // once what the page asked for before is done, so no navigation starts
  // behind the last one's loads.
  await app.invoke("sql|select", {
    db: `sqlite::${dbFile}`,
    query: "SELECT 1",
    values: [],
  });
  await app.run(
    "window.__benchBeforeNavigation = true; const path = arguments[0]; setTimeout(() => location.assign(path), 0); return true;",
    path,
  );
  return app.waitFor(
    () =>
      app.run<number | null>(
        "return !window.__benchBeforeNavigation && window.__kestrovaSqliteReady === true ? performance.now() : null;",
      ),
    {
      intervalMs: 20,
      timeoutMs: 180000,
      message: "the store ready after a navigation",
    },
  );
}

// The floor of the start's load, in the page: the core collections read in
// bulk, then one JSON.parse of the plain records' text of each.
const CORE_TABLES = ["settings", "customers", "products"] as const;
const CORE_PARSE_FLOOR = `
  const [db, tables, keyFile] = args;
  // The host answers a signed-in page's calls that carry its session.
  const session = window[Symbol.for('kestrova.session')] || sessionStorage.getItem('kestrova:host-session');
  const call = (cmd, a) => window.__kestrovaIpc.postMessage(JSON.stringify(session ? { cmd, args: a, session } : { cmd, args: a }));
  let parse = 0;
  let count = 0;
  for (const table of tables) {
    const loaded = await call('sql|load_records', { db, tableKey: table, keyFile });
    const items = loaded.items.map((item) => (typeof item === 'string' ? JSON.parse(item) : item));
    const text = JSON.stringify(items);
    const t = performance.now();
    count += JSON.parse(text).length;
    parse += performance.now() - t;
  }
  return { parse, count };`;

function nativeReadTables(file: string, tables: readonly string[]): number {
  const db = new Database(file, { readonly: true });
  const select = db.prepare(
    "SELECT value FROM records WHERE tableKey = ? ORDER BY updatedAt ASC",
  );
  const t = performance.now();
  for (const table of tables) select.all(table);
  const ms = performance.now() - t;
  db.close();
  return ms;
}

// The bare WebKitGTK page: from its navigation to a usable field, and one
// frame later (the page's own clock).
async function barePage(): Promise<{ usable: number; painted: number }[]> {
  const out: { usable: number; painted: number }[] = [];
  for (let r = 0; r < BARE_RUNS; r++) {
    const profile = createProfile();
    try {
      const bare = await KestrovaApp.launchForProfile(profile, BARE);
      out.push(
        await bare.waitFor(
          () =>
            bare.run<{ usable: number; painted: number } | null>(BARE_PROBE),
          { intervalMs: 20, timeoutMs: 60000, message: "the bare page" },
        ),
      );
      await bare.kill();
    } finally {
      await profile.dispose();
    }
  }
  return out;
}

const loadLine = () =>
  loadavg()
    .map((x) => x.toFixed(1))
    .join(" ");

test("a shop at scale: a sale and the page openings", async () => {
  const { firstSignIn, LoginPage, LOGIN_PAGE } =
    await import("../e2e/pages/login-page");
  const { AppLayoutPage } = await import("../e2e/pages/app-layout");
  const { VendasPage, VENDAS_PAGE } = await import("../e2e/pages/vendas-page");
  const { CLICK_BUTTON } = await import("../e2e/pages/shared-scripts");
  const lines: string[] = [];
  const spread = (xs: number[]) =>
    xs.length === 0
      ? "n/a"
      : `${Math.round(median(xs))} ms (${Math.round(Math.min(...xs))}–${Math.round(Math.max(...xs))})`;
  const fig = (x: number | null | undefined) =>
    x === null || x === undefined || x < 0 ? "n/a" : `${Math.round(x)} ms`;

  const bare = await barePage();
  lines.push(
    `bare WebKitGTK page (load ${loadLine()}), navigation → usable field, median of ${bare.length}: DOM-ready ${spread(bare.map((b) => b.usable))}, painted ${spread(bare.map((b) => b.painted))}`,
  );

  for (const size of SHOP_SIZES) {
    // A step that fails at a large size (the driver's 30 s script time-out
    // on a busy machine) is reported, not allowed to lose the other figures.
    const failures: string[] = [];
    const attempt = async <T>(
      what: string,
      step: () => Promise<T>,
      fallback: T,
    ): Promise<T> => {
      try {
        return await step();
      } catch (err) {
        failures.push(`${what}: ${String(err).slice(0, 160)}`);
        process.stderr.write(`  ${size}: ${what} failed: ${String(err)}\n`);
        return fallback;
      }
    };
    const shape = shopShape(size);
    const profile = createProfile();
    const loads: string[] = [`start ${loadLine()}`];
    try {
      const launch = () => KestrovaApp.launchForProfile(profile);
      const first = await launch();
      await firstSignIn(first, SHOP_PASSWORD);
      const storeId = (await new DataStoreView(first).storedStoreId()) ?? STORE;
      const dbFile = join(
        profile.appData,
        DATA_STORE.dbFolder,
        storeDbFileName(storeId),
      );
      // The empty store's own ready after the same navigation, the reference.
      const emptyReady: number[] = [];
      for (let r = 0; r < READY_RUNS; r++)
        emptyReady.push(
          await readyAfterNavigation(first, LOGIN_PAGE.landing, dbFile),
        );
      await first.quit();

      const { keyFile } = dataKey(profile.appData);
      const plainBytes = new Map<string, number>();
      const seeded = await seedShop(dbFile, keyFile, shape, plainBytes);
      process.stderr.write(
        `  ${size}: seeded ${seeded.rows} rows in ${Math.round(seeded.ms)} ms\n`,
      );

      // The first start of the seeded store: the move into the record index.
      loads.push(`first start ${loadLine()}`);
      const mover = await launch();
      const moverLogin = new LoginPage(mover);
      await moverLogin.waitUntilShown(120000);
      await mover.run(MOVE_PROBE);
      const moveCpu0 = cpuByRole(mover.pid);
      await moverLogin.submit({ password: SHOP_PASSWORD });
      // A page that reloaded lost the probe; a store with nothing to move
      // sends no progress: either ends the wait instead of an hour's.
      const moveStart = performance.now();
      const move = await mover.waitFor(
        () =>
          mover.run<{
            t0: number | null;
            first: number | null;
            shown: number | null;
            done: number | null;
            failed: boolean;
            events: number;
            indexed: number;
            total: number;
            lost?: boolean;
          } | null>(
            `const m = window.__benchMove;
             if (!m) return { lost: true };
             return m.done !== null || m.failed || (m.events === 0 && arguments[0]) ? m : null;`,
            performance.now() - moveStart > 180_000,
          ),
        { intervalMs: 200, timeoutMs: 3_600_000, message: "the index move" },
      );
      if (move.lost)
        throw new Error(
          "the page reloaded during the sign-in: the move probe is lost",
        );
      const moveCpu1 = cpuByRole(mover.pid);
      await mover.kill();
      const since = (x: number | null) =>
        x === null || move.t0 === null ? null : x - move.t0;
      const moveCpu = (role: string) =>
        Math.round((moveCpu1[role] ?? 0) - (moveCpu0[role] ?? 0));

      // The next start: sign-in by a click, with the probes in the page.
      loads.push(`sign-in ${loadLine()}`);
      const app = await launch();
      const login = new LoginPage(app);
      const layout = new AppLayoutPage(app);
      await login.waitUntilShown(120000);
      await app.run(SIGN_IN_PROBE);
      await login.submit({ password: SHOP_PASSWORD });
      const signIn = await app.waitFor(
        () =>
          app.run<{ dom: number; painted: number; lost?: boolean } | null>(
            "const p = window.__benchSignIn; return !p ? { lost: true } : p.painted !== null ? p : null;",
          ),
        { intervalMs: 100, timeoutMs: 600000, message: "the dashboard usable" },
      );
      if (signIn.lost)
        throw new Error(
          "the page reloaded during the sign-in: the probe is lost",
        );
      // "Vendas" clicked at once, and a sale rung at once.
      const vendasAtOnce = await attempt(
        '"Vendas" at once',
        () =>
          app.runAsync<number>(
            OPEN_PAGE,
            VENDAS_PAGE.path,
            "article.venda-card",
          ),
        -1,
      );
      const vendas = new VendasPage(app);
      await vendas.waitUntilShown();
      await vendas.openNewSale();
      await vendas.addManualItem("Item de bancada", 1, 10);
      const saleAtOnce = await attempt(
        "the sale at once",
        () =>
          app.runAsync<{ clickedAt: number; toast: number }>(
            FINISH_SALE,
            VENDAS_PAGE.finalizar,
            VENDAS_PAGE.registrada,
          ),
        { clickedAt: 0, toast: -1 },
      );
      await app.waitFor(
        () =>
          app.run<boolean>(
            `return !document.querySelector('${VENDAS_PAGE.form}');`,
          ),
        { message: "the sale form to close" },
      );
      await app.waitFor(
        () => app.run<boolean>("return window.__kestrovaSqliteReady === true;"),
        { intervalMs: 50, timeoutMs: 600000, message: "the boot load" },
      );
      await delay(2000);
      const frozen = await app.run<{
        frameGap: number;
        frameGapAt: number;
        frames: number;
        timerLate: number;
        timerLateAt: number;
      }>("const p = window.__benchSignIn; p.stop = true; return p;");
      // The page's own marks and measures since the sign-in click: where the
      // time went (measures of 50 ms or more).
      const marks = await app.run<string[]>(
        `const t0 = window.__benchSignIn.t0;
         const marks = performance.getEntriesByType('mark').filter((m) => m.startTime >= t0).map((m) => m.name + ' ' + Math.round(m.startTime - t0));
         const measures = performance.getEntriesByType('measure').filter((m) => m.startTime >= t0 && m.duration >= 50).map((m) => m.name + ' ' + Math.round(m.startTime - t0) + '+' + Math.round(m.duration));
         return marks.concat(measures.map((m) => 'measure ' + m));`,
      );
      if (await layout.welcomeShown()) await layout.closeWelcome();

      const openings: string[] = [];
      for (const round of ["first", "second"]) {
        const figures: string[] = [];
        for (const [path, selector] of OPENINGS) {
          // Leave the page first, so that each click is an opening.
          if (path !== "/clientes")
            await app.runAsync<number>(OPEN_PAGE, "/clientes", "*");
          const t = await attempt(
            `opening ${path}`,
            () => app.runAsync<number>(OPEN_PAGE, path, selector),
            -1,
          );
          figures.push(
            `${path} ${t < 0 ? "timed out" : `${Math.round(t)} ms`}`,
          );
        }
        openings.push(
          `  menu click → first cards, ${round} opening: ${figures.join(", ")}`,
        );
      }

      // Every page of the menu visited, each given a moment to load what it
      // reads; then the resident memory of all the program's processes.
      const menu = await layout.menu();
      const visits: string[] = [];
      for (const [, path] of menu) {
        if (SKIP_PAGES.includes(path)) continue;
        const t0 = performance.now();
        await app.runAsync<number>(OPEN_PAGE, path, "*");
        await delay(PAGE_SETTLE_MS);
        // The next command waits for the page's main thread: what the page
        // still did after the pause shows here.
        await app.run("return true;");
        visits.push(
          `${path} ${Math.round(performance.now() - t0 - PAGE_SETTLE_MS)} ms`,
        );
        process.stderr.write(`  ${size}: ${visits[visits.length - 1]}\n`);
      }
      await delay(MEMORY_SETTLE_MS);
      const memory = residentMemory(app.pid);
      // WebKit collects the page's garbage on a timer: a few hundred MB of
      // it can still be held 5 s after the last page, not 25 s after.
      await delay(MEMORY_SETTLED_MS);
      const memorySettled = residentMemory(app.pid);

      loads.push(`sales ${loadLine()}`);
      const sqliteCore = median(
        [0, 1, 2].map(() => nativeReadTables(dbFile, CORE_TABLES)),
      );
      const parseCore = await attempt(
        "the page's parse floor",
        () =>
          app.runAsync<{ parse: number; count: number }>(
            CORE_PARSE_FLOOR,
            `sqlite::${dbFile}`,
            [...CORE_TABLES],
            keyFile,
          ),
        { parse: Number.NaN, count: -1 },
      );

      await app.runAsync<number>(
        OPEN_PAGE,
        VENDAS_PAGE.path,
        "article.venda-card",
      );
      await vendas.waitUntilShown();
      const reader = new Database(dbFile, {
        readonly: true,
        fileMustExist: true,
      });
      // A new row is found past the last rowid (a count of the sales scans
      // 10^6 index entries per poll and starves this process at that size).
      const lastRowid = reader.prepare("SELECT MAX(rowid) AS r FROM records");
      const newSale = reader.prepare(
        "SELECT 1 AS found FROM records WHERE rowid > ? AND tableKey = 'sales' LIMIT 1",
      );
      const toRow: number[] = [];
      const toToast: number[] = [];
      await attempt(
        "the sales",
        async () => {
          for (let r = 0; r < SALES_RUNS; r++) {
            await vendas.openNewSale();
            await vendas.addManualItem(`Item de bancada ${r}`, 1, 10);
            const before = (lastRowid.get() as { r: number }).r;
            let rowAt = 0;
            const poll = setInterval(() => {
              if (rowAt === 0 && newSale.get(before) !== undefined)
                rowAt = Date.now();
            }, 2);
            let sale: { clickedAt: number; toast: number };
            try {
              sale = await app.runAsync<{
                clickedAt: number;
                toast: number;
              }>(FINISH_SALE, VENDAS_PAGE.finalizar, VENDAS_PAGE.registrada);
              // A store whose queue is held by long reads stores a sale late:
              // waited for, so the figure says how late.
              await app.waitFor(async () => rowAt > 0 || null, {
                intervalMs: 5,
                timeoutMs: 120000,
                message: "the sale row in the store file",
              });
            } finally {
              clearInterval(poll);
            }
            toRow.push(rowAt - sale.clickedAt);
            if (sale.toast >= 0) toToast.push(sale.toast);
            await app.waitFor(
              () =>
                app.run<boolean>(
                  `return !document.querySelector('${VENDAS_PAGE.form}');`,
                ),
              { message: "the sale form to close" },
            );
          }
        },
        undefined,
      );
      reader.close();

      // A keystroke in the pickers: the word of a record near the end of
      // each list, typed into a new sale's product line and customer field.
      const wordOf = (count: number) =>
        codeWord(
          Number("76543".slice(0, String(Math.max(1, count - 1)).length)),
        );
      await vendas.openNewSale();
      const picker = `${VENDAS_PAGE.form} .venda-linha .product-autocomplete input`;
      await app.waitFor(
        async () => {
          if (
            await app.run<boolean>(
              "return !!document.querySelector(arguments[0]);",
              picker,
            )
          )
            return true;
          await app.run(CLICK_BUTTON, VENDAS_PAGE.addItem, VENDAS_PAGE.form);
          return null;
        },
        { intervalMs: 300, message: "a product line" },
      );
      const productKeys = await attempt(
        "the product picker",
        () =>
          app.runAsync<number[]>(
            KEYSTROKES,
            picker,
            `${VENDAS_PAGE.form} .product-autocomplete .product-option .option-name`,
            wordOf(shape.products),
          ),
        [],
      );
      const customerKeys = await attempt(
        "the customer picker",
        () =>
          app.runAsync<number[]>(
            KEYSTROKES,
            VENDAS_PAGE.clientInput,
            `${VENDAS_PAGE.form} .client-autocomplete .autocomplete-option .option-name`,
            wordOf(shape.customers),
          ),
        [],
      );

      const productHost = await attempt(
        "the product window reads",
        () =>
          hostWindowReads(
            app,
            dbFile,
            keyFile,
            "products",
            wordOf(shape.products),
            { status: "1" },
          ),
        null,
      );
      const customerHost = await attempt(
        "the customer window reads",
        () =>
          hostWindowReads(
            app,
            dbFile,
            keyFile,
            "customers",
            wordOf(shape.customers),
            undefined,
          ),
        null,
      );
      loads.push(`ready ${loadLine()}`);
      const ready: number[] = [];
      for (let r = 0; r < READY_RUNS; r++)
        ready.push(
          await attempt(
            "the store ready",
            () => readyAfterNavigation(app, LOGIN_PAGE.landing, dbFile),
            Number.NaN,
          ),
        );
      await app.kill();
      const keys = (xs: number[]) =>
        `${xs.map((x) => fig(x)).join(", ")}; median ${fig(median(xs.filter((x) => x >= 0)))}`;
      const hostKeys = (h: { reads: number[]; bare: number } | null) =>
        h === null
          ? "n/a"
          : `${h.reads.map((x) => fig(x)).join(", ")}; median ${fig(median(h.reads))} (a bare statement's round trip from here ${h.bare.toFixed(1)} ms)`;
      lines.push(
        `${size}: ${shape.sales} sales, ${shape.postings} postings, ${shape.products} products, ${shape.customers} customers = ${seeded.rows} sealed rows, ${seeded.fileMb.toFixed(0)} MB file (load average ${loads.join("; ")})`,
        `  seeding: ${Math.round(seeded.ms)} ms wall (${Math.round(seeded.rows / (seeded.ms / 1000))} rows/s); CPU: the JSON texts ${Math.round(seeded.cpuMs)} ms, sealing and writing ${Math.round(seeded.sealerCpuMs)} ms`,
        `  first start, the index move: sign-in click → first progress ${fig(since(move.first))}, bar shown ${fig(since(move.shown))}, move done ${fig(since(move.done))}${move.failed ? " (FAILED)" : ""}; ${move.indexed}/${move.total} records, ${move.events} progress events; CPU host ${moveCpu("host")} ms, web ${moveCpu("web")} ms`,
        `  next start: sign-in click → dashboard usable ${fig(signIn.dom)} DOM-ready, ${fig(signIn.painted)} painted`,
        `  longest frozen stretch from the sign-in click to the store ready + 2 s: ${fig(frozen.frameGap)} between frames (at ${fig(frozen.frameGapAt)}; ${frozen.frames} frames), a 10 ms timer ${fig(frozen.timerLate)} late (at ${fig(frozen.timerLateAt)})`,
        `  the page's marks after the sign-in click (ms from it; measures start+duration): ${marks.join(", ") || "none"}`,
        `  right after sign-in: "Vendas" → first card ${fig(vendasAtOnce)}; a sale rung at once → toast ${fig(saleAtOnce.toast)}`,
        ...openings,
        `  "Finalizar Venda" → row in the store file, median of ${SALES_RUNS}: ${spread(toRow)}`,
        `  "Finalizar Venda" → success toast, median of ${SALES_RUNS}: ${spread(toToast)}`,
        `  keystroke → suggestions, product picker ("${wordOf(shape.products)}"): ${keys(productKeys)}`,
        `  keystroke → suggestions, customer picker ("${wordOf(shape.customers)}"): ${keys(customerKeys)}`,
        `    the same prefixes' window read through the host, from here: products ${hostKeys(productHost)}; customers ${hostKeys(customerHost)}`,
        `  resident memory after visiting the ${visits.length} pages of the menu, 5 s after the last${SKIP_PAGES.length > 0 ? ` (left out: ${SKIP_PAGES.join(", ")})` : ""}: ${residentLine(memory)}`,
        `  the same ${Math.round((MEMORY_SETTLE_MS + MEMORY_SETTLED_MS) / 1000)} s after the last page: ${residentLine(memorySettled)}`,
        `  menu visits, time past a 1 s pause: ${visits.join(", ")}`,
        `  the records as plain JSON: ${[...plainBytes].map(([table, bytes]) => `${table} ${(bytes / 1e6).toFixed(1)} MB`).join(", ")}`,
        `  store ready after a navigation to ${LOGIN_PAGE.landing}, median of ${READY_RUNS}: ${spread(ready)}; the empty store's ${spread(emptyReady)}; ` +
          `less the empty store's: ${Math.round(median(ready) - median(emptyReady))} ms`,
        ...failures.map((f) => `  not measured: ${f}`),
        `  floor (${parseCore.count} core records: ${CORE_TABLES.join(", ")}): SQLite read ${Math.round(sqliteCore)} ms + page JSON.parse ${Math.round(parseCore.parse)} ms = ${Math.round(sqliteCore + parseCore.parse)} ms`,
      );
      process.stderr.write(`${lines.join("\n")}\n`);
    } finally {
      await profile.dispose();
    }
  }
  const text = `\nA shop at scale in the real window\n${lines.join("\n")}\n\n`;
  process.stdout.write(text);
  if (process.env.KESTROVA_BENCH_SHOP_OUT)
    writeFileSync(process.env.KESTROVA_BENCH_SHOP_OUT, text);
});

// See sales.config.mts. Rows are sealed in the stored format with a key file
// put in place first, so the loads include decryption. The phases of a sale
// are read off the repositories' verified writes (each timed from its call
// to its answer): "check+stock" runs from the call to the last product write
// answered, "number" from there to the sale's write (reservation release and
// numbering), "save" is the sale's write, "postings" the rest (ledger read,
// movement writes, events).
import * as nodeCrypto from "node:crypto";
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { createRequire } from "node:module";
import { test, vi } from "vitest";
import { freshData } from "../web/test-support/data-fresh";
import { isMovimentacaoAutomaticaAtiva } from "../web/test-support/finance-reference";

const Database = createRequire(
  nodePath.join(__dirname, "..", "web", "package.json"),
)("better-sqlite3") as typeof import("better-sqlite3");

const PRODUCTS = Number(process.env.KESTROVA_BENCH_PRODUCTS ?? 10_000);
const SALES = Number(process.env.KESTROVA_BENCH_SALES ?? 100_000);
const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 24);
const STORE = "0f8fad5b-d9cb-469f-a165-70867728950e";
const T0 = 1_740_000_000_000;

const pid = (i: number) => `prod-${String(i).padStart(6, "0")}`;
const vid = (i: number) => `venda-${String(i).padStart(7, "0")}`;

function produto(i: number): Record<string, unknown> {
  const at = new Date(T0 + i * 1000).toISOString();
  return {
    id: pid(i),
    nome: `Produto ${i}`,
    marca: "Acme",
    preco: 19.9 + (i % 50),
    custo: 8,
    estoque: 1_000_000,
    ativo: true,
    created_at: at,
    updated_at: at,
    storeId: STORE,
  };
}

function venda(i: number): Record<string, unknown> {
  const a = i % PRODUCTS;
  const b = (i * 7 + 3) % PRODUCTS;
  return {
    id: vid(i),
    data: new Date(T0 + i * 60_000).toISOString(),
    vendedor: "atendente",
    clienteNome: "Cliente de Teste da Silva",
    itens: [
      {
        produtoId: pid(a),
        produtoNome: `Produto ${a}`,
        quantidade: 2,
        precoUnitario: 19.9,
        subtotal: 39.8,
        custoUnitario: 8,
      },
      {
        produtoId: pid(b),
        produtoNome: `Produto ${b}`,
        quantidade: 1,
        precoUnitario: 49.9,
        subtotal: 49.9,
        custoUnitario: 8,
      },
    ],
    total: 89.7,
    total_bruto: 89.7,
    desconto: 0,
    desconto_tipo: "valor",
    total_final: 89.7,
    taxa_cartao_percentual: 0,
    taxa_cartao_valor: 0,
    total_liquido: 89.7,
    formaPagamento: "pix",
    parcelas: 1,
    numero_venda: String(i + 1).padStart(4, "0"),
    numero_venda_num: i + 1,
    number_status: "final",
    status_pagamento: "pago",
    data_pagamento: new Date(T0 + i * 60_000).toISOString(),
    storeId: STORE,
    sync_status: "draft",
    sync_attempts: 0,
  };
}

// One sale posting per sale; every 50th sale also mirrored, as a deleted
// and re-posted one would be.
function* movimentos(i: number): Generator<Record<string, unknown>> {
  const base = {
    responsavel: "atendente",
    data: new Date(T0 + i * 60_000).toISOString(),
    storeId: STORE,
  };
  const id = `mov-${String(i).padStart(7, "0")}`;
  yield {
    ...base,
    id,
    tipo: "venda",
    valor: 89.7,
    descricao: `Venda #${String(i + 1).padStart(4, "0")} - Cliente`,
    origem_tipo: "venda",
    origem_id: vid(i),
    categoria: "venda",
    forma_pagamento: "pix",
  };
  if (i % 50 === 0) {
    yield {
      ...base,
      id: `est-${id}`,
      tipo: "saida",
      valor: 89.7,
      descricao: `🔄 Estorno - Reversão de venda (x) (Ref:mov:${id})`,
      origem_tipo: "estorno",
      origem_id: vid(i),
      categoria: "ESTORNO_VENDA",
      forma_pagamento: "pix",
    };
  }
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

function seed(appData: string): { ledger: number; bytes: number } {
  const key = nodeCrypto.randomBytes(32);
  nodeFs.mkdirSync(nodePath.join(appData, "secure"), { recursive: true });
  nodeFs.writeFileSync(nodePath.join(appData, "secure", "crypto.key"), key);
  nodeFs.writeFileSync(nodePath.join(appData, "secure", "crypto.key.bak"), key);
  const file = nodePath.join(appData, "db", `kestrova-${STORE}.db`);
  nodeFs.mkdirSync(nodePath.dirname(file), { recursive: true });
  const db = new Database(file);
  db.pragma("journal_mode = WAL");
  db.exec(
    "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
  );
  const insert = db.prepare("INSERT INTO records VALUES (?, ?, ?, ?, ?)");
  let bytes = 0;
  let ledger = 0;
  let n = 0;
  const put = (tableKey: string, item: Record<string, unknown>) => {
    const value = seal(key, JSON.stringify(item));
    bytes += value.length;
    insert.run(`${tableKey}::${item.id}`, tableKey, item.id, value, T0 + n++);
  };
  db.transaction(() => {
    for (let i = 0; i < PRODUCTS; i++) put("products", produto(i));
    for (let i = 0; i < SALES; i++) {
      put("sales", venda(i));
      for (const mov of movimentos(i)) {
        put("finance", mov);
        ledger += 1;
      }
    }
  })();
  db.close();
  return { ledger, bytes };
}

interface Write {
  table: string;
  start: number;
  end: number;
}

const ms = (from: number) => performance.now() - from;
const median = (xs: number[]) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs: number[]) => Math.max(...xs);
const fmt = (x: number) => `${x.toFixed(1)} ms`;
const pair = (xs: number[]) =>
  `median ${fmt(median(xs))}, worst ${fmt(worst(xs))}`;

test("sale service figures", async () => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  globalThis.localStorage?.clear();
  const { data, dirs } = await freshData();
  data.persistStoreId(STORE, { force: true });
  let t = performance.now();
  const seeded = seed(dirs.appData);
  const seedMs = ms(t);

  // Time every verified write of the three collections a sale touches.
  const writes: Write[] = [];
  for (const repo of [
    data.produtosRepo,
    data.vendasRepo,
    data.financeiroRepo,
  ]) {
    const upsert = repo.upsert.bind(repo);
    repo.upsert = async (item) => {
      const w: Write = {
        table: repo.tableKey,
        start: performance.now(),
        end: 0,
      };
      try {
        return await upsert(item);
      } finally {
        w.end = performance.now();
        writes.push(w);
      }
    };
  }

  const sales = await import("../web/sales/index");
  const finance = await import("../web/finance/index");

  t = performance.now();
  await data.openStoreDatabase(STORE);
  const openMs = ms(t);
  const loads: Array<[string, number, number]> = [];
  for (const [name, load] of [
    ["products", () => sales.listarProdutosAsync()],
    ["sales", () => sales.listarVendasAsync()],
    ["finance", () => finance.listarMovimentacoesAsync()],
  ] as const) {
    t = performance.now();
    const list = await load();
    loads.push([name, ms(t), list.length]);
  }

  const listings: number[] = [];
  for (let i = 0; i < 7; i++) {
    t = performance.now();
    await finance.listarMovimentacoesAsync();
    listings.push(ms(t));
  }
  const ledger = await finance.listarMovimentacoesAsync();
  t = performance.now();
  const live = ledger.filter((m) =>
    isMovimentacaoAutomaticaAtiva(m, ledger),
  ).length;
  const liveScanMs = ms(t);

  const totals: number[] = [];
  const writeShare: number[] = [];
  const phases = {
    stock: [] as number[],
    number: [] as number[],
    save: [] as number[],
    postings: [] as number[],
  };
  for (let r = 0; r < RUNS; r++) {
    writes.length = 0;
    const a = (r * 37) % PRODUCTS;
    const b = (r * 101 + 7) % PRODUCTS;
    const start = performance.now();
    const v = await sales.criarVenda({
      vendedor: "atendente",
      clienteNome: "Cliente Bench",
      itens: [
        {
          produtoId: pid(a),
          produtoNome: `Produto ${a}`,
          quantidade: 2,
          precoUnitario: 19.9,
          subtotal: 39.8,
        },
        {
          produtoId: pid(b),
          produtoNome: `Produto ${b}`,
          quantidade: 1,
          precoUnitario: 49.9,
          subtotal: 49.9,
        },
      ],
      formaPagamento: "credito",
      taxa_cartao_valor: 2.69,
    });
    const end = performance.now();
    if (!v.ok) throw new Error(`sale ${r} failed: ${v.motivo}`);
    const of = (table: string) => writes.filter((w) => w.table === table);
    const stockEnd = Math.max(...of("products").map((w) => w.end));
    const [save] = of("sales");
    totals.push(end - start);
    writeShare.push(
      writes.reduce((sum, w) => sum + (w.end - w.start), 0) / (end - start),
    );
    totals.push(end - start);
    phases.stock.push(stockEnd - start);
    phases.number.push(save.start - stockEnd);
    phases.save.push(save.end - save.start);
    phases.postings.push(end - save.end);
  }
  const movs = (await finance.listarMovimentacoesAsync()).length;

  console.log(
    [
      "",
      "[bench:sales] Node double (better-sqlite3 in process, Web Crypto of Node, jsdom local storage)",
      `seeded ${PRODUCTS.toLocaleString("en-US")} products, ${SALES.toLocaleString("en-US")} sales, ${seeded.ledger.toLocaleString("en-US")} movements (${(seeded.bytes / 1e6).toFixed(1)} MB sealed) in ${fmt(seedMs)}`,
      `open ${fmt(openMs)}; loads (preload + decrypt + record check): ${loads.map(([n, x, c]) => `${n} ${fmt(x)} (${c.toLocaleString("en-US")})`).join(", ")}`,
      `listarMovimentacoesAsync at ${ledger.length.toLocaleString("en-US")} entries (loaded): ${pair(listings)}`,
      `live-posting test of every movement against the list: ${fmt(liveScanMs)} (${live.toLocaleString("en-US")} live)`,
      `criarVenda, ${RUNS} card sales of 2 catalogue lines, call to resolution: ${pair(totals)}`,
      `  check+stock ${pair(phases.stock)}`,
      `  number      ${pair(phases.number)}`,
      `  save        ${pair(phases.save)}`,
      `  postings    ${pair(phases.postings)}`,
      `  verified store writes (2 products, 1 sale, 2 movements) take ${(median(writeShare) * 100).toFixed(0)} % of a sale (median)`,
      `ledger after: ${movs.toLocaleString("en-US")} movements`,
      "",
    ].join("\n"),
  );
});

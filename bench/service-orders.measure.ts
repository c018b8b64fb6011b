// See service-orders.config.mts. Rows are sealed in the stored format with a
// key file put in place first, so the loads include decryption. The search
// figure is the page's own path per keystroke once the text has settled:
// filtrarOrdens over the texts lower-cased once per load, then the first 8
// of the sorted list (the render of 8 cards is not included).
import * as nodeCrypto from "node:crypto";
import * as nodeFs from "node:fs";
import * as nodePath from "node:path";
import { createRequire } from "node:module";
import { test, vi } from "vitest";
import { freshData } from "../web/test-support/data-fresh";

const Database = createRequire(
  nodePath.join(__dirname, "..", "web", "package.json"),
)("better-sqlite3") as typeof import("better-sqlite3");

const SIZES = String(process.env.KESTROVA_BENCH_ORDERS ?? "10000,100000")
  .split(",")
  .map((x) => Number(x.trim()))
  .filter((x) => x > 0);
const LEDGER = Number(process.env.KESTROVA_BENCH_LEDGER ?? 100_000);
const RUNS = Number(process.env.KESTROVA_BENCH_RUNS ?? 16);
const STORE = "0f8fad5b-d9cb-469f-a165-70867728950e";
const T0 = 1_740_000_000_000;
const MODELOS = [
  "Galaxy A23",
  "Galaxy S21",
  "iPhone 11",
  "Redmi Note 10",
  "Moto G52",
  "Poco X3",
];
const DEFEITOS = [
  "Tela quebrada",
  "Não carrega",
  "Bateria viciada • liga aquecido",
  "Molhou",
  "Sem sinal",
];

const oid = (i: number) => `os-${String(i).padStart(7, "0")}`;

function ordem(i: number): Record<string, unknown> {
  const at = new Date(T0 + i * 60_000).toISOString();
  const paga = i % 3 === 0;
  return {
    id: oid(i),
    numero: `OS-${String(i + 1).padStart(4, "0")}`,
    numero_os: String(i + 1).padStart(4, "0"),
    numero_os_num: i + 1,
    number_status: "final",
    number_assigned_at: at,
    clienteId: `cli-${i % 5000}`,
    clienteNome: `Cliente ${i % 5000} da Silva`,
    clienteTelefone: "11999990000",
    equipamento: "Celular",
    marca: "Samsung",
    modelo: MODELOS[i % MODELOS.length],
    cor: "Preto",
    defeito: DEFEITOS[i % DEFEITOS.length],
    acessorios: ["Carregador"],
    status: paga ? "concluida" : "em_andamento",
    valorServico: 150,
    valorPecas: 50,
    valorTotal: 200,
    total_bruto: 200,
    desconto: 0,
    formaPagamento: paga ? "pix" : undefined,
    taxa_cartao_valor: 0,
    total_liquido: 200,
    status_pagamento: paga ? "pago" : "pendente",
    dataAbertura: at,
    senhaCliente: "abc123",
    senhaPadrao: "0-4-8",
    warranty_terms_snapshot: "",
    warranty_terms_enabled: true,
    warranty_months: 3,
    storeId: STORE,
  };
}

function movimento(i: number): Record<string, unknown> {
  return {
    id: `mov-${String(i).padStart(7, "0")}`,
    tipo: "venda",
    valor: 89.7,
    descricao: `Venda #${i}`,
    origem_tipo: "venda",
    origem_id: `venda-${i}`,
    categoria: "venda",
    forma_pagamento: "pix",
    responsavel: "atendente",
    data: new Date(T0 + i * 60_000).toISOString(),
    storeId: STORE,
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

function seed(appData: string, orders: number): void {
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
  let n = 0;
  const put = (tableKey: string, item: Record<string, unknown>) =>
    insert.run(
      `${tableKey}::${item.id}`,
      tableKey,
      item.id,
      seal(key, JSON.stringify(item)),
      T0 + n++,
    );
  db.transaction(() => {
    for (let i = 0; i < orders; i++) put("orders", ordem(i));
    for (let i = 0; i < LEDGER; i++) put("finance", movimento(i));
  })();
  db.close();
}

const ms = (from: number) => performance.now() - from;
const median = (xs: number[]) =>
  [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs: number[]) => Math.max(...xs);
const fmt = (x: number) => `${x.toFixed(1)} ms`;
const pair = (xs: number[]) =>
  `median ${fmt(median(xs))}, worst ${fmt(worst(xs))}`;

interface Write {
  start: number;
  end: number;
}

async function measure(orders: number): Promise<string[]> {
  globalThis.localStorage?.clear();
  const { data, dirs } = await freshData();
  data.persistStoreId(STORE, { force: true });
  seed(dirs.appData, orders);

  const writes: Write[] = [];
  for (const repo of [data.ordensRepo, data.financeiroRepo]) {
    const upsert = repo.upsert.bind(repo);
    repo.upsert = async (item) => {
      const w: Write = { start: performance.now(), end: 0 };
      try {
        return await upsert(item);
      } finally {
        w.end = performance.now();
        writes.push(w);
      }
    };
  }

  const os = await import("../web/service-orders/index");
  const form = await import("../web/service-orders/formulario");
  const finance = await import("../web/finance/index");

  let t = performance.now();
  const lista = await os.listarOrdensAsync();
  const loadMs = ms(t);
  t = performance.now();
  await finance.listarMovimentacoesAsync();
  const ledgerMs = ms(t);

  const sorts: number[] = [];
  for (let i = 0; i < 7; i++) {
    t = performance.now();
    os.ordenarOrdens(lista);
    sorts.push(ms(t));
  }
  t = performance.now();
  const indice = form.indexarOrdens(os.ordenarOrdens(lista));
  const indexMs = ms(t);

  const keystrokes: number[] = [];
  const texts = [
    "a",
    "a2",
    "a23",
    "galaxy a23",
    "cliente 4",
    "os-00",
    "xyz",
    "molhou",
  ];
  for (let r = 0; r < 3; r++) {
    for (const text of texts) {
      t = performance.now();
      form
        .filtrarOrdens(indice, text, r === 1 ? "concluida" : "todas")
        .slice(0, 8);
      keystrokes.push(ms(t));
    }
  }

  const creates: number[] = [];
  const createShare: number[] = [];
  const corrections: number[] = [];
  const correctionShare: number[] = [];
  for (let r = 0; r < RUNS; r++) {
    writes.length = 0;
    t = performance.now();
    const criada = await os.criarOrdem({
      clienteId: "cli-bench",
      clienteNome: "Cliente Bench",
      equipamento: "Celular",
      modelo: "Galaxy A23",
      defeito: "Tela quebrada",
      status: "concluida",
      valorServico: 150,
      valorPecas: 50,
      formaPagamento: "credito",
      parcelas: 3,
      taxa_cartao_valor: 17.98,
      taxa_cartao_percentual: 8.99,
    });
    const c = ms(t);
    if (!criada.ok) throw new Error(`create ${r} failed: ${criada.motivo}`);
    const o = criada.ordem;
    creates.push(c);
    createShare.push(writes.reduce((s, w) => s + (w.end - w.start), 0) / c);

    writes.length = 0;
    t = performance.now();
    const u = await os.atualizarOrdem(o.id, {
      ...o,
      valorPecas: 60,
      taxa_cartao_valor: 18.88,
    });
    const u2 = ms(t);
    if (!u.ok || u.ordem.finance_rev !== 2)
      throw new Error(
        `correction ${r} failed: ${u.ok ? "finance_rev" : u.motivo}`,
      );
    corrections.push(u2);
    correctionShare.push(
      writes.reduce((s, w) => s + (w.end - w.start), 0) / u2,
    );
  }

  return [
    `-- ${orders.toLocaleString("en-US")} orders, ${LEDGER.toLocaleString("en-US")}-entry ledger`,
    `load (preload + decrypt + record check): orders ${fmt(loadMs)} (${lista.length.toLocaleString("en-US")}), ledger ${fmt(ledgerMs)}`,
    `ordenarOrdens: ${pair(sorts)}; lower-cased search texts once per load: ${fmt(indexMs)}`,
    `search keystroke to the first 8 cards (${keystrokes.length} keystrokes): ${pair(keystrokes)}`,
    `criarOrdem saved concluida on credit 3x (number, save, 2 postings): ${pair(creates)}; verified writes ${(median(createShare) * 100).toFixed(0)} % (median)`,
    `correcting atualizarOrdem (save, 2 mirrors, 2 postings): ${pair(corrections)}; verified writes ${(median(correctionShare) * 100).toFixed(0)} % (median)`,
  ];
}

test("service-order figures", async () => {
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "info").mockImplementation(() => undefined);
  const lines = [
    "",
    "[bench:service-orders] Node double (better-sqlite3 in process, Web Crypto of Node, jsdom local storage)",
  ];
  for (const size of SIZES) lines.push(...(await measure(size)));
  console.log([...lines, ""].join("\n"));
});

// A shop's store for the window benches, made fast at any size: n sales and
// n ledger postings, min(n, 10^5) products and min(n, 10^5) customers (a
// shop's tenth year: the catalogue and the customers stop growing with the
// history), sealed under the store's data key by the native sealer
// (bench/seal_rows.cpp) and written straight into the store file, as the
// version before the record index left a store (no index tables).
import { spawn } from "node:child_process";
import { statSync } from "node:fs";
import { join } from "node:path";
import Database from "better-sqlite3";
import { REPO_ROOT } from "../e2e/harness/paths";

export const SHOP_STORE = "0f8fad5b-d9cb-469f-a165-70867728950e";
const STORE = SHOP_STORE;

// The catalogue and the customer list stop growing with the history.
const CATALOGUE_CAP = 100_000;

// The tables the record index keeps beside the records: a store of the
// version before it has none of them.
const INDEX_TABLES = [
  "record_index",
  "record_index_bulk",
  "record_tokens",
  "record_tokens_fill",
  "record_index_state",
  "record_totals",
];

export interface ShopShape {
  sales: number;
  postings: number;
  products: number;
  customers: number;
}

export const shopShape = (n: number): ShopShape => ({
  sales: n,
  postings: n,
  products: Math.min(n, CATALOGUE_CAP),
  customers: Math.min(n, CATALOGUE_CAP),
});

// A record's number written with letters (0 → a … 9 → j): a word of its own
// in the record's name, so a picker's first suggestion for a typed prefix is
// the record whose word is exactly that prefix (the others with that prefix
// were made after it). No other word of the names starts with a to j.
export const codeWord = (i: number) =>
  [...String(i)].map((d) => "abcdefghij"[Number(d)]).join("");
const FIRST_NAMES = [
  "Maria",
  "Paulo",
  "Rosa",
  "Sandra",
  "Luiz",
  "Tiago",
  "Marcos",
  "Nadia",
  "Otavio",
  "Rafael",
];
const LAST_NAMES = [
  "Silva",
  "Souza",
  "Lima",
  "Oliveira",
  "Pereira",
  "Santos",
  "Rocha",
  "Nunes",
  "Teixeira",
  "Moura",
];
const customerName = (i: number) =>
  `${FIRST_NAMES[i % 10]} ${LAST_NAMES[Math.floor(i / 10) % 10]} ${codeWord(i)}`;
const productName = (i: number) => `Película ${codeWord(i)}`;
const productId = (i: number) => `prod-${String(i).padStart(7, "0")}`;
const customerId = (i: number) => `cli-${String(i).padStart(7, "0")}`;

// Every record of the shop, collection by collection, made as it is written
// (a 10^6 history is never held whole here).
export function* shopRecords(
  shape: ShopShape,
): Generator<[string, Record<string, unknown>]> {
  const now = Date.now();
  // A sale and its posting every 5 minutes, the newest a moment ago; the
  // catalogue and the customers made over the same years.
  const at = (i: number, of: number) =>
    new Date(now - (of - i) * 300_000).toISOString();
  const span = shape.sales;
  for (let i = 0; i < shape.products; i++) {
    const made = at(Math.floor((i * span) / shape.products), span);
    yield [
      "products",
      {
        id: productId(i),
        sku: `SKU-${i}`,
        preco_custo: 7.5,
        preco_venda: 19.9,
        estoque_minimo: 5,
        unidade: "UN",
        ativo: true,
        storeId: STORE,
        store_id: STORE,
        nome: productName(i),
        marca: "Kestrova",
        modelo: `X${i % 97}`,
        codigoBarras: String(7890000000000 + i),
        categoria: "Películas",
        descricao: "Proteção resistente para uso rotineiro",
        preco: 19.9,
        custo: 7.5,
        estoque: i % 40,
        created_at: made,
        updated_at: made,
      },
    ];
  }
  for (let i = 0; i < shape.customers; i++) {
    const made = at(Math.floor((i * span) / shape.customers), span);
    const digits = String(10_000_000_000 + i * 7919).slice(-11);
    yield [
      "customers",
      {
        id: customerId(i),
        nome: customerName(i),
        cpf: `${digits.slice(0, 3)}.${digits.slice(3, 6)}.${digits.slice(6, 9)}-${digits.slice(9)}`,
        telefone: `(11) 9${digits.slice(3, 7)}-${digits.slice(7)}`,
        created_at: made,
        storeId: STORE,
        store_id: STORE,
      },
    ];
  }
  for (let i = 0; i < shape.sales; i++) {
    const total = 19.9 * (1 + (i % 3));
    const p = i % shape.products;
    const c = i % shape.customers;
    yield [
      "sales",
      {
        id: `venda-${i}`,
        numero_venda: String(i + 1).padStart(4, "0"),
        numero_venda_num: i + 1,
        number_status: "final",
        itens: [
          {
            produtoId: productId(p),
            produtoNome: productName(p),
            quantidade: 1 + (i % 3),
            precoUnitario: 19.9,
            subtotal: total,
          },
        ],
        total,
        formaPagamento: ["dinheiro", "pix", "debito", "credito"][i % 4],
        status_pagamento: "pago",
        clienteId: customerId(c),
        clienteNome: customerName(c),
        vendedor: "Caixa",
        data: at(i, span),
        storeId: STORE,
        store_id: STORE,
        created_at: at(i, span),
      },
    ];
  }
  for (let i = 0; i < shape.postings; i++) {
    const total = 19.9 * (1 + (i % 3));
    yield [
      "finance",
      {
        id: `mov-${i}`,
        tipo: "venda",
        valor: total,
        responsavel: "Caixa",
        descricao: `Venda #${i + 1}`,
        data: at(i, shape.postings),
        origem_tipo: "venda",
        origem_id: `venda-${i}`,
        categoria: "venda",
        forma_pagamento: ["dinheiro", "pix", "debito", "credito"][i % 4],
        storeId: STORE,
        store_id: STORE,
        created_at: at(i, shape.postings),
      },
    ];
  }
}

export interface Seeded {
  rows: number;
  ms: number;
  /** This process making the JSON texts, and the native sealer. */
  cpuMs: number;
  sealerCpuMs: number;
  fileMb: number;
}

const SEAL_ROWS =
  process.env.KESTROVA_SEAL_ROWS ??
  join(REPO_ROOT, "build", "bench", "seal_rows");

// Writes the shop into the store file through the native sealer
// (bench/seal_rows.cpp: sealed and inserted in batches, each its own
// transaction), the JSON texts piped to it as they are made, and leaves the
// store as the version before the record index left it.
export async function seedShop(
  file: string,
  keyFile: string,
  shape: ShopShape,
  plainBytes: Map<string, number>,
): Promise<Seeded> {
  const t0 = performance.now();
  const cpu0 = process.cpuUsage();
  const db = new Database(file);
  for (const table of INDEX_TABLES) db.exec(`DROP TABLE IF EXISTS ${table}`);
  db.close();
  const sealer = spawn(SEAL_ROWS, [file, keyFile, "1740000000000"], {
    stdio: ["pipe", "pipe", "inherit"],
  });
  let answer = "";
  sealer.stdout.on("data", (d: Buffer) => (answer += d.toString()));
  const ended = new Promise<number | null>((resolve, reject) => {
    sealer.on("error", reject);
    sealer.on("close", resolve);
  });
  let chunk = "";
  let count = 0;
  const flush = async () => {
    if (!sealer.stdin.write(chunk))
      await new Promise<void>((resolve) => sealer.stdin.once("drain", resolve));
    chunk = "";
  };
  for (const [table, item] of shopRecords(shape)) {
    const text = JSON.stringify(item);
    plainBytes.set(table, (plainBytes.get(table) ?? 0) + text.length);
    chunk += `${table}\t${item.id as string}\t${text}\n`;
    count += 1;
    if (chunk.length > 1 << 20) await flush();
    if (count % 200_000 === 0)
      process.stderr.write(`  seeding: ${count} rows\n`);
  }
  await flush();
  sealer.stdin.end();
  const code = await ended;
  const rows = Number(/^(\d+) rows, (\d+) ms CPU/.exec(answer)?.[1] ?? -1);
  if (code !== 0 || rows !== count)
    throw new Error(`the sealer wrote ${rows} of ${count} rows: ${answer}`);
  const cpu = process.cpuUsage(cpu0);
  return {
    rows,
    ms: performance.now() - t0,
    cpuMs: (cpu.user + cpu.system) / 1000,
    sealerCpuMs: Number(/(\d+) ms CPU/.exec(answer)?.[1] ?? 0),
    fileMb: statSync(file).size / 1e6,
  };
}

// The record index on the host, at a shop's sizes: a native seeder writes N
// sales, N ledger postings and N/10 customers and products, sealed as the
// page seals them (seconds where the page's bridge took minutes), then
// times, beside SQLite floors from the same run and file:
//   - the move of the existing store (every row opened and indexed, in the
//     page's order: a first step of each collection, then each to its end),
//     beside the floors of reading and opening every row without indexing
//     it and of SQLite copying the same rows by one INSERT … SELECT;
//   - one sale written in its own transaction with the index triggers,
//     against the same write on a connection without them;
//   - the sales list's first page (50 by number, newest first) with its
//     total, against reading 50 rows by key and opening them;
//   - a month's paid sales summed, and the whole ledger summed by kind from
//     the running totals beside the same sum from the index rows;
//   - a search of sales by a customer's name.
// The move also prints its CPU time and the bytes it wrote (on a busy
// machine the wall time says more about the neighbours).
// KESTROVA_BENCH_BATCH=n tries other step sizes than the page's 2000;
// KESTROVA_BENCH_MOVE_ONLY=1 stops after the move, for a profile of it;
// KESTROVA_BENCH_PHASES=1 prints each collection's share of the move.
// Wall time, median and worst of the repeats. Host only: the window's own
// figures (bridge, page) come on top. Prints figures; fails nothing.
//   build/bench/window_bench [records …]   (default 1000 100000; 1000000 takes a few minutes)
#include <openssl/evp.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ext/record_index.h"
#include "ext/sql.h"

using namespace kestrova::ext;
using namespace kestrova::records;
using Clock = std::chrono::steady_clock;

namespace {

// CPU time of this process (user + system): on a busy machine the wall
// time of a step says more about the neighbours than about the step.
double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Bytes this process handed to write calls so far.
double written_mb() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return 0;
    char line[128];
    double mb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "wchar:", 6) == 0) mb = std::atof(line + 6) / 1e6;
    std::fclose(f);
    return mb;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

std::string b64(const unsigned char* p, std::size_t len) {
    std::string text(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), p, len, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string seal(EVP_CIPHER_CTX* ctx, const std::vector<unsigned char>& key, const std::string& plain) {
    unsigned char iv[12];
    randombytes_buf(iv, sizeof iv);
    std::vector<unsigned char> out(plain.size() + 16);
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv);
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    return "enc:v1:" + b64(iv, sizeof iv) + ":" + b64(out.data(), out.size());
}

void run(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, err ? err : "");
        std::exit(1);
    }
}

const char* kNames[] = {"João Silva",   "Maria Souza",     "Ana Lima",
                        "Pedro Araújo", "Conceição Alves", "Marcos Rocha"};

std::string sale_json(int k) {
    nlohmann::ordered_json v = {
        {"id", "venda-" + std::to_string(k)},
        {"data", "2026-" + std::string(k % 12 < 9 ? "0" : "") + std::to_string(k % 12 + 1) + "-" +
                     (k % 28 < 9 ? "0" : "") + std::to_string(k % 28 + 1) + "T12:00:00.000Z"},
        {"vendedor", "Caixa"},
        {"clienteNome", kNames[k % 6]},
        {"itens",
         {{{"produtoId", "p" + std::to_string(k % 500)},
           {"produtoNome", "Capa de celular"},
           {"quantidade", 1},
           {"precoUnitario", 49.9}}}},
        {"total", 49.9 + k % 100},
        {"formaPagamento", k % 2 ? "pix" : "dinheiro"},
        {"numero_venda", "V" + std::to_string(k + 1)},
        {"numero_venda_num", k + 1},
        {"status_pagamento", k % 10 ? "pago" : "pendente"},
    };
    return v.dump();
}

// Personal fields as a shop types them: accents, a CPF and a phone with
// their punctuation, so the customers' prefix tokens cost what they cost.
std::string customer_json(int k) {
    nlohmann::ordered_json v = {
        {"id", "cli-" + std::to_string(k)},
        {"nome", std::string(kNames[k % 6]) + " " + std::to_string(k)},
        {"cpf", std::to_string(100 + k % 900) + "." + std::to_string(100 + k / 900 % 900) + "." +
                    std::to_string(100 + k % 7 * 100) + "-" + std::to_string(10 + k % 90)},
        {"telefone", "(11) 9" + std::to_string(1000 + k % 9000) + "-" + std::to_string(1000 + k / 9 % 9000)},
        {"email", "cliente" + std::to_string(k) + "@exemplo.com.br"},
        {"created_at", "2025-06-01T12:00:00.000Z"},
    };
    return v.dump();
}

std::string product_json(int k) {
    nlohmann::ordered_json v = {
        {"id", "prod-" + std::to_string(k)},
        {"nome", "Capa Silicone Galaxy A" + std::to_string(k % 90) + " Preta " + std::to_string(k)},
        {"codigoBarras", "789" + std::to_string(1000000000 + k)},
        {"preco", 29.9 + k % 50},
        {"estoque", k % 40},
        {"categoria", k % 3 ? "Capas" : "Películas"},
        {"ativo", true},
    };
    return v.dump();
}

std::string posting_json(int k) {
    nlohmann::ordered_json v = {
        {"id", "mov-" + std::to_string(k)},
        {"tipo", k % 3 ? "entrada" : "saida"},
        {"valor", 10 + k % 90},
        {"responsavel", "Caixa"},
        {"descricao", "Venda V" + std::to_string(k + 1)},
        {"data", "2026-03-01T12:00:00.000Z"},
        {"origem_tipo", "venda"},
        {"origem_id", "venda-" + std::to_string(k)},
    };
    return v.dump();
}

struct Stats {
    double median, worst;
};

template <class F>
Stats repeat(int n, F f) {
    std::vector<double> t;
    for (int i = 0; i < n; ++i) {
        auto s = Clock::now();
        f();
        t.push_back(ms_since(s));
    }
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t.back()};
}

void one(int n) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kestrova-window-bench-" + std::to_string(n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "store.db").string();
    std::vector<unsigned char> key_bytes(32);
    randombytes_buf(key_bytes.data(), key_bytes.size());
    auto key = std::make_shared<DataKey>(key_bytes);

    sqlite3* db = open_connection(file).value();
    run(db, "PRAGMA journal_mode = WAL");
    run(db, "PRAGMA synchronous = FULL");
    run(db,
        "CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value TEXT NOT "
        "NULL, "
        "updatedAt INTEGER NOT NULL)");
    run(db, "CREATE INDEX idx_records_tableKey ON records(tableKey)");
    run(db, "CREATE INDEX idx_records_tableKey_id ON records(tableKey, id)");

    // seed: the store as an earlier version left it
    auto t = Clock::now();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?, ?, ?, 1)", -1, &ins, nullptr);
    run(db, "BEGIN");
    for (int k = 0; k < n; ++k)
        for (int table = 0; table < 4; ++table) {
            if (table >= 2 && k % 10) continue;  // a tenth as many customers and products
            static const char* kTables[] = {"sales", "finance", "customers", "products"};
            const std::string tk = kTables[table];
            const int m = k / 10;
            const std::string json = table == 0   ? sale_json(k)
                                     : table == 1 ? posting_json(k)
                                     : table == 2 ? customer_json(m)
                                                  : product_json(m);
            const std::string id = table == 0   ? "venda-" + std::to_string(k)
                                   : table == 1 ? "mov-" + std::to_string(k)
                                   : table == 2 ? "cli-" + std::to_string(m)
                                                : "prod-" + std::to_string(m);
            const std::string pk = tk + "::" + id;
            const std::string sealed = seal(ctx, key_bytes, json);
            sqlite3_bind_text(ins, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, tk.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 3, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 4, sealed.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
    run(db, "COMMIT");
    sqlite3_finalize(ins);
    const double rows = 2.0 * n + 2.0 * ((n + 9) / 10);
    std::printf(
        "\n%d sales + %d postings + %d customers + %d products: seeded natively in %.0f ms, file %.1f MB\n",
        n, n, (n + 9) / 10, (n + 9) / 10, ms_since(t), fs::file_size(file) / 1e6);

    // the floor of the move: every row read and opened, nothing written
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    t = Clock::now();
    double cpu = cpu_ms();
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM records ORDER BY pk", -1, &st, nullptr);
        std::size_t opened = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            opened += open_sealed(*key, reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) ? 1 : 0;
        sqlite3_finalize(st);
        if (opened != static_cast<std::size_t>(rows)) std::exit(1);
    }
    const double floor_move = ms_since(t);
    const double floor_move_cpu = cpu_ms() - cpu;

    // the floor of writing: the same rows copied by SQLite alone into a table
    // with the records' own key, in one statement, then dropped again
    run(db,
        "CREATE TABLE floor_copy (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id TEXT NOT NULL, value "
        "TEXT NOT NULL, updatedAt INTEGER NOT NULL)");
    t = Clock::now();
    run(db, "INSERT INTO floor_copy SELECT * FROM records ORDER BY pk");
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    const double floor_copy = ms_since(t);
    run(db, "DROP TABLE floor_copy");
    run(db, "VACUUM");

    // the move, in the page's steps (KESTROVA_BENCH_BATCH to try others)
    const int batch =
        std::getenv("KESTROVA_BENCH_BATCH") ? std::atoi(std::getenv("KESTROVA_BENCH_BATCH")) : 2000;
    attach_record_index(db, [key] { return std::shared_ptr<const DataKey>(key); });
    t = Clock::now();
    cpu = cpu_ms();
    const double written = written_mb();
    // as the page drives it: one first step per collection, then each to its end
    static const char* kMoved[] = {"sales", "finance", "customers", "products"};
    auto step = [&](const char* tk) {
        auto p = index_step(db, tk, batch);
        if (!p) {
            std::fprintf(stderr, "move: %s\n", p.error().c_str());
            std::exit(1);
        }
        return p.value().complete;
    };
    bool done[4] = {};
    for (int c = 0; c < 4; ++c) done[c] = step(kMoved[c]);
    for (int c = 0; c < 4; ++c) {
        const auto began = Clock::now();
        while (!done[c]) done[c] = step(kMoved[c]);
        if (std::getenv("KESTROVA_BENCH_PHASES"))
            std::printf("    %-10s %9.0f ms\n", kMoved[c], ms_since(began));
    }
    const double move = ms_since(t);
    const double move_cpu = cpu_ms() - cpu;
    const double move_written = written_mb() - written;
    std::printf(
        "  move (open and index every row)          %9.0f ms   (%.1f µs a row);  floor read+open every row "
        "%.0f ms "
        "(%.1f µs a row)\n",
        move, move * 1000 / rows, floor_move, floor_move * 1000 / rows);
    std::printf("  floor: INSERT … SELECT copy of every row %9.0f ms   (%.1f µs a row)\n", floor_copy,
                floor_copy * 1000 / rows);
    run(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    std::printf(
        "  the same, CPU time                       %9.0f ms   (%.1f µs a row);  floor %.0f ms (%.1f µs a "
        "row)\n",
        move_cpu, move_cpu * 1000 / rows, floor_move_cpu, floor_move_cpu * 1000 / rows);
    std::printf("  the same, bytes written                  %9.0f MB   (%.1f kB a row)\n", move_written,
                move_written * 1000 / rows);
    if (std::getenv("KESTROVA_BENCH_MOVE_ONLY")) {  // for a profile of the move alone
        sqlite3_close_v2(db);
        fs::remove_all(dir);
        return;
    }
    std::printf("  file with the index                      %9.1f MB\n", fs::file_size(file) / 1e6);

    // a sale written, with and without the triggers
    sqlite3* plain = open_connection(file).value();
    auto write = [&](sqlite3* c, int k) {
        const std::string json = sale_json(n + k);
        const std::string sealed = seal(ctx, key_bytes, json);
        const std::string id = "venda-" + std::to_string(n + k);
        run(c, "BEGIN IMMEDIATE");
        auto r = run_statement(
            c,
            "INSERT INTO records (pk, tableKey, id, value, updatedAt) VALUES ($1, $2, $3, $4, $5) "
            "ON CONFLICT(pk) DO UPDATE SET value = excluded.value, updatedAt = excluded.updatedAt",
            nlohmann::ordered_json::array({"sales::" + id, "sales", id, sealed, 2}), false);
        if (!r) std::exit(1);
        run(c, "COMMIT");
    };
    int k = 0;
    auto floor_write = repeat(200, [&] { write(plain, k++); });
    auto indexed_write = repeat(200, [&] { write(db, k++); });
    std::printf(
        "  a sale written (own transaction, FULL)   %9.3f ms median %7.3f worst;  floor without index %.3f / "
        "%.3f\n",
        indexed_write.median, indexed_write.worst, floor_write.median, floor_write.worst);
    // the floor's rows are not indexed: index them so the windows count every sale
    for (;;) {
        run(db, "UPDATE record_index_state SET complete = 0");
        auto p = index_step(db, "sales", 20000);
        if (p && p.value().complete) break;
    }

    // reads
    auto first_page = repeat(30, [&] {
        auto r = read_window(db, key.get(),
                             {{"tableKey", "sales"}, {"order", "num"}, {"desc", true}, {"limit", 50}});
        if (!r) std::exit(1);
    });
    auto floor_page = repeat(30, [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT value FROM records WHERE tableKey = 'sales' LIMIT 50", -1, &st,
                           nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            (void)open_sealed(*key, reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    });
    std::printf(
        "  sales list, first 50 by number + total   %9.3f ms median %7.3f worst;  floor 50 rows read+opened "
        "%.3f / %.3f\n",
        first_page.median, first_page.worst, floor_page.median, floor_page.worst);
    auto month = repeat(30, [&] {
        auto r = read_sums(db, key.get(),
                           {{"tableKey", "sales"},
                            {"where", {{"status", "pago"}}},
                            {"range", {{"field", "at"}, {"from", 1772323200000}, {"to", 1775001600000}}}});
        if (!r) std::exit(1);
    });
    auto ledger = repeat(10, [&] {
        auto r = read_sums(db, key.get(), {{"tableKey", "finance"}, {"groupBy", "kind"}});
        if (!r) std::exit(1);
    });
    // `num` is null on every posting: a filter the totals do not keep, so
    // the same sum is made from the index rows
    auto ledger_rows = repeat(10, [&] {
        auto r = read_sums(db, key.get(),
                           {{"tableKey", "finance"}, {"groupBy", "kind"}, {"where", {{"num", nullptr}}}});
        if (!r) std::exit(1);
    });
    auto floor_count =
        repeat(10, [&] { run(db, "SELECT COUNT(1) FROM records WHERE tableKey = 'finance'"); });
    std::printf("  a month's paid sales summed              %9.3f ms median %7.3f worst\n", month.median,
                month.worst);
    std::printf(
        "  whole ledger summed by kind              %9.3f ms median %7.3f worst;  floor COUNT of the ledger "
        "%.3f / %.3f\n",
        ledger.median, ledger.worst, floor_count.median, floor_count.worst);
    std::printf("  the same sum from the index rows         %9.3f ms median %7.3f worst\n",
                ledger_rows.median, ledger_rows.worst);
    auto search = repeat(30, [&] {
        auto r = read_window(db, key.get(), {{"tableKey", "sales"}, {"search", "conceicao"}, {"limit", 50}});
        if (!r) std::exit(1);
    });
    std::printf("  sales search by customer name, 50 + total %8.3f ms median %7.3f worst\n", search.median,
                search.worst);

    EVP_CIPHER_CTX_free(ctx);
    sqlite3_close_v2(plain);
    sqlite3_close_v2(db);
    fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 100000};
    for (int n : sizes) one(n);
    return 0;
}

// Where the host's bulk read of a collection spends its time, stage by stage,
// over the window benchmark's products (≈450 bytes, sealed as the page seals
// them): the SQLite read alone, opening every value, the record check of
// every plain text, and the whole `load_records` as the bridge runs it.
// Stages are timed on one thread (CPU work, not wall time on a busy
// machine); the whole call uses the machine's cores. Prints figures; fails
// nothing.
//   bench/records_bench [records …]   (default 10000 100000)
// With KESTROVA_BENCH_EXPORT=1 it measures the backup export instead: the
// ZIP and the .json.gz written from the same store, each in a child process
// (wall time and the child's peak resident size), beside the floor of the
// same run: SQLite's online backup of the store file plus gzip of the copy.
#include <openssl/evp.h>
#include <sodium.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backup/archive.h"
#include "backup/document.h"
#include "records/sql_records.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// CPU time of the whole process, added up over its threads, so only the difference of two readings
// means anything. It can exceed wall time: four threads busy for 10 ms count as 40 ms.
double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The buffer includes room for the null that sodium writes, and the resize removes it: 12 bytes
// give a buffer of 17 and a text of 16 characters.
std::string b64(const unsigned char* p, std::size_t len) {
    std::string text(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), p, len, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Encrypts under a fresh random vector and joins prefix, vector and ciphertext with its tag, the
// last two through b64(). The key must hold 32 bytes, since AES-256 reads that many from the
// pointer whatever the vector's size.
std::string seal(const std::vector<unsigned char>& key, const std::string& plain) {
    unsigned char iv[12];
    randombytes_buf(iv, sizeof iv);
    // The ciphertext has the plain text's length and the tag takes the last 16 bytes.
    std::vector<unsigned char> out(plain.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), iv);
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    // Has to come before the tag is fetched; it adds no bytes of its own in GCM.
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return "enc:v1:" + b64(iv, sizeof iv) + ":" + b64(out.data(), out.size());
}

// The window benchmark's product, field for field.
std::string product(int i) {
    // "prod-" and seven digits make 12 characters plus the null, so 42 becomes prod-0000042. run()
    // cuts the id out of the JSON by this length, so a change of format must be made there too.
    char id[16];
    std::snprintf(id, sizeof id, "prod-%07d", i);
    // Products lie one minute apart, so number 60 is an hour after number 0. gmtime gives UTC, as
    // the literal Z in the format claims.
    std::time_t at = 1'740'000'000 + static_cast<std::time_t>(i) * 60;
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S.000Z", std::gmtime(&at));
    const std::string store = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The id has to stay the first field: run() finds it by position, not by parsing. The numbers
    // derive from i alone, so the same count gives the same plain texts in each run.
    return std::string(R"({"id":")") + id + R"(","nome":"Película de vidro 3D para celular modelo )" +
           std::to_string(i % 977) + R"(","sku":"SKU-)" + std::to_string(i) + R"(","codigo_barras":")" +
           std::to_string(7890000000000LL + i) +
           R"(","categoria":"Acessórios","marca":"Kestrova","preco_custo":7.5,"preco_venda":19.9,"estoque_atual":)" +
           std::to_string(i % 40) +
           R"(,"estoque_minimo":5,"unidade":"UN","ativo":true,"descricao":"Película de proteção com borda curva, resistente a impactos e riscos do dia a dia.","storeId":")" +
           store + R"(","store_id":")" + store + R"(","created_at":")" + when + R"(","updated_at":")" + when +
           R"("})";
}

// A file written as the export writes it (no buffering of its own: the
// writers hand over large pieces).
class FdOutput final : public backup::archive::Output {
public:
    // The descriptor is borrowed: the caller opens it, keeps it open while the writer works, and
    // closes it.
    explicit FdOutput(int fd) : fd_(fd) {}

    // The heap in use, sampled at each write: resident size also counts the
    // store file's pages SQLite maps, which are not the export's memory.
    static inline std::size_t heap_peak = 0;

    // Adds ordinary heap blocks and those malloc maps separately, since large buffers are counted
    // only in the second number. The peak is the highest value seen at a sample, so a rise and
    // fall between two samples is missed. Only child processes call this, so each starts from 0.
    static void sample() {
        const auto m = mallinfo2();
        heap_peak = std::max(heap_peak, m.uordblks + m.hblkhd);
    }

protected:
    // nullopt means success. A write that takes fewer bytes than asked is reported as a failure
    // and is not continued.
    std::optional<std::string> append(std::string_view b) override {
        sample();
        return ::write(fd_, b.data(), b.size()) == static_cast<ssize_t>(b.size())
                   ? std::nullopt
                   : std::optional<std::string>("write failed");
    }
    // pwrite leaves the descriptor's position alone, so the next append still goes to the end of
    // what was written.
    std::optional<std::string> overwrite(std::uint64_t at, std::string_view b) override {
        return ::pwrite(fd_, b.data(), b.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(b.size())
                   ? std::nullopt
                   : std::optional<std::string>("write failed");
    }

private:
    int fd_;
};

// Linux reports this in kilobytes, and it is a high-water mark that does not fall again, which is
// why each measured piece of work gets its own process.
long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Runs `work` in a child and prints its wall time, its peak resident size
// and the size of what it wrote.
template <typename Work>
void measured(const char* name, const std::string& out, Work work, bool keep = false) {
    // Text still in the buffer would be copied into the child by fork and printed twice.
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // The child can start with a sizeable resident set, so the peak before the work is kept to
        // show the growth: 60 MB at the start and 95 MB at the end print as +35.0.
        const long at_start = peak_kb();
        auto t = Clock::now();
        const bool ok = work();
        const double ms = ms_since(t);
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(out, ec);
        std::printf("  %-24s %8.1f ms, peak resident %7.1f MB (+%.1f MB), heap %6.1f MB, file %.1f MB%s\n",
                    name, ms, peak_kb() / 1024.0, (peak_kb() - at_start) / 1024.0, FdOutput::heap_peak / 1e6,
                    ec ? 0.0 : bytes / 1e6, ok ? "" : " FAILED");
        std::fflush(stdout);
        // Leaves without running destructors or exit handlers for state copied from the parent,
        // and keeps the child from returning into the parent's code.
        _exit(0);
    }
    int status = 0;
    // Waiting keeps the measurements from overlapping, and makes sure the output is complete
    // before a later step reads it.
    waitpid(pid, &status, 0);
    if (!keep) std::filesystem::remove(out);
}

void export_figures(sqlite3* db, const std::string& file, const records::DataKey& key,
                    const std::filesystem::path& root) {
    // The same word is the file's extension and the kind asked of the export.
    for (const char* kind : {"zip", "json.gz"}) {
        const std::string out = (root / (std::string("export.") + kind)).string();
        // The ZIP outlives its measurement because the restore below reads it.
        const bool keep = std::string_view(kind) == "zip";
        measured((std::string("export ") + kind).c_str(), out,
                 [&] {
                     backup::ExportRequest request;
                     request.kind = kind;
                     request.document = R"({"version":"1.2.0","data":{"produtos":[]}})";
                     // Pairs the empty list "produtos" in the document with "products", the table
                     // key under which run() stored the rows.
                     request.collections = {{"produtos", "products"}};
                     request.attachment_rows = "usadosArquivos";
                     request.meta = R"({"format":"zip"})";
                     int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                     FdOutput sink(fd);
                     auto written = backup::write_export(
                         db, &key, request, [](const std::string&) { return std::nullopt; }, sink);
                     ::close(fd);
                     return static_cast<bool>(written);
                 },
                 keep);
    }
    // The ZIP just written, opened and restored into an empty store as the
    // restore does it (the page's checks between the two left out).
    const std::string zip_file = (root / "export.zip").string();
    const std::string restored = (root / "restored.db").string();
    measured("open + restore zip", restored, [&] {
        // Reading the file is part of the timed work. The bytes are then moved into open_document,
        // so no second copy is made at that call.
        std::ifstream in(zip_file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        backup::OpenRequest open{
            "zip", std::size_t{1} << 32, std::size_t{1} << 26, {"produtos"}, "usadosArquivos"};
        auto opened = backup::open_document(std::move(bytes), open);
        // A refused document ends the work as failed, which adds FAILED to the printed line.
        if (opened.refused) return false;
        sqlite3* target = nullptr;
        sqlite3_open(restored.c_str(), &target);
        // Unlike the store built in run(), this one is created without indexes on tableKey.
        sqlite3_exec(
            target,
            "PRAGMA journal_mode = WAL; CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, "
            "id TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)",
            nullptr, nullptr, nullptr);
        backup::StampRequest stamp;
        stamp.collections = {{"produtos", "products"}};
        stamp.store_id = "loja";
        stamp.settings_key = "settings";
        // The restore writes through SQLite and not through FdOutput, so nothing else would sample
        // the heap here. Sampling at each multiple of 1024 keeps its cost out of the figure.
        auto done = backup::restore_held(target, key, opened.held, stamp, 1, [](std::size_t written) {
            if (written % 1024 == 0) FdOutput::sample();
        });
        sqlite3_close(target);
        return static_cast<bool>(done);
    });
    std::filesystem::remove(zip_file);
    const std::string copy = (root / "floor.db").string();
    const std::string gz = copy + ".gz";
    measured("floor: .backup + gzip", gz, [&] {
        sqlite3* dest = nullptr;
        sqlite3_open(copy.c_str(), &dest);
        // The backup copies the open store page by page; a step of -1 takes all the pages at once.
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", db, "main");
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
        sqlite3_close(dest);
        int in = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
        int fd = ::open(gz.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        FdOutput sink(fd);
        backup::archive::GzipWriter writer(sink);
        // The copy is fed to the compressor in pieces of at most 1 MiB, so memory does not grow
        // with the store; read returns 0 at the end and stops the loop.
        std::string buffer(std::size_t{1} << 20, '\0');
        for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
            writer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        // Completes the gzip stream through the sink, so it must run before the descriptor is
        // closed.
        writer.finish();
        ::close(in);
        ::close(fd);
        // Removed inside the work, as measured() deletes only the .gz it was told about.
        std::filesystem::remove(copy);
        return true;
    });
    (void)file;
}

// Builds a store of count sealed products, reopens it and then takes one of three paths: the
// export figures, repeated whole loads, or the stage-by-stage rounds. The environment chooses, and
// each path closes the connection itself. The count in the file name keeps the stores of one run
// of the program apart.
void run(const std::filesystem::path& root, int count) {
    const std::string file = (root / ("records-" + std::to_string(count) + ".db")).string();
    std::vector<unsigned char> key_bytes(32);
    randombytes_buf(key_bytes.data(), key_bytes.size());
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The closing BEGIN puts all the inserts into one transaction; without it each row would be
    // committed on its own.
    sqlite3_exec(
        db,
        "PRAGMA journal_mode = WAL; CREATE TABLE records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id "
        "TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL); "
        "CREATE INDEX idx_records_tableKey ON records(tableKey); "
        "CREATE INDEX idx_records_tableKey_id ON records(tableKey, id); BEGIN",
        nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    std::size_t plain_bytes = 0;
    for (int i = 0; i < count; ++i) {
        std::string plain = product(i);
        plain_bytes += plain.size();
        // Skips the 7 characters {"id":" and takes the 12 of the id, which works because product()
        // writes the id first and at a fixed width.
        std::string id = plain.substr(7, 12);
        std::string pk = "products::" + id;
        std::string value = seal(key_bytes, plain);
        // TRANSIENT makes SQLite copy the text, as these strings end with the loop's turn; the
        // literal "products" lives on and can be bound without a copy.
        sqlite3_bind_text(insert, 1, pk.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "products", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, value.c_str(), -1, SQLITE_TRANSIENT);
        // The base is product()'s starting second in milliseconds, and each row adds one, so the
        // stamps are distinct and ascending.
        sqlite3_bind_int64(insert, 5, 1'740'000'000'000LL + i);
        sqlite3_step(insert);
        // A statement that has been stepped must be reset before new values can be bound.
        sqlite3_reset(insert);
    }
    // sqlite3_close refuses to close a connection that still has an open statement.
    sqlite3_finalize(insert);
    // The checkpoint moves the log's contents into the database file and empties the log, so the
    // timed reads do not go through a large log.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Opened again as the store opens it, with its PRAGMAs.
    sqlite3_open(file.c_str(), &db);
    // Most of these settings belong to the connection and were lost with the close. A negative
    // cache_size is in KiB, so -8000 is about 8 MB, and the mmap size is 128 MiB.
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; PRAGMA "
                 "busy_timeout = 5000; PRAGMA temp_store = MEMORY; PRAGMA cache_size = -8000; PRAGMA "
                 "wal_autocheckpoint = 1000; PRAGMA mmap_size = 134217728; PRAGMA optimize;",
                 nullptr, nullptr, nullptr);
    // Run after the standard settings, so a setting given here replaces the one above.
    if (const char* extra = std::getenv("KESTROVA_BENCH_PRAGMAS"))
        sqlite3_exec(db, extra, nullptr, nullptr, nullptr);
    records::DataKey key(key_bytes);

    std::printf("%d products, %.1f MB plain\n", count, plain_bytes / 1e6);
    // Checked first, so the export wins when both environment variables are set.
    if (std::getenv("KESTROVA_BENCH_EXPORT")) {
        export_figures(db, file, key, root);
        sqlite3_close(db);
        return;
    }
    if (std::getenv("KESTROVA_BENCH_LOAD_ONLY")) {
        for (int round = 0; round < 10; ++round) {
            // Both clocks are read around the whole load; CPU time above wall time shows how far
            // the work was spread over threads.
            double c0 = cpu_ms();
            auto t = Clock::now();
            auto answer = records::load_records(db, "products", &key);
            std::printf("  load_records %6.1f ms (cpu %6.1f)\n", ms_since(t), cpu_ms() - c0);
        }
        sqlite3_close(db);
        return;
    }
    // Three rounds are printed separately and not averaged, so a first round with colder caches
    // can be told from the later ones.
    for (int round = 0; round < 3; ++round) {
        // SQLite alone, values copied out as the bulk read copies them.
        double c0 = cpu_ms();
        auto t = Clock::now();
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, records::kSelectRecordValues.data(),
                           static_cast<int>(records::kSelectRecordValues.size()), &select, nullptr);
        sqlite3_bind_text(select, 1, "products", -1, SQLITE_STATIC);
        std::vector<std::string> stored;
        // SQLite's pointer is valid only until the next step, so each value is copied, with its
        // length in bytes, before moving on.
        while (sqlite3_step(select) == SQLITE_ROW)
            stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        sqlite3_finalize(select);
        double read_ms = ms_since(t);
        double read_cpu = cpu_ms() - c0;

        c0 = cpu_ms();
        std::vector<std::string> plains;
        plains.reserve(stored.size());
        // A value that does not open is kept as an empty text, so plains stays as long as stored.
        for (const auto& s : stored) plains.push_back(records::open_sealed(key, s).value_or(""));
        double open_cpu = cpu_ms() - c0;

        c0 = cpu_ms();
        // Shares its name with the namespace, but a name before :: is looked up only among
        // namespaces and types, so records::text_shape below still means the namespace.
        std::size_t records = 0;
        // Each comparison adds 1 or 0, so the sum is the number of texts with the shape of a
        // record.
        for (const auto& p : plains) records += records::text_shape(p) == records::TextShape::Record;
        double shape_cpu = cpu_ms() - c0;

        c0 = cpu_ms();
        t = Clock::now();
        // The same work from the start, including its own read of the store. Its wall time can be
        // below the sum of the stages, since those run on one thread.
        auto answer = records::load_records(db, "products", &key);
        double whole_ms = ms_since(t);
        double whole_cpu = cpu_ms() - c0;
        std::printf(
            "  SQLite read %6.1f ms (cpu %6.1f) | open, one thread %6.1f ms | record check, one thread %6.1f "
            "ms "
            "(%zu records) | load_records %6.1f ms (cpu %6.1f), answer %.1f MB\n",
            read_ms, read_cpu, open_cpu, shape_cpu, records, whole_ms, whole_cpu,
            answer ? answer.value().json.size() / 1e6 : 0.0);
    }
    sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Must come before the first random bytes are drawn. It returns 1 when the library is already
    // set up, so only a negative result is a failure.
    if (sodium_init() < 0) return 1;
    std::string pattern = (fs::temp_directory_path() / "kestrova-records-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    // The defaults apply only when no count is given; arguments replace them and are not added.
    if (sizes.empty()) sizes = {10000, 100000};
    for (int n : sizes) run(root, n);
    std::error_code ec;
    // All the stores stay in the folder until the last run is done, so the disk has to hold them
    // together.
    fs::remove_all(root, ec);
    return 0;
}

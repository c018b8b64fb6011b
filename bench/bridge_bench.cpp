// Figures for the page's door to the host, without WebKit: the cost of one
// routed call, and the SQL bridge at the sizes of a collection preload (a
// few thousand encrypted rows of about a kilobyte) and of a restore written
// in one transaction. Prints figures; fails nothing.
#include <openssl/evp.h>
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "ext/registry.h"
#include "shell/bridge.h"
#include "shell/capability.h"

namespace kestrova::app::config_text {
// Without extern, a const at namespace scope would have internal linkage and need its own value
// here; this only names the text that main parses into the grant.
extern const std::string_view capabilities;
}

using namespace kestrova;
using shell::Json;
using Clock = std::chrono::steady_clock;

namespace {

// Turns the bridge's callback answer into a blocking wait: resolve or reject fulfils the promise
// and get() sleeps until then. A Waiter carries one answer and hands it out once, since a second
// set_value throws and a future can be read a single time. A rejection comes back as an object
// with an "error" field, so get() does not throw for it.
class Waiter final : public shell::Responder {
public:
    void resolve(Json v) override { p_.set_value(std::move(v)); }
    void reject(std::string e) override { p_.set_value(Json{{"error", e}}); }
    Json get() { return f_.get(); }

private:
    std::promise<Json> p_;
    // Must stay declared after p_: members are initialised in order of declaration, and this one
    // is taken from the promise.
    std::future<Json> f_ = p_.get_future();
};

// A value sealed as the page seals it: AES-256-GCM, 12-byte vector, tag at
// the end, standard base64.
std::string seal(const std::string& key, const std::string& plain) {
    // A fresh vector is drawn for each value, because GCM loses its protection when a vector
    // repeats under the same key.
    unsigned char iv[12];
    randombytes_buf(iv, sizeof iv);
    // GCM ciphertext is as long as its plain text, so the 16 extra bytes are exactly the tag's:
    // 450 bytes in, 466 out.
    std::vector<unsigned char> out(plain.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, tail = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), iv);
    EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<int>(plain.size()));
    // The tag can be read only after this call. GCM holds no partial block back, so nothing is
    // written here and tail stays 0.
    EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    auto b64 = [](const unsigned char* p, std::size_t len) {
        // The macro's length counts the terminating null that sodium writes, so the text is cut
        // back afterwards: 12 bytes need a buffer of 17 and leave 16 characters.
        std::string text(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(text.data(), text.size(), p, len, sodium_base64_VARIANT_ORIGINAL);
        text.resize(std::strlen(text.c_str()));
        return text;
    };
    return "enc:v1:" + b64(iv, sizeof iv) + ":" + b64(out.data(), out.size());
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    // mkdtemp replaces the six X in place, so pattern holds the real folder name only after the
    // call below, and root must be taken from it then.
    std::string pattern = (fs::temp_directory_path() / "kestrova-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    platform::AppFolders folders{(root / "data").string(), (root / "data").string(),
                                 (root / "data/logs").string(), (root / "tmp").string(),
                                 (root / "dl").string()};
    fs::create_directories(folders.data);
    fs::create_directories(folders.temp);

    auto grant = shell::CapabilityTable::parse(app::config_text::capabilities);
    shell::Runtime runtime;
    shell::FileScope scope(grant.fs_allow, grant.fs_deny, {folders.data, folders.local_data, folders.temp});
    shell::EventHub events;
    ext::HostServices services{runtime, scope, events, folders, {"Kestrova PDV", "2.0.102", "bench"}};
    shell::CommandTable table;
    // The table is filled before the bridge is built on it and before the first call is sent.
    ext::register_extensions(table, services);
    app::AppHandle handle{nullptr, folders, &runtime, {}};
    // The fallback captures handle by reference; handle is declared before the bridge and so
    // outlives it.
    shell::Bridge bridge(grant, "kestrova://localhost", table,
                         [&](shell::Invocation& inv) { return app::dispatch_command(handle, inv); });

    // Sends one command from the window "main" and returns without waiting. The Waiter is shared
    // between the invocation and the caller, so it stays alive whichever of them lets go first. A
    // caller that needs the result, or needs the command finished before the next, calls get() on
    // it.
    auto send = [&](const std::string& cmd, Json args) {
        auto w = std::make_shared<Waiter>();
        bridge.handle(shell::Invocation{cmd, std::move(args), "main", "kestrova://localhost", w});
        return w;
    };

    // One routed call, answered by a worker.
    constexpr int kCalls = 20000;
    auto t = Clock::now();
    // Waiting for each answer before the next call makes this a full round trip, with the
    // hand-over to the worker and back. 400 ms for the 20000 calls would print as 20.0 us.
    for (int i = 0; i < kCalls; ++i) send("app|name", Json::object())->get();
    double seq = ms_since(t);
    std::printf("routed call, one at a time:   %8.1f us per call\n", seq * 1000 / kCalls);

    t = Clock::now();
    std::vector<std::shared_ptr<Waiter>> pending;
    // All calls are queued before the first wait, so the figure below is total time over number of
    // calls, not the time a single call takes to be answered.
    for (int i = 0; i < kCalls; ++i) pending.push_back(send("app|name", Json::object()));
    for (auto& w : pending) w->get();
    std::printf("routed call, all in flight:   %8.1f us per call (%zu worker threads)\n",
                ms_since(t) * 1000 / kCalls, runtime.thread_count());

    const std::string db = "sqlite::" + folders.data + "/bench.db";
    // Waited for, because the statements that follow name this database and need it loaded.
    send("sql|load", Json{{"db", db}})->get();
    for (const char* q :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
          "CREATE TABLE records(pk TEXT PRIMARY KEY, tableKey TEXT, id TEXT, value TEXT, updatedAt INTEGER)"})
        send("sql|execute", Json{{"db", db}, {"query", q}, {"values", Json::array()}})->get();

    constexpr int kRows = 5000;
    // Only the prefix is real; the rest is filler. This stage stores and selects the text without
    // opening it, so it need not decrypt.
    const std::string value = "enc:v1:" + std::string(1000, 'x');
    t = Clock::now();
    // The earlier waiters have already been read, and a second get() on them would be invalid.
    pending.clear();
    pending.push_back(
        send("sql|execute", Json{{"db", db}, {"query", "BEGIN IMMEDIATE"}, {"values", Json::array()}}));
    for (int i = 0; i < kRows; ++i) {
        std::string id = "id-" + std::to_string(i);
        // Sent without waiting for an answer. The figure depends on the inserts being carried out
        // after BEGIN and before COMMIT, in the order of sending. The row number serves as
        // updatedAt, so the select below has a definite order to sort by.
        pending.push_back(
            send("sql|execute", Json{{"db", db},
                                     {"query", "INSERT INTO records VALUES (?, ?, ?, ?, ?)"},
                                     {"values", Json::array({"vendas::" + id, "vendas", id, value, i})}}));
    }
    pending.push_back(send("sql|execute", Json{{"db", db}, {"query", "COMMIT"}, {"values", Json::array()}}));
    for (auto& w : pending) w->get();
    std::printf("restore, %d rows of 1 KB in one transaction, all in flight: %8.1f ms\n", kRows, ms_since(t));

    t = Clock::now();
    // The select is waited for inside the timed part; turning the rows into text is timed apart,
    // after the clock is restarted.
    Json rows =
        send("sql|select", Json{{"db", db},
                                {"query", "SELECT * FROM records WHERE tableKey = ? ORDER BY updatedAt"},
                                {"values", Json::array({"vendas"})}})
            ->get();
    double sel = ms_since(t);
    t = Clock::now();
    std::string text = rows.dump();
    std::printf("preload, select of %zu rows: %8.1f ms, as JSON text (%.1f MB): %8.1f ms\n", rows.size(), sel,
                text.size() / 1e6, ms_since(t));

    // A collection's load through the bulk read: values sealed under a key
    // file, opened and checked by the host, answered as one JSON text.
    {
        const fs::path key_file = fs::path(folders.data) / "bench.key";
        std::string key(32, '\0');
        // A fixed pattern gives the same key in each run: the bytes are 1, 8, 15 and so on up to
        // 218. The same 32 bytes go to the key file and to seal(), otherwise the host could not
        // open the values.
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(i * 7 + 1);
        FILE* kf = std::fopen(key_file.c_str(), "wb");
        std::fwrite(key.data(), 1, key.size(), kf);
        // Closing flushes the buffered bytes, so the key is complete on disk before the bulk read
        // opens it.
        std::fclose(kf);
        constexpr int kRecords = 10000;
        std::string plain_tail(420, 'p');
        send("sql|execute", Json{{"db", db}, {"query", "BEGIN IMMEDIATE"}, {"values", Json::array()}})->get();
        for (int i = 0; i < kRecords; ++i) {
            std::string id = "p" + std::to_string(i);
            std::string plain = R"({"id":")" + id + R"(","nome":")" + plain_tail + R"("})";
            // Sealing and inserting happen before the clock is restarted, so waiting for each
            // insert costs nothing in the printed figure. Each value gets its own vector in
            // seal().
            send("sql|execute", Json{{"db", db},
                                     {"query", "INSERT INTO records VALUES (?, ?, ?, ?, ?)"},
                                     {"values", Json::array({"produtos::" + id, "produtos", id,
                                                              seal(key, plain), i})}})
                ->get();
        }
        send("sql|execute", Json{{"db", db}, {"query", "COMMIT"}, {"values", Json::array()}})->get();
        t = Clock::now();
        Json answer = send("sql|load_records",
                           Json{{"db", db}, {"tableKey", "produtos"}, {"keyFile", key_file.string()}})
                          ->get();
        // The failed entries are printed as JSON, so values that could not be opened show up
        // beside the time rather than stopping the run.
        std::printf("bulk read of %d encrypted records (parsed back here): %8.1f ms, %zu items, %s failed\n",
                    kRecords, ms_since(t), answer["items"].size(), answer["failed"].dump().c_str());
    }

    // Work still running is allowed to end before its database and folders are deleted.
    runtime.wait_idle();
    std::error_code ec;
    // The overload with an error code does not throw, so a failed removal leaves the exit code at
    // 0.
    fs::remove_all(root, ec);
    return 0;
}

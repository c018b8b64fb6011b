#include "ext/record_index.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/text.h"

namespace kestrova::ext {
namespace {

using shell::Json;

// ---- what each collection's index holds ---------------------------------------------

enum class As { Time, Number, Text };

struct Field {
    const char* column;
    const char* path;
    As as;
};

// Texts searched: `prefixes` lets a query find a word by its beginning (a
// customer's name as it is typed); otherwise only whole words match, which
// keeps the large collections' token tables small. Digits fields are read
// as one run of digits (CPF, phone).
struct TokenField {
    const char* path;  // a member, or "list.member" for a member of a list's objects
    bool prefixes;
    bool digits;
};

struct Collection {
    const char* table_key;
    std::vector<Field> fields;
    std::vector<TokenField> tokens;
};

const std::vector<Collection>& collections() {
    static const std::vector<Collection> all = {
        {"sales",
         {{"at", "$.data", As::Time},
          {"num", "$.numero_venda_num", As::Number},
          {"amount", "$.total", As::Number},
          {"method", "$.formaPagamento", As::Text},
          {"status", "$.status_pagamento", As::Text},
          {"ref", "$.clienteId", As::Text}},
         {{"numero_venda", false, false},
          {"clienteNome", false, false},
          {"vendedor", false, false},
          {"itens.produtoNome", false, false},
          {"itens.produtoMarca", false, false},
          {"itens.produtoModelo", false, false}}},
        {"finance",
         {{"at", "$.data", As::Time},
          {"kind", "$.tipo", As::Text},
          {"amount", "$.valor", As::Number},
          {"origin", "$.origem_tipo", As::Text},
          {"ref", "$.origem_id", As::Text},
          {"category", "$.categoria", As::Text},
          {"method", "$.forma_pagamento", As::Text}},
         {}},
        // `at` is the creation time: the catalogue lists in the order its
        // products were made (an edit keeps a product's place).
        {"products",
         {{"at", "$.created_at", As::Time},
          {"amount", "$.preco", As::Number},
          {"qty", "$.estoque", As::Number},
          {"category", "$.categoria", As::Text},
          {"status", "$.ativo", As::Text}},
         {{"nome", true, false},
          {"marca", true, false},
          {"modelo", true, false},
          // A bar code or IMEI as one run of digits, so a scanned code of 13
          // or 15 digits finds it whole, and its first digits as typed.
          {"codigoBarras", true, true},
          {"categoria", true, false},
          // A description is long: its words are found whole, which keeps a
          // large catalogue's token table small.
          {"descricao", false, false}}},
        {"customers",
         {{"at", "$.created_at", As::Time}},
         {{"nome", true, false},
          {"cpf", true, true},
          {"cpfCnpj", true, true},
          {"telefone", true, true},
          {"email", false, false}}},
        // Service orders by their opening date; `kind` is the payment status
        // (paid or not), beside `status`, the order's own.
        {"orders",
         {{"at", "$.dataAbertura", As::Time},
          {"num", "$.numero_os_num", As::Number},
          {"amount", "$.valorTotal", As::Number},
          {"status", "$.status", As::Text},
          {"kind", "$.status_pagamento", As::Text},
          {"method", "$.formaPagamento", As::Text},
          {"ref", "$.clienteId", As::Text}},
         {{"numero", true, false},
          {"numero_os", true, true},
          {"clienteNome", true, false},
          {"equipamento", true, false},
          {"marca", true, false},
          {"modelo", true, false},
          {"defeito", true, false}}},
        // Receivables listed by creation; `num` holds the due date and `qty`
        // the payment time (both in ms), the two other dates their figures
        // are taken by: overdue ones and the period's receipts.
        {"cobrancas",
         {{"at", "$.dataCriacao", As::Time},
          {"num", "$.vencimento", As::Time},
          {"qty", "$.dataPagamento", As::Time},
          {"amount", "$.valor", As::Number},
          {"status", "$.status", As::Text},
          {"method", "$.formaPagamento", As::Text},
          {"ref", "$.clienteId", As::Text}},
         {{"clienteNome", true, false}, {"descricao", true, false}}},
    };
    return all;
}

const Collection* collection_of(std::string_view table_key) {
    for (const auto& c : collections())
        if (table_key == c.table_key) return &c;
    return nullptr;
}

// Every column a window may filter, order or group by: the fixed list the
// page's names are checked against.
constexpr std::array<std::string_view, 11> kColumns = {
    "at", "num", "amount", "qty", "kind", "status", "method", "ref", "origin", "category", "id"};

bool known_column(std::string_view name) {
    return std::find(kColumns.begin(), kColumns.end(), name) != kColumns.end();
}

constexpr std::size_t kMaxPrefix = 12;
constexpr std::size_t kMinDigitsPrefix = 3;
constexpr std::size_t kMaxInList = 200;
constexpr std::int64_t kMaxLimit = 500;

// ---- search tokens ----------------------------------------------------------------------

// U+00C0..U+00FF folded to a lower-case ASCII letter; ' ' marks × and ÷.
constexpr std::string_view kLatin1Fold = "aaaaaaaceeeeiiiidnooooo ouuuuytsaaaaaaaceeeeiiiidnooooo ouuuuyty";

// The next code point of UTF-8 text (a bad byte counts as itself).
std::uint32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F);
    };
    if (c < 0x80) {
        ++i;
        return c;
    }
    if (c >= 0xC2 && c < 0xE0 && i + 1 < s.size()) {
        std::uint32_t cp = ((c & 0x1Fu) << 6) | cont(1);
        i += 2;
        return cp;
    }
    if (c >= 0xE0 && c < 0xF0 && i + 2 < s.size()) {
        std::uint32_t cp = ((c & 0x0Fu) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
        return cp;
    }
    if (c >= 0xF0 && c < 0xF5 && i + 3 < s.size()) {
        std::uint32_t cp = ((c & 0x07u) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
        return cp;
    }
    ++i;
    return 0xFFFD;
}

// A word in normal form: its UTF-8 and where each of its characters ends,
// so a prefix is counted in characters, as the page counts them, and is a
// view of the word rather than a string made for it.
struct Word {
    std::string text;
    std::vector<std::size_t> ends;
    std::size_t size() const { return ends.size(); }
    // The first n characters (all of them when there are fewer).
    std::string_view prefix(std::size_t n) const {
        return n == 0 ? std::string_view()
                      : std::string_view(text.data(), ends[std::min(n, ends.size()) - 1]);
    }
};

std::vector<Word> words_of(std::string_view text) {
    std::vector<Word> words;
    Word word;
    auto end_word = [&] {
        if (!word.ends.empty()) words.push_back(std::move(word));
        word = Word{};
    };
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = next_code_point(text, i);
        if (cp >= 0x300 && cp <= 0x36F) continue;  // combining accents: the letter stays
        char folded = 0;
        if (cp < 0x80) {
            if (cp >= 'A' && cp <= 'Z')
                folded = static_cast<char>(cp - 'A' + 'a');
            else if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9'))
                folded = static_cast<char>(cp);
        } else if (cp >= 0xC0 && cp <= 0xFF) {
            folded = kLatin1Fold[cp - 0xC0];
            if (folded == ' ') folded = 0;
        } else if (cp >= 0x100 && cp != 0xFFFD) {
            platform::append_utf8(word.text, cp);
            word.ends.push_back(word.text.size());
            continue;
        }
        if (folded) {
            word.text += folded;
            word.ends.push_back(word.text.size());
        } else {
            end_word();
        }
    }
    end_word();
    return words;
}

// The key tokens are made under: derived from the data key, so it is never
// stored and changes with it. Kept as the HMAC state right after keying:
// each token starts from a copy of it instead of keying again, which was
// half the hashing of a record with many tokens.
struct TokenKey {
    crypto_auth_hmacsha256_state keyed;
    TokenKey() = default;
    TokenKey(const TokenKey&) = delete;
    TokenKey& operator=(const TokenKey&) = delete;
    ~TokenKey() { sodium_memzero(&keyed, sizeof keyed); }
};

std::unique_ptr<TokenKey> token_key(const records::DataKey& key) {
    static constexpr std::string_view kLabel = "kestrova search tokens v1";
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> tk{};
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key.bytes().data(), key.bytes().size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(kLabel.data()), kLabel.size());
    crypto_auth_hmacsha256_final(&st, tk.data());
    auto out = std::make_unique<TokenKey>();
    crypto_auth_hmacsha256_init(&out->keyed, tk.data(), tk.size());
    sodium_memzero(tk.data(), tk.size());
    sodium_memzero(&st, sizeof st);
    return out;
}

// 48 bits of HMAC-SHA256(token key, tableKey NUL text): an integer a page
// number holds exactly.
std::int64_t token_of(const TokenKey& tk, std::string_view table_key, std::string_view text) {
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st = tk.keyed;
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(table_key.data()),
                                  table_key.size());
    const unsigned char nul = 0;
    crypto_auth_hmacsha256_update(&st, &nul, 1);
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    crypto_auth_hmacsha256_final(&st, mac);
    std::int64_t v = 0;
    for (int k = 0; k < 6; ++k) v = (v << 8) | mac[k];
    sodium_memzero(mac, sizeof mac);
    sodium_memzero(&st, sizeof st);
    return v;
}

// The plain texts a record gives a token field.
void field_texts(const nlohmann::json& record, std::string_view path, std::vector<std::string>& out) {
    auto add = [&out](const nlohmann::json& v) {
        if (v.is_string())
            out.push_back(v.get<std::string>());
        else if (v.is_number())
            out.push_back(v.dump());
    };
    auto dot = path.find('.');
    if (dot == std::string_view::npos) {
        auto it = record.find(std::string(path));
        if (it != record.end()) add(*it);
        return;
    }
    auto list = record.find(std::string(path.substr(0, dot)));
    if (list == record.end() || !list->is_array()) return;
    const std::string member(path.substr(dot + 1));
    for (const auto& item : *list)
        if (item.is_object()) {
            auto it = item.find(member);
            if (it != item.end()) add(*it);
        }
}

// A record's tokens, sorted and each once. Read-only on `tk`, so the
// threads of a move share one keyed state.
std::vector<std::int64_t> record_tokens(const TokenKey& tk, std::string_view table_key,
                                        std::string_view plain) {
    std::vector<std::int64_t> tokens;
    const Collection* c = collection_of(table_key);
    if (!c || c->tokens.empty()) return tokens;
    auto record = nlohmann::json::parse(plain, nullptr, false);
    if (!record.is_object()) return tokens;
    std::vector<std::string> texts;
    for (const auto& f : c->tokens) {
        texts.clear();
        field_texts(record, f.path, texts);
        for (const auto& text : texts) {
            if (f.digits) {
                std::string d;
                for (char ch : text)
                    if (ch >= '0' && ch <= '9') d += ch;
                if (d.empty()) continue;
                // A phone is also looked up without its area code (and country code).
                std::vector<std::string> runs = {d};
                if (d.size() >= 10) runs.push_back(d.substr(2));
                if (d.size() >= 12 && d.rfind("55", 0) == 0) runs.push_back(d.substr(4));
                for (const auto& run : runs)
                    for (std::size_t n = std::min(kMinDigitsPrefix, run.size()); n <= run.size(); ++n)
                        tokens.push_back(token_of(
                            tk, table_key, std::string_view(run).substr(0, std::min(n, kMaxPrefix + 8))));
                continue;
            }
            for (const auto& w : words_of(text)) {
                if (f.prefixes) {
                    for (std::size_t n = 1; n <= std::min(w.size(), kMaxPrefix); ++n)
                        tokens.push_back(token_of(tk, table_key, w.prefix(n)));
                } else {
                    tokens.push_back(token_of(tk, table_key, w.prefix(kMaxPrefix)));
                }
            }
        }
    }
    std::sort(tokens.begin(), tokens.end());
    tokens.erase(std::unique(tokens.begin(), tokens.end()), tokens.end());
    return tokens;
}

// ---- SQL functions on the connection ------------------------------------------------------

struct FunctionState {
    KeySource key_source;
    sqlite3* db = nullptr;  // set on the state the move finds its key through
    // While a move step writes its rows: it adds them to the running totals
    // once, by group, instead of a trigger per row.
    bool totals_deferred = false;
    // The connection's own page cache and checkpoint size while a move has
    // them raised, to give back when it ends.
    std::optional<std::int64_t> usual_cache;
    std::optional<std::int64_t> usual_checkpoint;
    std::shared_ptr<const records::DataKey> key() const { return key_source ? key_source() : nullptr; }
    // The last value opened: one write's index row reads the record's text
    // for every column, and the statement may ask for it again each time.
    std::string last_stored;
    std::optional<std::string> last_plain;
};

// The key source of each connection the index is attached to, for the move,
// which opens values outside any SQL function. Entries leave with their
// connection (the function's destructor runs when it closes).
struct KeySources {
    std::mutex mutex;
    std::unordered_map<sqlite3*, FunctionState*> of;
};

KeySources& key_sources() {
    static KeySources all;
    return all;
}

// The state of a connection the index is attached to; only that
// connection's thread may use it.
FunctionState* listed_state(sqlite3* db) {
    std::lock_guard lock(key_sources().mutex);
    auto it = key_sources().of.find(db);
    return it == key_sources().of.end() ? nullptr : it->second;
}

std::shared_ptr<const records::DataKey> move_key(sqlite3* db) {
    const FunctionState* state = listed_state(db);
    return state ? state->key() : nullptr;
}

// What the index reads of an opened text: the record, or nothing when it
// is not one the page would keep.
bool keep_as_record(std::string& plain) {
    if (plain.rfind("\xEF\xBB\xBF", 0) == 0) plain.erase(0, 3);
    return records::text_shape(plain) == records::TextShape::Record;
}

std::optional<std::string> opened_plain(const FunctionState& state, std::string_view stored) {
    std::optional<std::string> plain;
    if (stored.rfind("enc:v1:", 0) == 0) {
        if (auto key = state.key()) plain = records::open_sealed(*key, stored);
    } else {
        plain = std::string(stored);
    }
    if (plain && keep_as_record(*plain)) return plain;
    return std::nullopt;
}

// kestrova_plain(value): the record's JSON text when it is one the page
// would keep, else NULL (so json_extract never meets malformed text).
void plain_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) return sqlite3_result_null(ctx);
    auto* state = static_cast<FunctionState*>(sqlite3_user_data(ctx));
    std::string_view stored(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                            static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    if (stored != state->last_stored || stored.empty()) {
        state->last_stored.assign(stored);
        state->last_plain = opened_plain(*state, stored);
    }
    if (!state->last_plain) return sqlite3_result_null(ctx);
    sqlite3_result_text64(ctx, state->last_plain->data(), state->last_plain->size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8);
}

// kestrova_totals_live(): 0 while a move step adds its rows to the totals
// itself.
void totals_live_function(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto* state = static_cast<const FunctionState*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, state->totals_deferred ? 0 : 1);
}

// kestrova_tokens(tableKey, plain): a JSON list of the record's tokens.
void tokens_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* state = static_cast<FunctionState*>(sqlite3_user_data(ctx));
    auto key = state->key();
    if (!key || sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT)
        return sqlite3_result_text(ctx, "[]", 2, SQLITE_STATIC);
    std::string_view table_key(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                               static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    std::string_view plain(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                           static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    std::string out = "[";
    for (std::int64_t t : record_tokens(*token_key(*key), table_key, plain)) {
        if (out.size() > 1) out += ',';
        out += std::to_string(t);
    }
    out += ']';
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// The last record parsed, for kestrova_jtype and kestrova_json.
struct JsonCache {
    std::string text;
    nlohmann::json parsed;  // discarded when the text did not parse
};

// The member a "$.name" path names, or null when the cache cannot answer
// the path or the text the way SQLite would ('?' then, below).
const nlohmann::json* json_member(JsonCache& cache, sqlite3_value** argv, bool& unknown) {
    unknown = false;
    if (sqlite3_value_type(argv[0]) != SQLITE_TEXT || sqlite3_value_type(argv[1]) != SQLITE_TEXT) {
        unknown = true;
        return nullptr;
    }
    std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                          static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    std::string_view path(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])),
                          static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    if (path.size() < 3 || path.substr(0, 2) != "$." ||
        path.find_first_of(".[\"", 2) != std::string_view::npos) {
        unknown = true;
        return nullptr;
    }
    if (text != cache.text || cache.text.empty()) {
        cache.text.assign(text);
        cache.parsed = nlohmann::json::parse(text, nullptr, false);
    }
    if (!cache.parsed.is_object()) {
        unknown = true;
        return nullptr;
    }
    auto it = cache.parsed.find(std::string(path.substr(2)));
    return it == cache.parsed.end() ? nullptr : &*it;
}

bool sqlite_reads_alike(const nlohmann::json& v) {
    // Objects and lists come back from SQLite as its own minified text, and
    // an integer past 64 bits as a real: left to SQLite.
    return !v.is_structured() &&
           !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
}

// kestrova_jtype(json, '$.name'): json_type's answer, or '?' where only
// SQLite's own functions can answer alike.
void jtype_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* cache = static_cast<JsonCache*>(sqlite3_user_data(ctx));
    bool unknown = false;
    const nlohmann::json* v = json_member(*cache, argv, unknown);
    if (unknown || (v && !sqlite_reads_alike(*v))) return sqlite3_result_text(ctx, "?", 1, SQLITE_STATIC);
    if (!v) return sqlite3_result_null(ctx);
    const char* type = "null";
    switch (v->type()) {
        case nlohmann::json::value_t::boolean:
            type = v->get<bool>() ? "true" : "false";
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            type = "integer";
            break;
        case nlohmann::json::value_t::number_float:
            type = "real";
            break;
        case nlohmann::json::value_t::string:
            type = "text";
            break;
        default:
            break;
    }
    sqlite3_result_text(ctx, type, -1, SQLITE_STATIC);
}

// kestrova_json(json, '$.name'): json_extract's value for what
// kestrova_jtype does not answer '?'.
void json_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* cache = static_cast<JsonCache*>(sqlite3_user_data(ctx));
    bool unknown = false;
    const nlohmann::json* v = json_member(*cache, argv, unknown);
    if (unknown || !v) return sqlite3_result_null(ctx);
    switch (v->type()) {
        case nlohmann::json::value_t::boolean:
            return sqlite3_result_int(ctx, v->get<bool>() ? 1 : 0);
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return sqlite3_result_int64(ctx, v->get<std::int64_t>());
        case nlohmann::json::value_t::number_float:
            return sqlite3_result_double(ctx, v->get<double>());
        case nlohmann::json::value_t::string: {
            const auto& text = v->get_ref<const std::string&>();
            return sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default:
            return sqlite3_result_null(ctx);
    }
}

// kestrova_jtype and kestrova_json on a connection, sharing one cache.
Result<bool> add_json_functions(sqlite3* db) {
    auto* json_cache = new JsonCache;
    if (sqlite3_create_function_v2(db, "kestrova_jtype", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, json_cache,
                                   jtype_function, nullptr, nullptr,
                                   [](void* p) { delete static_cast<JsonCache*>(p); }) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    // The cache is the one above: freed with that function, after which
    // the connection calls neither.
    if (sqlite3_create_function_v2(db, "kestrova_json", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, json_cache,
                                   json_function, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    return true;
}

// ---- statements ----------------------------------------------------------------------------

std::string quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The extraction as SQLite's JSON functions make it: what the fast one
// below falls back to for anything it does not read the same way.
std::string sqlite_extract(const Field& f) {
    const std::string value = "json_extract(j, " + quoted(f.path) + ")";
    // A JSON real read through json_extract goes through the C library's
    // strtod in this SQLite (3.40), which follows the process's locale: in
    // pt_BR "150.5" reads as 150. The value's own JSON text (->) cast by
    // SQLite's own reader keeps the fraction whatever the locale.
    const std::string real = "CAST((j -> " + quoted(f.path) + ") AS REAL)";
    switch (f.as) {
        case As::Time:
            // epoch milliseconds: a number as stored, a date text through julianday
            return "CASE json_type(j, " + quoted(f.path) + ") WHEN 'integer' THEN " + value +
                   " WHEN 'real' THEN CAST(" + real + " AS INTEGER) WHEN 'text' THEN CAST(round((julianday(" +
                   value + ") - 2440587.5) * 86400000) AS INTEGER) END";
        case As::Number:
            return "CASE json_type(j, " + quoted(f.path) + ") WHEN 'integer' THEN " + value +
                   " WHEN 'real' THEN " + real + " WHEN 'text' THEN CAST(" + value + " AS REAL) END";
        case As::Text:
            return "CAST(" + value + " AS TEXT)";
    }
    return "NULL";
}

// The same through kestrova_jtype/kestrova_json, which parse a record once
// for all its columns (SQLite's json_extract parses it again at every call,
// about a dozen times a record, which was half of the move's time).
std::string extract(const Field& f) {
    const std::string path = quoted(f.path);
    const std::string type = "kestrova_jtype(j, " + path + ")";
    const std::string value = "kestrova_json(j, " + path + ")";
    switch (f.as) {
        case As::Time:
            return "CASE " + type + " WHEN 'integer' THEN " + value + " WHEN 'real' THEN CAST(" + value +
                   " AS INTEGER) WHEN 'text' THEN CAST(round((julianday(" + value +
                   ") - 2440587.5) * 86400000) AS INTEGER) WHEN '?' THEN " + sqlite_extract(f) + " END";
        case As::Number:
            return "CASE " + type + " WHEN 'integer' THEN " + value + " WHEN 'real' THEN " + value +
                   " WHEN 'text' THEN CAST(" + value + " AS REAL) WHEN '?' THEN " + sqlite_extract(f) +
                   " END";
        case As::Text:
            return "CASE " + type + " WHEN '?' THEN " + sqlite_extract(f) + " ELSE CAST(" + value +
                   " AS TEXT) END";
    }
    return "NULL";
}

// The SELECT of index rows from a source giving tk, id and the record's
// plain text (or NULL): the same text for the triggers and for the move's
// threads, so both index alike.
std::string index_select(const std::string& tk, const std::string& id, const std::string& plain,
                         const std::string& source = "", const Collection* only = nullptr) {
    std::string cols;
    for (std::string_view column : kColumns) {
        if (column == "id") continue;
        std::string expr = "CASE tk";
        bool any = false;
        for (const auto& c : collections())
            for (const auto& f : c.fields)
                if (column == f.column && (!only || only == &c)) {
                    expr += " WHEN " + quoted(c.table_key) + " THEN " + extract(f);
                    any = true;
                }
        expr += " END";
        cols += ", " + (any ? expr : std::string("NULL"));
    }
    return "SELECT tk, id" + cols + " FROM (SELECT " + tk + " AS tk, " + id + " AS id, " + plain + " AS j" +
           source + ")";
}

std::string column_list() {
    std::string s = "tableKey, id";
    for (std::string_view column : kColumns)
        if (column != "id") s += ", " + std::string(column);
    return s;
}

std::string upsert_set() {
    std::string set;
    for (std::string_view column : kColumns)
        if (column != "id")
            set += std::string(set.empty() ? "" : ", ") + std::string(column) + " = excluded." +
                   std::string(column);
    return set;
}

std::string upsert_index(const std::string& tk, const std::string& id, const std::string& value) {
    return "INSERT INTO record_index (" + column_list() + ") " +
           index_select(tk, id, "kestrova_plain(" + value + ")") +
           " WHERE true ON CONFLICT(tableKey, id) DO UPDATE SET " + upsert_set();
}

std::string drop_tokens(const std::string& tk, const std::string& id) {
    const std::string rid =
        "(SELECT rowid FROM record_index WHERE tableKey = " + tk + " AND id = " + id + ")";
    // A record filled by a large move and written again before its
    // collection's tokens were merged leaves its waiting tokens too.
    return "DELETE FROM record_tokens WHERE rid = " + rid +
           "; DELETE FROM record_tokens_fill WHERE rid = " + rid;
}

std::string put_tokens(const std::string& tk, const std::string& id, const std::string& value) {
    return "INSERT OR IGNORE INTO record_tokens (token, rid) SELECT t.value, i.rowid FROM record_index i, "
           "json_each(kestrova_tokens(" +
           tk + ", kestrova_plain(" + value + "))) t WHERE i.tableKey = " + tk + " AND i.id = " + id;
}

std::string indexed_list() {
    std::string s;
    for (const auto& c : collections()) s += std::string(s.empty() ? "" : ", ") + quoted(c.table_key);
    return s;
}

// The running totals' time bucket: 2^31 ms, about 25 days. Any width gives
// exact answers (a range's partial buckets are summed from the index rows);
// this one keeps ten years of a shop in about 150 buckets per code.
constexpr std::int64_t kBucketMs = std::int64_t{1} << 31;
// The codes the totals are kept by: a sum filtered or grouped by anything
// else is answered from the index rows.
constexpr std::array<std::string_view, 5> kTotalColumns = {"kind", "status", "method", "origin", "category"};

bool total_column(std::string_view name) {
    return std::find(kTotalColumns.begin(), kTotalColumns.end(), name) != kTotalColumns.end();
}

// Floor division, so times before 1970 fall in the bucket below, as a
// range's bounds do.
std::string bucket_of(const std::string& at) {
    const std::string w = std::to_string(kBucketMs);
    return "(CASE WHEN " + at + " IS NULL THEN NULL ELSE (" + at + " - ((" + at + " % " + w + ") + " + w +
           ") % " + w + ") / " + w + " END)";
}

// The totals row of an index row (`row` is NEW or OLD). IS, not =: a code
// may be NULL and must still find its own row.
std::string totals_match(const std::string& row) {
    std::string m = "tableKey = " + row + ".tableKey AND bucket IS " + bucket_of(row + ".at");
    for (std::string_view c : kTotalColumns)
        m += " AND " + std::string(c) + " IS " + row + "." + std::string(c);
    return m;
}

std::string totals_add(const std::string& row) {
    std::string codes;
    for (std::string_view c : kTotalColumns) codes += ", " + row + "." + std::string(c);
    return "INSERT INTO record_totals (tableKey, bucket, kind, status, method, origin, category, n, amount, "
           "qty) SELECT " +
           row + ".tableKey, " + bucket_of(row + ".at") + codes +
           ", 0, 0, 0 WHERE NOT EXISTS (SELECT 1 FROM record_totals WHERE " + totals_match(row) +
           "); UPDATE record_totals SET n = n + 1, amount = amount + coalesce(" + row +
           ".amount, 0), qty = qty + coalesce(" + row + ".qty, 0) WHERE " + totals_match(row) + ";";
}

// A bucket whose last row left goes: no residue of rounding stays behind.
std::string totals_sub(const std::string& row) {
    return "UPDATE record_totals SET n = n - 1, amount = amount - coalesce(" + row +
           ".amount, 0), qty = qty - coalesce(" + row + ".qty, 0) WHERE " + totals_match(row) +
           "; DELETE FROM record_totals WHERE n <= 0 AND " + totals_match(row) + ";";
}

// The index rows' secondary indexes: held back while a large collection is
// filled (see `record_index_bulk`) and made in one sorted pass after.
constexpr const char* kRowIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idx_record_index_at ON record_index(tableKey, at)",
    "CREATE INDEX IF NOT EXISTS idx_record_index_num ON record_index(tableKey, num)",
    "CREATE INDEX IF NOT EXISTS idx_record_index_ref ON record_index(tableKey, ref)",
    "CREATE INDEX IF NOT EXISTS idx_record_index_kind_at ON record_index(tableKey, kind, at)",
    "CREATE INDEX IF NOT EXISTS idx_record_index_status_at ON record_index(tableKey, status, at)",
};
constexpr const char* kDropRowIndexes[] = {
    "DROP INDEX IF EXISTS idx_record_index_at",        "DROP INDEX IF EXISTS idx_record_index_num",
    "DROP INDEX IF EXISTS idx_record_index_ref",       "DROP INDEX IF EXISTS idx_record_index_kind_at",
    "DROP INDEX IF EXISTS idx_record_index_status_at",
};

constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS record_index (tableKey TEXT NOT NULL, id TEXT NOT NULL, at INTEGER, num "
    "INTEGER, amount REAL, qty REAL, kind TEXT, status TEXT, method TEXT, ref TEXT, origin TEXT, category "
    "TEXT, UNIQUE (tableKey, id))",
    // The collections being filled without the index rows' secondary
    // indexes: while any is listed those indexes stay away (a restart does
    // not make them again half-way), and the fill that empties the list
    // makes them, in the same transaction as its last rows.
    "CREATE TABLE IF NOT EXISTS record_index_bulk (tableKey TEXT PRIMARY KEY)",
    "CREATE TABLE IF NOT EXISTS record_tokens (token INTEGER NOT NULL, rid INTEGER NOT NULL, PRIMARY KEY "
    "(token, rid)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS idx_record_tokens_rid ON record_tokens(rid)",
    // The tokens of a large fill, in the order the fill makes them (by index
    // row): appended, where each step's tokens landed all over
    // record_tokens and rewrote most of its pages. Merged into record_tokens,
    // sorted, by the fill's last step.
    "CREATE TABLE IF NOT EXISTS record_tokens_fill (rid INTEGER NOT NULL, token INTEGER NOT NULL, PRIMARY "
    "KEY (rid, token)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS record_index_state (tableKey TEXT PRIMARY KEY, version INTEGER NOT NULL, "
    "cursor TEXT, indexed INTEGER NOT NULL DEFAULT 0, complete INTEGER NOT NULL DEFAULT 0, total INTEGER NOT "
    "NULL DEFAULT 0)",
    // Running totals of the index rows per collection, time bucket and short
    // code: a sum over the whole history reads these few rows, not the
    // history. Kept by triggers on record_index, so whatever writes an index
    // row (a record's trigger, the move, a rebuild) keeps them in step.
    "CREATE TABLE IF NOT EXISTS record_totals (tableKey TEXT NOT NULL, bucket INTEGER, kind TEXT, status "
    "TEXT, "
    "method TEXT, origin TEXT, category TEXT, n INTEGER NOT NULL, amount REAL NOT NULL, qty REAL NOT NULL)",
    "CREATE INDEX IF NOT EXISTS idx_record_totals ON record_totals(tableKey, bucket, kind, status, method, "
    "origin, category)",
};

Result<bool> exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        return fail(message);
    }
    return true;
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// Binds a JSON value the page sent: text, number or boolean; anything else
// is refused.
std::optional<std::string> bind_json(sqlite3_stmt* st, int at, const Json& v) {
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        sqlite3_bind_text64(st, at, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (v.is_number_integer()) {
        sqlite3_bind_int64(st, at, v.get<std::int64_t>());
    } else if (v.is_number()) {
        sqlite3_bind_double(st, at, v.get<double>());
    } else if (v.is_boolean()) {
        sqlite3_bind_int(st, at, v.get<bool>() ? 1 : 0);
    } else if (v.is_null()) {
        sqlite3_bind_null(st, at);
    } else {
        return "a filter value must be a text, a number or a boolean";
    }
    return std::nullopt;
}

// The WHERE of a window: tableKey, equality and lists on known columns, a
// range on one known column, and every query token. Values are bound.
struct Filter {
    std::string sql;
    std::vector<Json> values;
};

Result<Filter> build_filter(const records::DataKey* key, const Json& args, std::string& table_key) {
    Filter f;
    auto tk = args.find("tableKey");
    if (tk == args.end() || !tk->is_string()) return fail("window: tableKey must be a text");
    table_key = tk->get<std::string>();
    if (!is_indexed_collection(table_key))
        return fail("window: the collection " + table_key + " has no index");
    f.sql = "i.tableKey = ?";
    f.values.emplace_back(table_key);
    if (auto w = args.find("where"); w != args.end() && !w->is_null()) {
        if (!w->is_object()) return fail("window: where must be an object");
        for (auto it = w->begin(); it != w->end(); ++it) {
            if (!known_column(it.key())) return fail("window: unknown field " + it.key());
            if (it->is_array()) {
                if (it->empty() || it->size() > kMaxInList) return fail("window: a list of 1 to 200 values");
                f.sql += " AND i." + it.key() + " IN (";
                for (std::size_t k = 0; k < it->size(); ++k) {
                    f.sql += k ? ", ?" : "?";
                    f.values.push_back((*it)[k]);
                }
                f.sql += ")";
            } else if (it->is_null()) {
                f.sql += " AND i." + it.key() + " IS NULL";
            } else {
                f.sql += " AND i." + it.key() + " = ?";
                f.values.push_back(*it);
            }
        }
    }
    if (auto r = args.find("range"); r != args.end() && !r->is_null()) {
        if (!r->is_object()) return fail("window: range must be an object");
        auto field = r->find("field");
        if (field == r->end() || !field->is_string() || !known_column(field->get<std::string>()))
            return fail("window: range needs a known field");
        const std::string column = field->get<std::string>();
        if (auto from = r->find("from"); from != r->end() && !from->is_null()) {
            f.sql += " AND i." + column + " >= ?";
            f.values.push_back(*from);
        }
        if (auto to = r->find("to"); to != r->end() && !to->is_null()) {
            f.sql += " AND i." + column + " < ?";
            f.values.push_back(*to);
        }
    }
    if (auto s = args.find("search"); s != args.end() && s->is_string() && !s->get<std::string>().empty()) {
        auto tokens =
            key ? query_tokens(*key, table_key, s->get<std::string>()) : std::vector<std::int64_t>{};
        if (tokens.empty() && !search_words(s->get<std::string>()).empty()) {
            f.sql += " AND 0";  // nothing can match without a key
        }
        for (const auto& t : tokens) {
            f.sql += " AND i.rowid IN (SELECT rid FROM record_tokens WHERE token = ?)";
            f.values.emplace_back(t);
        }
    }
    return f;
}

Result<bool> bind_filter(sqlite3* db, sqlite3_stmt* st, const Filter& f, int from = 1) {
    for (std::size_t k = 0; k < f.values.size(); ++k)
        if (auto bad = bind_json(st, from + static_cast<int>(k), f.values[k])) return fail(*bad);
    (void)db;
    return true;
}

Result<bool> collection_complete(sqlite3* db, std::string_view table_key) {
    Stmt st;
    if (sqlite3_prepare_v2(db, "SELECT complete, version FROM record_index_state WHERE tableKey = ?", -1,
                           &st.s, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    sqlite3_bind_text64(st.s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    return sqlite3_column_int(st.s, 0) == 1 && sqlite3_column_int(st.s, 1) == kRecordIndexVersion;
}

Result<std::int64_t> count_of(sqlite3* db, const std::string& sql, std::string_view table_key) {
    Stmt st;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    sqlite3_bind_text64(st.s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (sqlite3_step(st.s) != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    return sqlite3_column_int64(st.s, 0);
}

// Runs a statement whose one parameter is the collection's key.
Result<bool> run_bound(sqlite3* db, const std::string& sql, std::string_view table_key) {
    Stmt st;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    sqlite3_bind_text64(st.s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    return true;
}

// Opens a stored value into `items`; false when it does not open.
bool append_opened(std::string& items, const records::DataKey* key, std::string_view stored) {
    if (stored.rfind("enc:v1:", 0) == 0) {
        if (!key) return false;
        auto opened = records::open_sealed(*key, stored);
        if (!opened || opened->rfind("enc:v1:", 0) == 0) return false;
        std::string_view text = *opened;
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
        records::append_answer_item(items, text);
        return true;
    }
    records::append_answer_item(items, stored);
    return true;
}

// Runs a sums statement: rows of (key, count, amount, qty).
Result<Json> sums_of(sqlite3* db, const std::string& sql, const std::vector<Json>& values) {
    Stmt st;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    for (std::size_t k = 0; k < values.size(); ++k)
        if (auto bad = bind_json(st.s, static_cast<int>(k) + 1, values[k])) return fail(*bad);
    Json out = Json::array();
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        Json row = Json::object();
        switch (sqlite3_column_type(st.s, 0)) {
            case SQLITE_INTEGER:
                row["key"] = sqlite3_column_int64(st.s, 0);
                break;
            case SQLITE_FLOAT:
                row["key"] = sqlite3_column_double(st.s, 0);
                break;
            case SQLITE_TEXT:
                row["key"] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)));
                break;
            default:
                row["key"] = nullptr;
        }
        row["count"] = sqlite3_column_int64(st.s, 1);
        row["amount"] = sqlite3_column_double(st.s, 2);
        row["qty"] = sqlite3_column_double(st.s, 3);
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    return out;
}

// The secondary indexes of the index rows, made when no collection is
// being filled without them.
Result<bool> make_row_indexes_unless_bulk(sqlite3* db) {
    Stmt st;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM record_index_bulk LIMIT 1", -1, &st.s, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_ROW) return false;
    if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    for (const char* statement : kRowIndexes) {
        auto r = exec(db, statement);
        if (!r) return r;
    }
    return true;
}

}  // namespace

bool is_indexed_collection(std::string_view table_key) { return collection_of(table_key) != nullptr; }

Result<bool> ensure_index_schema(sqlite3* db) {
    for (const char* statement : kSchema) {
        auto r = exec(db, statement);
        if (!r) return r;
    }
    auto made = make_row_indexes_unless_bulk(db);
    if (!made) return made;
    // A state table from before the move kept its collection's size.
    Stmt st;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info('record_index_state') WHERE name = 'total'",
                           -1, &st.s, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    const int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE)
        return exec(db, "ALTER TABLE record_index_state ADD COLUMN total INTEGER NOT NULL DEFAULT 0");
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    return true;
}

Result<bool> attach_record_index(sqlite3* db, KeySource key) {
    auto schema = ensure_index_schema(db);
    if (!schema) return schema;
    auto* state = new FunctionState;
    state->key_source = std::move(key);
    state->db = db;
    {
        std::lock_guard lock(key_sources().mutex);
        key_sources().of[db] = state;
    }
    // A state replaced by a second attach, or closed with its connection,
    // leaves the list only if it is still the one listed.
    auto destroy_listed = [](void* p) {
        auto* gone = static_cast<FunctionState*>(p);
        {
            std::lock_guard lock(key_sources().mutex);
            auto it = key_sources().of.find(gone->db);
            if (it != key_sources().of.end() && it->second == gone) key_sources().of.erase(it);
        }
        delete gone;
    };
    auto destroy = [](void* p) { delete static_cast<FunctionState*>(p); };
    if (sqlite3_create_function_v2(db, "kestrova_plain", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, state,
                                   plain_function, nullptr, nullptr, destroy_listed) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    // Not deterministic: asked again at every row.
    if (sqlite3_create_function_v2(db, "kestrova_totals_live", 0, SQLITE_UTF8, state, totals_live_function,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    auto* tokens_state = new FunctionState;
    tokens_state->key_source = state->key_source;
    auto json = add_json_functions(db);
    if (!json) return json;
    if (sqlite3_create_function_v2(db, "kestrova_tokens", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, tokens_state,
                                   tokens_function, nullptr, nullptr, destroy) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    const std::string when = " WHEN NEW.tableKey IN (" + indexed_list() + ")";
    const std::string put_body = " BEGIN " + drop_tokens("NEW.tableKey", "NEW.id") + "; " +
                                 upsert_index("NEW.tableKey", "NEW.id", "NEW.value") + "; " +
                                 put_tokens("NEW.tableKey", "NEW.id", "NEW.value") + "; END";
    const std::string statements[] = {
        "DROP TRIGGER IF EXISTS temp.kestrova_index_insert",
        "DROP TRIGGER IF EXISTS temp.kestrova_index_update",
        "DROP TRIGGER IF EXISTS temp.kestrova_index_delete",
        "CREATE TEMP TRIGGER kestrova_index_insert AFTER INSERT ON main.records" + when + put_body,
        "CREATE TEMP TRIGGER kestrova_index_update AFTER UPDATE ON main.records" + when + put_body,
        // A record that moves to another key leaves its old index row.
        "CREATE TEMP TRIGGER kestrova_index_delete AFTER DELETE ON main.records WHEN OLD.tableKey IN (" +
            indexed_list() + ") BEGIN " + drop_tokens("OLD.tableKey", "OLD.id") +
            "; DELETE FROM record_index WHERE tableKey = OLD.tableKey AND id = OLD.id; END",
        "DROP TRIGGER IF EXISTS temp.kestrova_totals_insert",
        "DROP TRIGGER IF EXISTS temp.kestrova_totals_update",
        "DROP TRIGGER IF EXISTS temp.kestrova_totals_delete",
        "CREATE TEMP TRIGGER kestrova_totals_insert AFTER INSERT ON main.record_index WHEN "
        "kestrova_totals_live() BEGIN " +
            totals_add("NEW") + " END",
        "CREATE TEMP TRIGGER kestrova_totals_update AFTER UPDATE ON main.record_index BEGIN " +
            totals_sub("OLD") + " " + totals_add("NEW") + " END",
        "CREATE TEMP TRIGGER kestrova_totals_delete AFTER DELETE ON main.record_index BEGIN " +
            totals_sub("OLD") + " END",
        // An index built before the totals existed gets them once, in one pass.
        "INSERT INTO record_totals (tableKey, bucket, kind, status, method, origin, category, n, amount, "
        "qty) "
        "SELECT tableKey, " +
            bucket_of("at") +
            ", kind, status, method, origin, category, COUNT(1), TOTAL(amount), TOTAL(qty) FROM record_index "
            "WHERE NOT EXISTS (SELECT 1 FROM record_totals) GROUP BY 1, 2, 3, 4, 5, 6, 7",
    };
    for (const auto& s : statements) {
        auto r = exec(db, s);
        if (!r) return r;
    }
    return true;
}

std::vector<std::string> search_words(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& w : words_of(text)) out.push_back(w.text);
    return out;
}

std::vector<std::int64_t> query_tokens(const records::DataKey& key, std::string_view table_key,
                                       std::string_view query) {
    // A query of digits and punctuation only (a CPF or phone as typed) is
    // one run of digits; otherwise each word is looked for by its beginning.
    std::string digits;
    bool only_digits = true;
    for (char c : query) {
        if (c >= '0' && c <= '9')
            digits += c;
        else if (std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80)
            only_digits = false;
    }
    const auto tk = token_key(key);
    std::vector<std::int64_t> out;
    if (only_digits && digits.size() >= kMinDigitsPrefix) {
        out.push_back(token_of(*tk, table_key, digits.substr(0, kMaxPrefix + 8)));
        return out;
    }
    for (const auto& w : words_of(query)) {
        auto t = token_of(*tk, table_key, w.prefix(kMaxPrefix));
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

namespace {

constexpr std::string_view kIndexedSql = "SELECT COUNT(1) FROM record_index WHERE tableKey = ?";
constexpr std::string_view kRecordsSql = "SELECT COUNT(1) FROM records WHERE tableKey = ?";

Result<bool> put_state(sqlite3* db, std::string_view table_key, const std::optional<std::string>& cursor,
                       std::int64_t indexed, std::int64_t total, bool complete) {
    Stmt st;
    if (sqlite3_prepare_v2(
            db,
            "INSERT INTO record_index_state (tableKey, version, cursor, indexed, complete, total) "
            "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(tableKey) DO UPDATE SET version = "
            "excluded.version, cursor = excluded.cursor, indexed = excluded.indexed, complete = "
            "excluded.complete, total = excluded.total",
            -1, &st.s, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    sqlite3_bind_text64(st.s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite3_bind_int(st.s, 2, kRecordIndexVersion);
    if (cursor)
        sqlite3_bind_text64(st.s, 3, cursor->data(), cursor->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    else
        sqlite3_bind_null(st.s, 3);
    sqlite3_bind_int64(st.s, 4, indexed);
    sqlite3_bind_int(st.s, 5, complete ? 1 : 0);
    sqlite3_bind_int64(st.s, 6, total);
    if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    return true;
}

Result<bool> drop_collection_index(sqlite3* db, std::string_view table_key) {
    for (const char* sql :
         {"DELETE FROM record_tokens WHERE rid IN (SELECT rowid FROM record_index WHERE tableKey = ?)",
          "DELETE FROM record_tokens_fill WHERE rid IN (SELECT rowid FROM record_index WHERE tableKey = ?)",
          "DELETE FROM record_index WHERE tableKey = ?",
          // Whatever the triggers left (totals of an index written without them) goes too.
          "DELETE FROM record_totals WHERE tableKey = ?"}) {
        Stmt st;
        if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
        sqlite3_bind_text64(st.s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    }
    return true;
}

// While a move runs the connection keeps a larger page cache (the index's
// B-trees outgrow SQLite's default 2 MB at a few thousand records, and then
// every step reads back from the file the pages the step before it wrote)
// and checkpoints less often (a step rewrites many of the pages the last
// one wrote; each checkpoint copies them into the file again). Both go back
// to what the connection had before when the move ends: a fixed "usual"
// value drifted from the store's own settings (web/data/db.ts) once.
constexpr int kMoveCacheKiB = 131072;
constexpr int kMoveCheckpointPages = 16000;

std::optional<std::int64_t> pragma_value(sqlite3* db, const char* sql) {
    Stmt st;
    if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK || sqlite3_step(st.s) != SQLITE_ROW)
        return std::nullopt;
    return sqlite3_column_int64(st.s, 0);
}

void set_move_pragmas(sqlite3* db, bool moving) {
    FunctionState* state = listed_state(db);
    if (!state) return;
    if (moving && !state->usual_cache) {
        state->usual_cache = pragma_value(db, "PRAGMA cache_size");
        state->usual_checkpoint = pragma_value(db, "PRAGMA wal_autocheckpoint");
        if (!state->usual_cache || !state->usual_checkpoint) {
            state->usual_cache.reset();
            return;
        }
        exec(db, "PRAGMA cache_size = -" + std::to_string(kMoveCacheKiB));
        exec(db, "PRAGMA wal_autocheckpoint = " + std::to_string(kMoveCheckpointPages));
    } else if (!moving && state->usual_cache) {
        exec(db, "PRAGMA cache_size = " + std::to_string(*state->usual_cache));
        exec(db, "PRAGMA wal_autocheckpoint = " + std::to_string(*state->usual_checkpoint));
        state->usual_cache.reset();
        state->usual_checkpoint.reset();
    }
}

// A step's own commit need not reach the disk at once: a step lost to a
// power cut is done again from the cursor that was saved before it. The
// next commit of the store's usual level (a sale) syncs the log and every
// step in it. Only when the step is a transaction of its own: inside the
// caller's, the caller's level holds.
struct RelaxedSync {
    sqlite3* db;
    int level = -1;
    explicit RelaxedSync(sqlite3* d) : db(d) {
        if (!sqlite3_get_autocommit(db)) return;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA synchronous", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            level = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
        if (level > 1) exec(db, "PRAGMA synchronous = NORMAL");
    }
    ~RelaxedSync() {
        if (level > 1) exec(db, "PRAGMA synchronous = " + std::to_string(level));
    }
    RelaxedSync(const RelaxedSync&) = delete;
    RelaxedSync& operator=(const RelaxedSync&) = delete;
};

// The tokens waiting in record_tokens_fill into record_tokens, sorted, so
// the merge walks the token tree once. Every collection's waiting tokens go
// at once: picking one collection's out cost a lookup per token, three
// times, and tokens of a collection still filling do no harm in
// record_tokens (its windows say it is incomplete; a write of one of its
// records drops its tokens from both tables). From a quarter of the tokens
// already there, the rid index (which sorted tokens reach in any order,
// all over its tail) is made again after them: one sort costs less than
// that many inserts at random places once the index outgrows the cache.
Result<bool> merge_filled_tokens(sqlite3* db) {
    auto count = [db](const char* sql) -> Result<std::int64_t> {
        Stmt st;
        if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK || sqlite3_step(st.s) != SQLITE_ROW)
            return fail(sqlite3_errmsg(db));
        return sqlite3_column_int64(st.s, 0);
    };
    auto waiting = count("SELECT COUNT(1) FROM record_tokens_fill");
    if (!waiting) return fail(waiting.error());
    if (waiting.value() == 0) return true;
    auto present = count("SELECT COUNT(1) FROM record_tokens");
    if (!present) return fail(present.error());
    const bool remake = waiting.value() * 4 >= present.value();
    if (remake) {
        auto dropped = exec(db, "DROP INDEX IF EXISTS idx_record_tokens_rid");
        if (!dropped) return fail(dropped.error());
    }
    auto merged = exec(db,
                       "INSERT OR IGNORE INTO record_tokens (token, rid) SELECT token, rid FROM "
                       "record_tokens_fill ORDER BY token, rid");
    if (!merged) return fail(merged.error());
    auto cleared = exec(db, "DELETE FROM record_tokens_fill");
    if (!cleared) return fail(cleared.error());
    if (remake) return exec(db, "CREATE INDEX IF NOT EXISTS idx_record_tokens_rid ON record_tokens(rid)");
    return true;
}

// The index rows past `rid` added to the running totals, a group at a time:
// what the insert trigger adds row by row (the same bucket and codes, a
// missing total row made first).
Result<bool> add_totals_after(sqlite3* db, std::int64_t rid) {
    std::string codes, match;
    for (std::string_view c : kTotalColumns) {
        codes += ", " + std::string(c);
        match += " AND t." + std::string(c) + " IS g." + std::string(c);
    }
    const std::string groups = "WITH g AS (SELECT tableKey, " + bucket_of("at") + " AS bucket" + codes +
                               ", COUNT(1) AS gn, TOTAL(amount) AS gamount, TOTAL(qty) AS gqty FROM "
                               "record_index WHERE rowid > ?1 GROUP BY 1, 2, 3, 4, 5, 6, 7) ";
    const std::string matched = "t.tableKey = g.tableKey AND t.bucket IS g.bucket" + match;
    for (const std::string& sql :
         {groups + "INSERT INTO record_totals (tableKey, bucket" + codes +
              ", n, amount, qty) SELECT tableKey, bucket" + codes +
              ", 0, 0, 0 FROM g WHERE NOT EXISTS (SELECT 1 FROM record_totals t WHERE " + matched + ")",
          groups +
              "UPDATE record_totals AS t SET n = n + g.gn, amount = amount + g.gamount, qty = qty + g.gqty "
              "FROM g WHERE " +
              matched}) {
        Stmt st;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
        sqlite3_bind_int64(st.s, 1, rid);
        if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    }
    return true;
}

// ---- the move's rows, opened on worker threads ----------------------------------------------

// One column of an index row as the extraction made it.
struct Cell {
    int type = SQLITE_NULL;
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

constexpr std::size_t kIndexCells = kColumns.size() - 1;  // every column but id

// A record of a move step: read by the writer, opened and indexed by a
// worker, written by the writer in key order.
struct MovedRow {
    std::string id;
    std::string stored;
    bool text = false;  // a value that is not text indexes as an empty row
    std::array<Cell, kIndexCells> cells;
    std::vector<std::int64_t> tokens;
};

// What one worker needs to index rows: its own connection in memory (SQLite
// connections are not shared across threads) running the triggers' own
// extraction, so a row the move indexes reads exactly as its next write
// would index it; its own cipher context; the step's token key, read-only.
class RowIndexer {
public:
    RowIndexer(std::string_view table_key, const records::DataKey* key, const TokenKey* token_key)
        : table_key_(table_key), token_key_(token_key) {
        if (key) opener_.emplace(*key);
    }
    ~RowIndexer() {
        sqlite3_finalize(select_);
        sqlite3_close_v2(mem_);
    }
    RowIndexer(const RowIndexer&) = delete;
    RowIndexer& operator=(const RowIndexer&) = delete;

    Result<bool> open() {
        if (sqlite3_open_v2(":memory:", &mem_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            return fail(mem_ ? sqlite3_errmsg(mem_) : "out of memory");
        auto json = add_json_functions(mem_);
        if (!json) return json;
        // Only this collection's extraction: `tk` is the same on every row.
        const std::string sql = index_select("?1", "NULL", "?2", "", collection_of(table_key_));
        if (sqlite3_prepare_v2(mem_, sql.c_str(), -1, &select_, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(mem_));
        sqlite3_bind_text64(select_, 1, table_key_.data(), table_key_.size(), SQLITE_STATIC, SQLITE_UTF8);
        return true;
    }

    Result<bool> index(MovedRow& row) {
        bool opened = false;
        if (row.text) {
            if (row.stored.rfind("enc:v1:", 0) == 0) {
                opened = opener_ && opener_->open(row.stored, plain_);
            } else {
                plain_.assign(row.stored);
                opened = true;
            }
            opened = opened && keep_as_record(plain_);
        }
        std::optional<std::string_view> plain;
        if (opened) plain = plain_;
        if (plain)
            sqlite3_bind_text64(select_, 2, plain->data(), plain->size(), SQLITE_STATIC, SQLITE_UTF8);
        else
            sqlite3_bind_null(select_, 2);
        if (sqlite3_step(select_) != SQLITE_ROW) {
            std::string error = sqlite3_errmsg(mem_);
            sqlite3_reset(select_);
            return fail(error);
        }
        for (std::size_t k = 0; k < kIndexCells; ++k) {
            const int column = static_cast<int>(k) + 2;  // after tk and id
            Cell& cell = row.cells[k];
            cell.type = sqlite3_column_type(select_, column);
            switch (cell.type) {
                case SQLITE_INTEGER:
                    cell.i = sqlite3_column_int64(select_, column);
                    break;
                case SQLITE_FLOAT:
                    cell.d = sqlite3_column_double(select_, column);
                    break;
                case SQLITE_TEXT:
                case SQLITE_BLOB:
                    cell.type = SQLITE_TEXT;  // as CAST(… AS TEXT) leaves it
                    cell.s.assign(reinterpret_cast<const char*>(sqlite3_column_text(select_, column)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(select_, column)));
                    break;
                default:
                    cell.type = SQLITE_NULL;
            }
        }
        sqlite3_reset(select_);
        sqlite3_bind_null(select_, 2);
        if (plain && token_key_) row.tokens = record_tokens(*token_key_, table_key_, *plain);
        row.stored.clear();
        row.stored.shrink_to_fit();
        return true;
    }

private:
    std::string_view table_key_;
    const TokenKey* token_key_;
    std::optional<records::ValueOpener> opener_;
    std::string plain_;
    sqlite3* mem_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

// Rows a worker takes at a time, and how many workers a step may use: the
// cores but one (the writer, the window and its reads need theirs), four at
// most (past that the single writer is the limit).
constexpr std::size_t kMoveChunkRows = 32;
std::size_t move_workers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

}  // namespace

MoveWorkerProbe& move_worker_probe() {
    static MoveWorkerProbe probe;
    return probe;
}

namespace {

// Indexes `rows` on worker threads and hands each to `write` on the calling
// thread, in order, as soon as it and every row before it are indexed. The
// first failure, a worker's or the writer's, stops the rest; every worker
// has ended when this returns.
Result<bool> index_rows_in_order(std::vector<MovedRow>& rows, std::string_view table_key,
                                 const records::DataKey* key, const TokenKey* token_key,
                                 const std::function<Result<bool>(MovedRow&)>& write) {
    const std::size_t chunks = (rows.size() + kMoveChunkRows - 1) / kMoveChunkRows;
    auto index_chunk = [&](RowIndexer& indexer, std::size_t c) -> Result<bool> {
        const std::size_t end = std::min(rows.size(), (c + 1) * kMoveChunkRows);
        try {
            for (std::size_t k = c * kMoveChunkRows; k < end; ++k) {
                if (const auto& probe = move_worker_probe()) probe(k);
                auto r = indexer.index(rows[k]);
                if (!r) return r;
            }
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        return true;
    };
    auto write_chunk = [&](std::size_t c) -> Result<bool> {
        const std::size_t end = std::min(rows.size(), (c + 1) * kMoveChunkRows);
        for (std::size_t k = c * kMoveChunkRows; k < end; ++k) {
            auto r = write(rows[k]);
            if (!r) return r;
        }
        return true;
    };
    // A step of one chunk is not worth a thread.
    if (chunks <= 1) {
        RowIndexer indexer(table_key, key, token_key);
        auto ready = indexer.open();
        if (!ready) return fail("indexing a record: " + ready.error());
        for (std::size_t c = 0; c < chunks; ++c) {
            auto indexed = index_chunk(indexer, c);
            if (!indexed) return fail("indexing a record: " + indexed.error());
            auto written = write_chunk(c);
            if (!written) return written;
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(chunks, 0);
    std::optional<std::string> failure;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        std::optional<std::string> error;
        try {
            RowIndexer indexer(table_key, key, token_key);
            auto ready = indexer.open();
            if (!ready) error = ready.error();
            while (!error && !stop.load()) {
                const std::size_t c = next.fetch_add(1);
                if (c >= chunks) break;
                auto indexed = index_chunk(indexer, c);
                if (!indexed) {
                    error = indexed.error();
                    break;
                }
                std::lock_guard lock(mutex);
                done[c] = 1;
                changed.notify_all();
            }
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unknown failure";
        }
        if (error) {
            std::lock_guard lock(mutex);
            if (!failure) failure = "indexing a record: " + *error;
            stop = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    struct Join {
        std::vector<std::thread>& threads;
        std::atomic<bool>& stop;
        ~Join() {
            stop = true;
            for (auto& t : threads) t.join();
        }
    } join{workers, stop};
    const std::size_t n = std::min(move_workers(), chunks);
    for (std::size_t w = 0; w < n; ++w) workers.emplace_back(work);
    for (std::size_t c = 0; c < chunks; ++c) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return done[c] || failure; });
            if (failure) return fail(*failure);
        }
        auto written = write_chunk(c);
        if (!written) return written;
    }
    return true;
}

// Indexes the next `batch` rows of a collection after `low` and writes them
// inside the caller's savepoint. The rows' former tokens leave first (a
// record written meanwhile was indexed by its own write, and is indexed
// again here from the same text); `last` becomes the last key moved.
Result<std::size_t> move_rows(sqlite3* db, std::string_view table_key, const std::string& low, int batch,
                              std::string& last) {
    const std::string high = std::string(table_key) + ":;";  // just past every "<tableKey>::…"
    std::vector<MovedRow> rows;
    {
        Stmt st;
        if (sqlite3_prepare_v2(db,
                               "SELECT pk, id, value FROM records WHERE pk > ? AND pk < ? AND +tableKey = ? "
                               "ORDER BY pk LIMIT ?",
                               -1, &st.s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
        sqlite3_bind_text64(st.s, 1, low.data(), low.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(st.s, 2, high.data(), high.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(st.s, 3, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_int(st.s, 4, batch);
        rows.reserve(static_cast<std::size_t>(batch));
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            MovedRow& row = rows.emplace_back();
            row.id.assign(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1)),
                          static_cast<std::size_t>(sqlite3_column_bytes(st.s, 1)));
            row.text = sqlite3_column_type(st.s, 2) == SQLITE_TEXT;
            if (row.text)
                row.stored.assign(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 2)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(st.s, 2)));
            last.assign(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)),
                        static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
        }
        if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    }
    if (rows.empty()) return std::size_t{0};

    // A collection without searched texts has no tokens to drop or to make.
    const bool searched = !collection_of(table_key)->tokens.empty();
    if (searched) {
        // Driven by the step's key range: a join the planner may start from
        // the whole index made every step cost the collection.
        for (const char* sql :
             {"DELETE FROM record_tokens WHERE rid IN (SELECT rowid FROM record_index WHERE tableKey = ?3 "
              "AND "
              "id IN (SELECT id FROM records WHERE pk > ?1 AND pk <= ?2 AND +tableKey = ?3))",
              "DELETE FROM record_tokens_fill WHERE rid IN (SELECT rowid FROM record_index WHERE tableKey = "
              "?3 "
              "AND id IN (SELECT id FROM records WHERE pk > ?1 AND pk <= ?2 AND +tableKey = ?3))"}) {
            Stmt st;
            if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
            sqlite3_bind_text64(st.s, 1, low.data(), low.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            sqlite3_bind_text64(st.s, 2, last.data(), last.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            sqlite3_bind_text64(st.s, 3, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            if (sqlite3_step(st.s) != SQLITE_DONE) return fail(sqlite3_errmsg(db));
        }
    }

    // The statements the writer runs for every row, prepared once a step. A
    // row is new to the index but for the few records written meanwhile,
    // which take the update (and the totals' update trigger) instead.
    std::string values = "?1, ?2";
    for (std::size_t k = 0; k < kIndexCells; ++k) values += ", ?" + std::to_string(k + 3);
    const std::string insert_sql = "INSERT INTO record_index (" + column_list() + ") VALUES (" + values + ")";
    Stmt insert, upsert;
    for (auto [st, sql] : {std::pair{&insert, insert_sql + " ON CONFLICT(tableKey, id) DO NOTHING"},
                           std::pair{&upsert, insert_sql + " ON CONFLICT(tableKey, id) DO UPDATE SET " +
                                                  upsert_set() + " RETURNING rowid"}}) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st->s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
        sqlite3_bind_text64(st->s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    // Tokens wait in record_tokens_fill, in the order they are made, and
    // reach record_tokens sorted when the collection's last step merges
    // them: put straight into record_tokens, a step's tokens land all over
    // its tree, and each step rewrote most of its pages (a customer's
    // prefixes cost hundreds of microseconds and kilobytes written). Put
    // several to a statement: a customer has dozens.
    constexpr int kTokensAtOnce = 16;
    Stmt put_token, put_tokens;
    if (searched) {
        std::string many = "INSERT OR IGNORE INTO record_tokens_fill (token, rid) VALUES (?, ?)";
        const std::string one = many;
        for (int k = 1; k < kTokensAtOnce; ++k) many += ", (?, ?)";
        if (sqlite3_prepare_v2(db, one.c_str(), -1, &put_token.s, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db, many.c_str(), -1, &put_tokens.s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
    }

    auto bind_row = [](sqlite3_stmt* st, const MovedRow& row) {
        sqlite3_bind_text64(st, 2, row.id.data(), row.id.size(), SQLITE_STATIC, SQLITE_UTF8);
        for (std::size_t k = 0; k < kIndexCells; ++k) {
            const Cell& cell = row.cells[k];
            const int at = static_cast<int>(k) + 3;
            switch (cell.type) {
                case SQLITE_INTEGER:
                    sqlite3_bind_int64(st, at, cell.i);
                    break;
                case SQLITE_FLOAT:
                    sqlite3_bind_double(st, at, cell.d);
                    break;
                case SQLITE_TEXT:
                    sqlite3_bind_text64(st, at, cell.s.data(), cell.s.size(), SQLITE_STATIC, SQLITE_UTF8);
                    break;
                default:
                    sqlite3_bind_null(st, at);
            }
        }
    };
    auto run = [db](sqlite3_stmt* st) -> Result<bool> {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
        return true;
    };
    auto write = [&](MovedRow& row) -> Result<bool> {
        bind_row(insert.s, row);
        auto inserted = run(insert.s);
        if (!inserted) return inserted;
        std::int64_t rid = sqlite3_last_insert_rowid(db);
        if (sqlite3_changes(db) == 0) {
            bind_row(upsert.s, row);
            if (sqlite3_step(upsert.s) != SQLITE_ROW) {
                sqlite3_reset(upsert.s);
                return fail(sqlite3_errmsg(db));
            }
            rid = sqlite3_column_int64(upsert.s, 0);
            auto updated = run(upsert.s);
            if (!updated) return updated;
        }
        std::size_t k = 0;
        for (; k + kTokensAtOnce <= row.tokens.size(); k += kTokensAtOnce) {
            for (int t = 0; t < kTokensAtOnce; ++t) {
                sqlite3_bind_int64(put_tokens.s, 2 * t + 1, row.tokens[k + static_cast<std::size_t>(t)]);
                sqlite3_bind_int64(put_tokens.s, 2 * t + 2, rid);
            }
            auto put = run(put_tokens.s);
            if (!put) return put;
        }
        for (; k < row.tokens.size(); ++k) {
            sqlite3_bind_int64(put_token.s, 1, row.tokens[k]);
            sqlite3_bind_int64(put_token.s, 2, rid);
            auto put = run(put_token.s);
            if (!put) return put;
        }
        row = MovedRow{};
        return true;
    };

    // The rows this step adds to the index are the ones past the last rowid
    // now (an update keeps its rowid, and its trigger keeps the totals):
    // their totals are added by group once the rows are in, a few
    // statements where a trigger per row was most of the writer's time.
    // Rowids near their end are handed out at random: triggers then.
    std::int64_t last_rid = 0;
    {
        Stmt st;
        if (sqlite3_prepare_v2(db, "SELECT coalesce(max(rowid), 0) FROM record_index", -1, &st.s, nullptr) !=
                SQLITE_OK ||
            sqlite3_step(st.s) != SQLITE_ROW)
            return fail(sqlite3_errmsg(db));
        last_rid = sqlite3_column_int64(st.s, 0);
    }
    FunctionState* state = listed_state(db);
    const bool deferred = state && last_rid < INT64_MAX - static_cast<std::int64_t>(rows.size()) - 1;
    struct Live {
        FunctionState* state;
        ~Live() {
            if (state) state->totals_deferred = false;
        }
    } live{deferred ? state : nullptr};
    if (deferred) state->totals_deferred = true;

    // Sealed values open under the key as it is now; tokens need it too.
    const auto key = move_key(db);
    const auto token_key_ = key && searched ? token_key(*key) : nullptr;
    auto moved = index_rows_in_order(rows, table_key, key.get(), token_key_.get(), write);
    if (!moved) return fail(moved.error());
    if (deferred) {
        state->totals_deferred = false;
        auto added = add_totals_after(db, last_rid);
        if (!added) return fail(added.error());
    }
    return rows.size();
}

// One step inside the caller's savepoint. Counting a collection costs the
// collection, so a step never does: the state keeps the count made when the
// move began and the rows indexed since, and only the last step counts again.
Result<IndexProgress> step_in(sqlite3* db, std::string_view table_key, int batch) {
    IndexProgress p;
    std::optional<std::string> cursor;
    int version = 0;
    bool complete = false;
    bool known = false;
    std::int64_t indexed = 0;
    std::int64_t total = 0;
    {
        Stmt st;
        if (sqlite3_prepare_v2(
                db,
                "SELECT version, cursor, complete, indexed, total FROM record_index_state WHERE tableKey = ?",
                -1, &st.s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
        sqlite3_bind_text64(st.s, 1, table_key.data(), table_key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            known = true;
            version = sqlite3_column_int(st.s, 0);
            if (sqlite3_column_type(st.s, 1) == SQLITE_TEXT)
                cursor = reinterpret_cast<const char*>(sqlite3_column_text(st.s, 1));
            complete = sqlite3_column_int(st.s, 2) == 1;
            indexed = sqlite3_column_int64(st.s, 3);
            total = sqlite3_column_int64(st.s, 4);
        } else if (rc != SQLITE_DONE) {
            return fail(sqlite3_errmsg(db));
        }
    }
    if (known && version == kRecordIndexVersion && complete) {
        // An index that lost step with its records (written by a program
        // without it) is built again.
        auto records = count_of(db, std::string(kRecordsSql), table_key);
        if (!records) return fail(records.error());
        auto in_index = count_of(db, std::string(kIndexedSql), table_key);
        if (!in_index) return fail(in_index.error());
        if (in_index.value() == records.value()) {
            p.indexed = p.total = records.value();
            p.complete = true;
            return p;
        }
        known = false;
    }
    if (!known || version != kRecordIndexVersion) {
        auto dropped = drop_collection_index(db, table_key);
        if (!dropped) return fail(dropped.error());
        cursor.reset();
        indexed = 0;
        total = 0;
    }
    if (!cursor || total == 0) {
        auto records = count_of(db, std::string(kRecordsSql), table_key);
        if (!records) return fail(records.error());
        total = records.value();
    }
    if (!cursor) {
        // A fill larger than a step and than the index already holds runs
        // without the index rows' secondary indexes: a step's rows land all
        // over each of them, so every step rewrote most of their pages (the
        // move wrote kilobytes a row, and more as the store grew). They are
        // made once, sorted, when the last such fill ends; windows of a
        // collection completed meanwhile read right, only slower.
        auto others = count_of(db, "SELECT COUNT(1) FROM record_index WHERE tableKey <> ?", table_key);
        if (!others) return fail(others.error());
        if (total > batch && total >= others.value()) {
            auto listed =
                run_bound(db, "INSERT OR IGNORE INTO record_index_bulk (tableKey) VALUES (?)", table_key);
            if (!listed) return fail(listed.error());
            for (const char* statement : kDropRowIndexes) {
                auto dropped = exec(db, statement);
                if (!dropped) return fail(dropped.error());
            }
        }
    }
    // The next rows in key order: pk is "<tableKey>::<id>", so a collection's
    // rows lie together and the cursor survives VACUUM, unlike a rowid.
    const std::string low = cursor ? *cursor : std::string(table_key) + "::";
    std::string last;
    auto moved = move_rows(db, table_key, low, batch, last);
    if (!moved) return fail(moved.error());
    if (moved.value() > 0) cursor = last;
    p.complete = moved.value() < static_cast<std::size_t>(batch);
    if (p.complete) {
        // A collection no longer indexed would keep the list from emptying.
        auto unlisted = run_bound(
            db,
            "DELETE FROM record_index_bulk WHERE tableKey = ? OR tableKey NOT IN (" + indexed_list() + ")",
            table_key);
        if (!unlisted) return fail(unlisted.error());
        auto merged = merge_filled_tokens(db);
        if (!merged) return fail(merged.error());
        auto made = make_row_indexes_unless_bulk(db);
        if (!made) return fail(made.error());
        auto records = count_of(db, std::string(kRecordsSql), table_key);
        if (!records) return fail(records.error());
        auto in_index = count_of(db, std::string(kIndexedSql), table_key);
        if (!in_index) return fail(in_index.error());
        p.total = records.value();
        p.indexed = in_index.value();
    } else {
        // Sales rung meanwhile may pass the count made at the start.
        p.indexed = indexed + static_cast<std::int64_t>(moved.value());
        p.total = std::max(total, p.indexed);
    }
    auto saved = put_state(db, table_key, cursor, p.indexed, p.total, p.complete);
    if (!saved) return fail(saved.error());
    return p;
}

}  // namespace

Result<IndexProgress> index_step(sqlite3* db, std::string_view table_key, int batch) {
    if (!is_indexed_collection(table_key))
        return fail("the collection " + std::string(table_key) + " has no index");
    RelaxedSync relaxed(db);
    auto begun = exec(db, "SAVEPOINT kestrova_index_step");
    if (!begun) return fail(begun.error());
    auto p = step_in(db, table_key, std::max(1, batch));
    if (!p) {
        exec(db, "ROLLBACK TO kestrova_index_step");
        exec(db, "RELEASE kestrova_index_step");
        set_move_pragmas(db, false);
        return p;
    }
    auto done = exec(db, "RELEASE kestrova_index_step");
    if (!done) return fail(done.error());
    set_move_pragmas(db, !p.value().complete);
    return p;
}

Result<IndexProgress> reindex_collection(sqlite3* db, std::string_view table_key) {
    if (!is_indexed_collection(table_key)) return IndexProgress{0, 0, true};
    auto reset = exec(db, "DELETE FROM record_index_state WHERE tableKey = " + quoted(table_key));
    if (!reset) return fail(reset.error());
    for (;;) {
        auto p = index_step(db, table_key, 5000);
        if (!p || p.value().complete) return p;
    }
}

Result<std::string> read_window(sqlite3* db, const records::DataKey* key, const Json& args) {
    std::string table_key;
    auto filter = build_filter(key, args, table_key);
    if (!filter) return fail(filter.error());
    std::string order = "at";
    if (auto o = args.find("order"); o != args.end() && !o->is_null()) {
        if (!o->is_string() || !known_column(o->get<std::string>())) return fail("window: unknown order");
        order = o->get<std::string>();
    }
    bool desc = false;
    if (auto d = args.find("desc"); d != args.end() && d->is_boolean()) desc = d->get<bool>();
    std::int64_t offset = 0;
    std::int64_t limit = 50;
    if (auto o = args.find("offset"); o != args.end() && o->is_number_integer())
        offset = std::max<std::int64_t>(0, o->get<std::int64_t>());
    if (auto l = args.find("limit"); l != args.end() && l->is_number_integer())
        limit = std::clamp<std::int64_t>(l->get<std::int64_t>(), 0, kMaxLimit);
    const char* dir = desc ? " DESC" : " ASC";

    auto total = [&]() -> Result<std::int64_t> {
        Stmt st;
        const std::string sql = "SELECT COUNT(1) FROM record_index i WHERE " + filter.value().sql;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
        auto bound = bind_filter(db, st.s, filter.value());
        if (!bound) return fail(bound.error());
        if (sqlite3_step(st.s) != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        return sqlite3_column_int64(st.s, 0);
    }();
    if (!total) return fail(total.error());

    std::string items;
    std::int64_t failed = 0;
    {
        Stmt st;
        const std::string sql =
            "SELECT r.value FROM record_index i JOIN records r ON r.pk = i.tableKey || '::' || i.id "
            "WHERE " +
            filter.value().sql + " ORDER BY i." + order + dir + ", i.id" + dir + " LIMIT ? OFFSET ?";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK)
            return fail(sqlite3_errmsg(db));
        auto bound = bind_filter(db, st.s, filter.value());
        if (!bound) return fail(bound.error());
        const int n = static_cast<int>(filter.value().values.size());
        sqlite3_bind_int64(st.s, n + 1, limit);
        sqlite3_bind_int64(st.s, n + 2, offset);
        int rc;
        while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
            if (sqlite3_column_type(st.s, 0) != SQLITE_TEXT) continue;
            std::string_view stored(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)),
                                    static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
            if (!append_opened(items, key, stored)) ++failed;
        }
        if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    }
    auto complete = collection_complete(db, table_key);
    if (!complete) return fail(complete.error());
    return "{\"rows\":[" + items + "],\"total\":" + std::to_string(total.value()) +
           ",\"complete\":" + (complete.value() ? "true" : "false") +
           ",\"failed\":" + std::to_string(failed) + "}";
}

namespace {

// Sums over the index rows, by SQL.
Result<Json> rows_sums(sqlite3* db, const records::DataKey* key, const Json& args, const std::string& group) {
    std::string table_key;
    auto filter = build_filter(key, args, table_key);
    if (!filter) return fail(filter.error());
    const std::string sql = "SELECT " + (group.empty() ? std::string("NULL") : "i." + group) +
                            ", COUNT(1), TOTAL(i.amount), TOTAL(i.qty) FROM record_index i WHERE " +
                            filter.value().sql +
                            (group.empty() ? "" : " GROUP BY i." + group + " ORDER BY i." + group);
    return sums_of(db, sql, filter.value().values);
}

// An integral time a range bound may hold, within reach of the buckets.
std::optional<std::int64_t> time_bound(const Json& v) {
    constexpr std::int64_t kReach = 1'000'000'000'000'000;  // ms: about 31,000 years either side of 1970
    if (v.is_number_integer()) {
        const auto t = v.get<std::int64_t>();
        if (t > -kReach && t < kReach) return t;
    } else if (v.is_number_float()) {
        const double t = v.get<double>();
        constexpr auto kReachMs = static_cast<double>(kReach);
        if (t > -kReachMs && t < kReachMs && t == static_cast<double>(static_cast<std::int64_t>(t)))
            return static_cast<std::int64_t>(t);
    }
    return std::nullopt;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && (a < 0)); }

// A sum the running totals can answer: codes in `where` and `groupBy`, a
// range over `at` (or none) and no search. The whole buckets inside the
// range come from the totals, the partial ones at either end from the index
// rows, so the answer is the rows' sum whatever the bucket width. Nothing
// (nullopt) when the totals cannot answer or would not pay: a range within
// two buckets is read from the rows through the time index.
std::optional<Result<Json>> totals_sums(sqlite3* db, const records::DataKey* key, const Json& args,
                                        const std::string& group) {
    if (auto s = args.find("search"); s != args.end() && s->is_string() && !s->get<std::string>().empty())
        return std::nullopt;
    if (!group.empty() && !total_column(group)) return std::nullopt;
    if (auto w = args.find("where"); w != args.end() && !w->is_null()) {
        if (!w->is_object()) return std::nullopt;
        for (auto it = w->begin(); it != w->end(); ++it)
            if (!total_column(it.key())) return std::nullopt;
    }
    std::optional<std::int64_t> from, to;
    bool ranged = false;
    if (auto r = args.find("range"); r != args.end() && !r->is_null()) {
        if (!r->is_object()) return std::nullopt;
        auto field = r->find("field");
        if (field == r->end() || *field != "at") return std::nullopt;
        ranged = true;
        for (auto [name, bound] : {std::pair{"from", &from}, std::pair{"to", &to}})
            if (auto v = r->find(name); v != r->end() && !v->is_null()) {
                *bound = time_bound(*v);
                if (!*bound) return std::nullopt;
            }
    }
    // Whole buckets: [lo, hi) in bucket numbers.
    std::optional<std::int64_t> lo, hi;
    if (from) lo = -floor_div(-*from, kBucketMs);
    if (to) hi = floor_div(*to, kBucketMs);
    if (lo && hi && *lo >= *hi) return std::nullopt;

    Json unranged = args;
    unranged.erase("range");
    unranged.erase("search");
    std::string table_key;
    auto filter = build_filter(key, unranged, table_key);
    if (!filter) return Result<Json>(fail(filter.error()));
    std::string sql = "SELECT " + (group.empty() ? std::string("NULL") : "i." + group) +
                      ", SUM(i.n), TOTAL(i.amount), TOTAL(i.qty) FROM record_totals i WHERE " +
                      filter.value().sql;
    std::vector<Json> values = filter.value().values;
    if (ranged) sql += " AND i.bucket IS NOT NULL";
    if (lo) {
        sql += " AND i.bucket >= ?";
        values.emplace_back(*lo);
    }
    if (hi) {
        sql += " AND i.bucket < ?";
        values.emplace_back(*hi);
    }
    if (!group.empty()) sql += " GROUP BY i." + group;
    auto whole = sums_of(db, sql, values);
    if (!whole) return Result<Json>(fail(whole.error()));

    std::vector<Json> parts = {std::move(whole).value()};
    auto edge = [&](std::int64_t a, std::int64_t b) -> Result<bool> {
        if (a >= b) return true;
        Json part = unranged;
        part["range"] = {{"field", "at"}, {"from", a}, {"to", b}};
        auto sums = rows_sums(db, key, part, group);
        if (!sums) return fail(sums.error());
        parts.push_back(std::move(sums).value());
        return true;
    };
    if (from) {
        auto e = edge(*from, *lo * kBucketMs);
        if (!e) return Result<Json>(fail(e.error()));
    }
    if (to) {
        auto e = edge(*hi * kBucketMs, *to);
        if (!e) return Result<Json>(fail(e.error()));
    }

    struct Acc {
        std::int64_t count = 0;
        double amount = 0, qty = 0;
    };
    std::map<Json, Acc> merged;  // Json orders null, numbers, texts as SQLite does
    if (group.empty()) merged[Json()] = {};
    for (const auto& part : parts)
        for (const auto& row : part) {
            auto& acc = merged[row["key"]];
            acc.count += row["count"].get<std::int64_t>();
            acc.amount += row["amount"].get<double>();
            acc.qty += row["qty"].get<double>();
        }
    Json out = Json::array();
    for (const auto& [k, acc] : merged)
        out.push_back({{"key", k}, {"count", acc.count}, {"amount", acc.amount}, {"qty", acc.qty}});
    return Result<Json>(std::move(out));
}

}  // namespace

Result<Json> read_sums(sqlite3* db, const records::DataKey* key, const Json& args) {
    std::string group;
    if (auto g = args.find("groupBy"); g != args.end() && !g->is_null()) {
        if (!g->is_string() || !known_column(g->get<std::string>()) || g->get<std::string>() == "id")
            return fail("window: unknown groupBy");
        group = g->get<std::string>();
    }
    // The arguments are checked whole first, so a refusal reads the same
    // whichever way the sum is then made.
    std::string table_key;
    auto filter = build_filter(key, args, table_key);
    if (!filter) return fail(filter.error());
    if (auto fast = totals_sums(db, key, args, group)) return std::move(*fast);
    return rows_sums(db, key, args, group);
}

Result<std::string> read_one(sqlite3* db, const records::DataKey* key, std::string_view table_key,
                             std::string_view id) {
    Stmt st;
    if (sqlite3_prepare_v2(db, "SELECT value FROM records WHERE pk = ?", -1, &st.s, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(db));
    const std::string pk = std::string(table_key) + "::" + std::string(id);
    sqlite3_bind_text64(st.s, 1, pk.data(), pk.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    int rc = sqlite3_step(st.s);
    if (rc == SQLITE_DONE) return std::string("null");
    if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
    if (sqlite3_column_type(st.s, 0) != SQLITE_TEXT) return std::string("null");
    std::string_view stored(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)),
                            static_cast<std::size_t>(sqlite3_column_bytes(st.s, 0)));
    std::string items;
    if (!append_opened(items, key, stored) || items.empty()) return std::string("null");
    return items;
}

}  // namespace kestrova::ext

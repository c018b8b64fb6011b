// Start-up failures end the process with 101 and one line on standard error
// before any window exists; the command line answers before anything is
// touched; the context is built on its own large-stack thread; the
// compiled-in configuration is what the program must carry.
#include <glib.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/run.h"

namespace fs = std::filesystem;
using namespace kestrova;

namespace {

// Outcome of one child run. exit_code stays -1 when the program could not be spawned or when a
// signal ended it, so neither case can pass for an expected code such as 0, 2 or 101.
struct ProcessResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs a program without a display and with folders of its own under home
// (data, cache, runtime), so it can neither open a window nor touch the
// user's files.
ProcessResult run_program(std::vector<std::string> args, const fs::path& home) {
    // g_get_environ hands back a copy, so the test's own environment stays as it is. Each
    // g_environ call consumes the array it is given and returns the one to use from then on, which
    // is why env is reassigned every time.
    gchar** env = g_get_environ();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WEBKIT_INSPECTOR_SERVER"})
        env = g_environ_unsetenv(env, name);
    // The data folder is home itself, not a subfolder, so anything the program creates there
    // appears directly under the folder that the tests list. The cache and run folders are only
    // named here, not created.
    env = g_environ_setenv(env, "XDG_DATA_HOME", home.c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_CACHE_HOME", (home / "cache").c_str(), TRUE);
    env = g_environ_setenv(env, "XDG_RUNTIME_DIR", (home / "run").c_str(), TRUE);
    env = g_environ_setenv(env, "HOME", home.c_str(), TRUE);
    // The pointers borrow the buffers of args, which is taken by value so that they are writable.
    // args must not change until the spawn returns, and the closing null is how g_spawn_sync finds
    // the end.
    std::vector<gchar*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    ProcessResult r;
    // Blocks until the child has ended and both its outputs are read to the end. No search flag is
    // given, so the first argument must be the path of the program; PATH is not consulted.
    if (g_spawn_sync(nullptr, argv.data(), env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status,
                     &error)) {
        // status is a wait status, not an exit code: an exit with 101 arrives as 101 * 256 =
        // 25856, and WEXITSTATUS takes the 101 back out.
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = out ? out : "";
        r.err = err ? err : "";
    } else {
        // ADD_FAILURE marks the test as failed but does not return, so the buffers and the
        // environment below are still freed. The caller then sees exit_code -1.
        ADD_FAILURE() << (error ? error->message : "spawn failed");
        g_clear_error(&error);
    }
    g_free(out);
    g_free(err);
    g_strfreev(env);
    return r;
}

ProcessResult run_probe(const std::string& mode, const fs::path& home) {
    return run_program({KESTROVA_CONTEXT_PROBE, mode}, home);
}

// Every file and folder under dir, as paths relative to it.
std::vector<std::string> everything_under(const fs::path& dir) {
    // The iterator throws if dir is missing, so dir must exist first; SetUp sees to that. The
    // order of entries is unspecified: callers that expect more than one entry would have to sort
    // before comparing.
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        found.push_back(fs::relative(e.path(), dir).string());
    return found;
}

// Gives each test an empty folder to use as the child's home. The process id keeps test processes
// that run at the same time apart, while tests within one process reuse the name one after
// another.
class StartFailure : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestrova-context-test-" + std::to_string(::getpid()));
        // Clears what an earlier run that ended before TearDown may have left under the same
        // process id; the listings below would otherwise report it.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Counts line ends, not lines: a message without its closing newline counts as 0. Expecting 1
// therefore also requires that the line is terminated.
int count_lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

TEST_F(StartFailure, a_context_construction_that_fails_ends_with_101_and_one_line_before_anything_starts) {
    ProcessResult r = run_probe("panic", dir_);
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("the generated application context panicked during creation"), std::string::npos)
        << r.err;
    // This is the text of the exception that the probe throws in panic mode, so the cause has to
    // reach the one line next to the general message.
    EXPECT_NE(r.err.find("configuration text unreadable"), std::string::npos) << r.err;
    // No log line and no folder: the shell never started, so no window either.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "br.com.kestrova.pdv"));
}

TEST_F(StartFailure, without_a_display_the_start_ends_with_101_and_one_portuguese_line_creating_nothing) {
    // XDG_RUNTIME_DIR points at this folder. It is made before the start, so the listing at the
    // end must hold "run" and nothing else.
    fs::create_directories(dir_ / "run");
    ProcessResult r = run_probe("context", dir_);
    EXPECT_EQ(r.exit_code, 101);
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("não há tela onde abrir a janela"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(everything_under(dir_), std::vector<std::string>{"run"});
}

// Asked of the real program without a display, over folders that must stay
// untouched: an administrator asks these over SSH.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* out;  // the start of standard output ("" for none)
    const char* err;  // found in standard error ("" for none)
};

TEST_F(StartFailure, the_command_line_is_answered_in_portuguese_before_any_display_or_folder) {
    // The first argument alone settles the answer: "--version --help" prints the version, and "--x
    // --help" fails with 2 although a known option follows. The version text must change together
    // with the one in the configuration test below.
    const std::vector<CommandLineCase> cases = {
        {"version", {"--version"}, 0, "Kestrova PDV 2.0.102\n", ""},
        {"version, short", {"-V"}, 0, "Kestrova PDV 2.0.102\n", ""},
        {"help", {"--help"}, 0, "Uso: kestrova-pdv [OPÇÃO]\n", ""},
        {"help, short", {"-h"}, 0, "Uso: kestrova-pdv [OPÇÃO]\n", ""},
        {"the first option decides", {"--version", "--help"}, 0, "Kestrova PDV 2.0.102\n", ""},
        {"unknown option", {"--depurar"}, 2, "", "opção desconhecida: '--depurar'"},
        {"an argument where none is taken", {"loja.db"}, 2, "", "opção desconhecida: 'loja.db'"},
        {"unknown before a known one", {"--x", "--help"}, 2, "", "kestrova-pdv --help"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{KESTROVA_PROGRAM};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = run_program(args, dir_);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.name;
        // rfind with position 0 can match only at the very start, so this is a prefix test. An
        // empty prefix matches any output, which is why the case of no output is checked
        // separately below.
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.name << ": " << r.out;
        if (*c.out == '\0') {
            EXPECT_EQ(r.out, "") << c.name;
        }
        if (*c.err == '\0') {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
        }
        // All cases share one folder, so something left behind by one case also fails the cases
        // after it; the first name reported is the one to look at.
        EXPECT_EQ(everything_under(dir_), std::vector<std::string>{}) << c.name;
    }
}

TEST_F(StartFailure, the_help_names_every_option_the_program_takes_and_where_the_shop_lives) {
    ProcessResult r = run_program({KESTROVA_PROGRAM, "--help"}, dir_);
    for (const char* part : {"--help", "--version", "-h", "-V", "br.com.kestrova.pdv", "TERM"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(ContextThread, runs_the_construction_on_a_named_thread_with_an_8_mib_stack) {
    // The construction writes these through reference captures on the other thread. They are read
    // only after the call has handed back its outcome, when the construction is over.
    std::size_t stack = 0;
    char name[32] = {};
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    auto outcome = app::build_context_on_thread([&] {
        pthread_attr_t attr;
        // Reads the attributes the running thread really has, not those that were asked for. It
        // may allocate inside attr, hence the destroy once the size is taken.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        other_thread = !pthread_equal(caller, pthread_self());
        return app::build_app_context(shell::EmbeddedAssets{});
    });
    ASSERT_TRUE(outcome.context.has_value()) << outcome.failure;
    EXPECT_TRUE(outcome.thread_started);
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_STREQ(name, app::kContextThreadName);
    // Linux keeps 16 bytes for a thread name, the closing null included. A longer name is refused
    // rather than cut, and the thread would keep the name it inherited.
    EXPECT_LE(std::string(app::kContextThreadName).size(), 15u);
}

TEST(ContextThread, a_failure_inside_the_construction_reaches_the_caller_as_text) {
    // The return type has to be written out: a lambda that only throws would be deduced as
    // returning void. The wording of bad_alloc belongs to the standard library, so only the
    // presence of a text is checked.
    auto outcome = app::build_context_on_thread([]() -> app::AppContext { throw std::bad_alloc(); });
    EXPECT_TRUE(outcome.thread_started);
    EXPECT_FALSE(outcome.context.has_value());
    EXPECT_FALSE(outcome.failure.empty());
}

TEST(ContextThread, a_thread_that_cannot_start_is_reported_and_nothing_runs) {
    bool ran = false;
    // The second argument is the stack size. 2^62 bytes is more than a process can address, so
    // creating the thread fails whatever memory the machine has, and ran shows that the
    // construction is not run on the caller's thread instead.
    auto outcome = app::build_context_on_thread(
        [&] {
            ran = true;
            return app::build_app_context(shell::EmbeddedAssets{});
        },
        std::size_t{1} << 62);
    EXPECT_FALSE(outcome.thread_started);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(outcome.context.has_value());
}

// No window has been created at this point, and the hook must count that as success, not as a
// failed start.
TEST(StartupHook, succeeds_when_there_is_no_main_window) { EXPECT_TRUE(app::maximize_main_window().ok()); }

TEST(Configuration, carries_the_product_window_and_package_of_the_build) {
    // Empty assets are enough here, because none of the values checked below come from the
    // embedded files.
    const app::AppContext ctx = app::build_app_context(shell::EmbeddedAssets{});
    EXPECT_EQ(ctx.config.product_name, "Kestrova PDV");
    // The version is held twice, in the configuration and in the package, and the command line
    // prints it as well. A new version has to change every one of these expectations together.
    EXPECT_EQ(ctx.config.version, "2.0.102");
    EXPECT_EQ(ctx.package.version, "2.0.102");
    EXPECT_EQ(ctx.package.name, "Kestrova PDV");
    EXPECT_EQ(ctx.package.package_name, "kestrova-pdv");
    EXPECT_EQ(ctx.package.description, "Kestrova PDV (Desktop)");
    EXPECT_EQ(ctx.config.identifier, "br.com.kestrova.pdv");
    const app::WindowConfig& w = ctx.config.window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Kestrova PDV");
    EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1280, 800));
    EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(1024, 700));
    EXPECT_TRUE(w.maximized);
    EXPECT_EQ(w.theme, "dark");
    EXPECT_FALSE(w.devtools);
    EXPECT_FALSE(w.zoom_hotkeys);
    EXPECT_EQ(ctx.config.updater.install_mode, "passive");
}

// Our scheme stands where the framework's application scheme stood, and the
// IPC needs no origin of its own: it is a message handler, not a request.
TEST(Configuration, the_page_policy_is_the_whole_text_of_the_build) {
    // The text is compared whole, so the order of the directives, the spacing and the final
    // semicolon count too. Any change to the policy has to be repeated here.
    const app::AppContext ctx = app::build_app_context(shell::EmbeddedAssets{});
    EXPECT_EQ(
        app::csp_text(ctx.config),
        "default-src 'self' asset: kestrova:; script-src 'self'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' asset: kestrova: data: blob:; font-src 'self' data:; connect-src 'self' https: wss:; "
        "media-src 'self' blob: data:; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; "
        "form-action 'none'; frame-src 'self' blob: data:;");
}

// Decodes padded base64 in the standard alphabet and answers an empty vector for malformed text.
// Decoding turns 4 characters into at most 3 bytes, so a buffer as long as the text is always
// enough.
std::vector<unsigned char> base64_decode(const std::string& text) {
    std::vector<unsigned char> out(text.size());
    std::size_t len = 0;
    // With no characters to ignore and no end pointer, a stray line break or trailing text makes
    // the whole decoding fail instead of being skipped.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return {};
    out.resize(len);
    return out;
}

// The updater verifies with this key; a malformed one would refuse every update.
TEST(Configuration, the_update_key_is_a_minisign_public_key_file_in_base64) {
    // Returns 0 the first time and 1 when the library is already initialised; only a negative
    // value is a failure.
    ASSERT_GE(sodium_init(), 0);
    const app::AppContext ctx = app::build_app_context(shell::EmbeddedAssets{});
    ASSERT_EQ(ctx.config.updater.endpoints.size(), 1u);
    EXPECT_EQ(ctx.config.updater.endpoints[0].rfind("https://", 0), 0u);
    EXPECT_TRUE(ctx.config.updater.endpoints[0].ends_with("/latest.json"));

    const std::string& pubkey = ctx.config.updater.pubkey;
    // The file is 39 characters of heading, 16 of key id, a newline, 56 of base64 and a newline:
    // 113 bytes. That makes 38 groups of 3, the last one padded, and 38 * 4 = 152 characters.
    ASSERT_EQ(pubkey.size(), 152u);
    auto file = base64_decode(pubkey);
    std::string text(file.begin(), file.end());
    const std::string head = "untrusted comment: minisign public key ";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string key_id_hex = text.substr(head.size(), newline - head.size());
    ASSERT_EQ(key_id_hex.size(), 16u);
    ASSERT_EQ(text.back(), '\n');
    // Takes what lies between the two newlines. With the first at index 55 the length is 113 - 55
    // - 2 = 56 characters, which decode to 42 bytes: 2 for the algorithm, 8 for the key id and 32
    // for the key.
    auto key = base64_decode(text.substr(newline + 1, text.size() - newline - 2));
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key[0], 'E');
    EXPECT_EQ(key[1], 'd');
    // The comment names the key id, written as a little-endian number.
    char expected_id[17];
    std::uint64_t id = 0;
    // Starts at the last id byte so that key[2] ends up lowest. Id bytes 01 02 03 04 05 06 07 08
    // give 0807060504030201, which the format below pads to 16 upper-case digits.
    for (int i = 9; i >= 2; --i) id = (id << 8) | key[i];
    std::snprintf(expected_id, sizeof expected_id, "%016llX", static_cast<unsigned long long>(id));
    EXPECT_EQ(key_id_hex, expected_id);
}

}  // namespace

// Installing an update: the package from a loopback HTTPS server, checked,
// then swapped in for a stand-in program in a temporary folder. Every
// failure must leave the installed file byte for byte as it was, no private
// file behind and the program running; success ends the process with code 0
// after starting the new file detached.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bridge_harness.h"
#include "platform/program_swap.h"
#include "platform/text.h"
#include "update_server.h"
#include "updater/commands.h"
#include "updater/minisign.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::Route;
using testing::UpdateServer;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file when this
// returns. An existing file is truncated but keeps its permissions.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

const std::string& stand_in() {
    static const std::string bytes = read_file(KESTROVA_UPDATE_STAND_IN);
    return bytes;
}

// Appended bytes tell the versions apart; the stand-in still runs.
std::string program_of(const std::string& version) {
    return stand_in() + "\n#kestrova-pdv " + version + "\n";
}

// The server and key pair are made once for the suite and shared, while the folder, the installed
// file and the recorded steps belong to a single test. A test must therefore publish its own
// routes before it installs.
class UpdaterInstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new UpdateServer();
        key_ = new KeyPair(make_key_pair());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete key_;
    }

    void SetUp() override {
        ASSERT_FALSE(stand_in().empty());
        installed_ = dir_.path() / "kestrova-pdv";
        write_file(installed_, program_of("2.0.102"));
        // The mode is set explicitly so that later checks can tell whether a replacement kept the
        // installed file's permissions.
        fs::permissions(installed_, fs::perms(0750));
        // The test's name becomes its path on the shared server. Without it, the checks for zero
        // hits on the package could count downloads made by another test.
        prefix_ = "/" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // The key is encoded exactly as in args(), so the page's key matches the built-in one. The
    // server's own CA is handed over because its certificate has to verify for the loopback HTTPS
    // requests to succeed.
    UpdaterBase base() const {
        return UpdaterBase{"2.0.102", platform::base64_encode(key_->public_file), "linux-x86_64",
                           server_->ca_pem()};
    }

    // The version goes into the trusted comment, which the signature also covers, so a signature
    // vouches for a version as well as for the bytes. Signing as 2.0.101 and offering as 2.0.103
    // gives the case of an old package passed off as newer.
    std::string sign(const std::string& bytes, const std::string& version, const KeyPair& by) const {
        auto sig = sign_prehashed(by.secret_file, prehash(bytes),
                                  update_trusted_comment(1, "kestrova-pdv", version));
        return platform::base64_encode(sig.value());
    }

    // Publishes a manifest offering `version` with the package at its own
    // path and, when given, the package's declared size.
    void offer(const std::string& version, const std::string& signature, Route package,
               std::optional<std::uint64_t> size = std::nullopt) {
        const std::string package_path = prefix_ + "/kestrova-pdv";
        package.content_type = "application/octet-stream";
        server_->set(package_path, std::move(package));
        // The entry is published under "linux-x86_64-bin", although base() says "linux-x86_64" and
        // args() names no target, so the installs here also depend on the lookup reaching the
        // "-bin" entry.
        Json entry = {{"url", server_->url(package_path)}, {"signature", signature}};
        // Without a declared size the field is left out entirely, and only the general download
        // limit then bounds the package.
        if (size) entry["size"] = *size;
        Json manifest = {{"version", version}, {"platforms", {{"linux-x86_64-bin", entry}}}};
        server_->set(prefix_ + "/latest.json", Route(200, manifest.dump()));
    }
    void offer_signed(const std::string& bytes, const std::string& version = "2.0.103") {
        offer(version, sign(bytes, version, *key_), Route(200, bytes));
    }

    Json args() const {
        return {{"config",
                 {{"endpoints", Json::array({server_->url(prefix_ + "/latest.json")})},
                  {"pubkey", platform::base64_encode(key_->public_file)},
                  {"timeoutMs", 180000}}}};
    }

    // Records instead of starting and ending, for the failure paths.
    UpdaterEnv recording_env() {
        // The hooks capture the fixture, so the environment must not outlive the test. Limits and
        // site inspection keep their defaults unless a test replaces them.
        UpdaterEnv env;
        env.base = base();
        env.program_path = installed_.string();
        env.before_exit = [this] { steps_.push_back("before_exit"); };
        env.start = [this](const std::string& path) -> Result<pid_t> {
            steps_.push_back("start " + path);
            // A start that succeeds is needed for the install to go on to its exit step. The
            // number is a placeholder; no process is created.
            return pid_t{1};
        };
        // Unlike a real exit this one returns, which is why a successful install hands a result
        // back to the test.
        env.exit = [this] { steps_.push_back("exit"); };
        return env;
    }

    Result<Json> install(const UpdaterEnv& env) {
        return desktop_install_update(env, args(), "desktop_install_update");
    }

    // Lists the private files an install makes beside the program, by their name prefix. Other
    // files in the folder, such as the package-managed marker, are not counted.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_.path()))
            if (e.path().filename().string().starts_with(".kestrova-pdv.update-"))
                out.push_back(e.path().string());
        return out;
    }

    static UpdateServer* server_;
    static KeyPair* key_;
    testing::TempDir dir_;
    fs::path installed_;
    std::string prefix_;
    std::vector<std::string> steps_;
};

UpdateServer* UpdaterInstall::server_ = nullptr;
KeyPair* UpdaterInstall::key_ = nullptr;

TEST_F(UpdaterInstall, a_failed_install_leaves_the_program_as_it_was) {
    const std::string good = program_of("2.0.103");
    std::string flipped = good;
    // Flips the lowest bit of the middle byte. The length stays the same, so size checks cannot
    // catch it and the signature has to.
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 1);
    const std::string script = "#!/bin/sh\necho kestrova\n";
    // Signed as it is, but longer than the manifest says by more than the margin.
    const std::string padded = good + std::string(kDeclaredSizeMargin + 4096, '\n');
    const KeyPair stranger = make_key_pair();

    struct Case {
        const char* name;
        std::function<void()> publish;
        std::string error;
        DownloadLimits limits{};
    };
    DownloadLimits quick_stall;
    // One second keeps the stalled case short, and it is also the number expected in the error
    // text, stalled(1).
    quick_stall.stall_seconds = 1;
    DownloadLimits small;
    // The correctly signed program is longer than 4096 bytes, so this limit alone makes that
    // download fail.
    small.max_bytes = 4096;
    // Each case spoils one thing and leaves the rest valid, so the expected text shows which check
    // refused it. The publishing step is a function because all cases share the same two paths and
    // must be set up one at a time, just before their install.
    const Case cases[] = {
        {"the package address answers 404",
         [&] { offer("2.0.103", sign(good, "2.0.103", *key_), Route(404, "não há")); },
         "Download request failed with status: 404 Not Found"},
        {"signed by another key",
         [&] { offer("2.0.103", sign(good, "2.0.103", stranger), Route(200, good)); },
         std::string(texts::kOtherKey)},
        {"one byte flipped on the way",
         [&] { offer("2.0.103", sign(good, "2.0.103", *key_), Route(200, flipped)); },
         std::string(texts::kBadSignature)},
        {"the download cut short",
         [&] {
             // The reply itself is complete, with a body ten bytes shorter, so the transfer ends
             // normally and the loss shows only in the signature.
             offer("2.0.103", sign(good, "2.0.103", *key_), Route(200, good.substr(0, good.size() - 10)));
         },
         std::string(texts::kBadSignature)},
        {"an older signed package offered as newer",
         [&] { offer("2.0.103", sign(good, "2.0.101", *key_), Route(200, good)); },
         texts::version_not_confirmed("2.0.103")},
        {"a signature that cannot be read", [&] { offer("2.0.103", "%%%", Route(200, good)); },
         std::string(texts::kUnreadableSignature)},
        {"a signed package that is not a program", [&] { offer_signed(script); },
         std::string(texts::kNotAProgram)},
        {"a package address that is not https",
         [&] {
             // Written by hand because offer() can only produce addresses on the HTTPS server. The
             // url and signature stand at the top level here, with no platforms table.
             Json manifest = {{"version", "2.0.103"},
                              {"url", "http://127.0.0.1:1/kestrova-pdv"},
                              {"signature", sign(good, "2.0.103", *key_)}};
             server_->set(prefix_ + "/latest.json", Route(200, manifest.dump()));
         },
         "error sending request for url (http://127.0.0.1:1/kestrova-pdv): Protocol \"http\" not supported "
         "or "
         "disabled in libcurl"},
        {"a server that stops sending",
         [&] { offer("2.0.103", sign(good, "2.0.103", *key_), Route(200, good).stalling()); },
         texts::stalled(1), quick_stall},
        {"a package announced over 512 MiB",
         [&] {
             // 600 MiB is announced and then the server stalls. Expecting the size text and not
             // the stall text shows that the announced length is judged without waiting for the
             // body. The 64-bit first factor keeps the whole product in 64 bits.
             offer("2.0.103", sign(good, "2.0.103", *key_),
                   Route(200, good).stalling(std::uint64_t{600} * 1024 * 1024));
         },
         std::string(texts::kTooLarge)},
        {"a package that grows past the limit", [&] { offer_signed(good); }, std::string(texts::kTooLarge),
         small},
        {"a package that runs past its declared size",
         [&] { offer("2.0.103", sign(padded, "2.0.103", *key_), Route(200, padded), good.size()); },
         texts::larger_than_declared(good.size())},
        {"a package announced past its declared size",
         [&] {
             // The announced length is the declared size plus twice the margin, so it lies one
             // full margin beyond what is tolerated.
             offer("2.0.103", sign(good, "2.0.103", *key_),
                   Route(200, good).stalling(good.size() + 2 * kDeclaredSizeMargin), good.size());
         },
         texts::larger_than_declared(good.size())},
    };
    // The installed file is not restored between cases: if one of them changed it, that case and
    // the ones after it would fail.
    for (const auto& c : cases) {
        c.publish();
        UpdaterEnv env = recording_env();
        env.limits = c.limits;
        auto r = install(env);
        EXPECT_EQ(r ? std::string("<installed>") : r.error(), c.error) << c.name;
        EXPECT_EQ(read_file(installed_), program_of("2.0.102")) << c.name;
        EXPECT_EQ(fs::status(installed_).permissions(), fs::perms(0750)) << c.name;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
        // Even before_exit must not have run, since the program carries on after a failed install.
        EXPECT_TRUE(steps_.empty()) << c.name;
    }
}

TEST_F(UpdaterInstall, nothing_newer_is_refused_before_any_download) {
    // The offer is validly signed and differs from the installed version in nothing, so only the
    // version comparison can refuse it.
    offer_signed(program_of("2.0.102"), "2.0.102");
    auto r = install(recording_env());
    EXPECT_EQ(r ? std::string("<installed>") : r.error(), texts::kNothingToInstall);
    EXPECT_EQ(server_->hits(prefix_ + "/kestrova-pdv"), 0);
}

TEST_F(UpdaterInstall, a_folder_without_write_permission_is_named) {
    offer_signed(program_of("2.0.103"));
    UpdaterEnv env = recording_env();
    env.program_path = "/sys/kestrova-pdv";  // refused even to root
    auto r = install(env);
    EXPECT_EQ(r ? std::string("<installed>") : r.error(), texts::no_permission("/sys"));
    // Zero hits means the folder was examined before the download, not when the new file was about
    // to be written.
    EXPECT_EQ(server_->hits(prefix_ + "/kestrova-pdv"), 0);
}

TEST_F(UpdaterInstall, a_package_that_keeps_to_its_declared_size_installs) {
    const std::string next = program_of("2.0.103");
    struct Case {
        const char* name;
        std::uint64_t declared;
    };
    // Rounding down to a multiple of 1024 understates the size by at most 1023 bytes: 10000 would
    // be declared as 9216, which is 784 short. The margin has to absorb that.
    const Case cases[] = {
        {"the exact size", next.size()},
        {"a size rounded down within the margin", next.size() - next.size() % 1024},
    };
    for (const auto& c : cases) {
        // The previous round has installed the new program, so the old one is put back; otherwise
        // the content check would pass without a replacement.
        write_file(installed_, program_of("2.0.102"));
        steps_.clear();
        offer("2.0.103", sign(next, "2.0.103", *key_), Route(200, next), c.declared);
        auto r = install(recording_env());
        EXPECT_TRUE(r) << c.name << ": " << (r ? "" : r.error());
        EXPECT_EQ(read_file(installed_), next) << c.name;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
    }
}

// What the check answers as not installable, the install refuses before a
// byte is downloaded.
TEST_F(UpdaterInstall, an_update_that_cannot_be_put_in_place_is_refused_before_the_download) {
    const std::string next = program_of("2.0.103");
    struct Case {
        const char* name;
        // An empty function means the real facts are used unchanged, as in the package-managed
        // case, which is triggered by a file instead.
        std::function<void(SiteFacts&)> spoil;  // applied to the real facts
        bool package_managed = false;
        std::string error;
    };
    const Case cases[] = {
        {"installed by the system's package manager", nullptr, true, std::string(texts::kPackageManaged)},
        {"the program on another file system", [](SiteFacts& f) { f.same_file_system = false; }, false,
         texts::other_file_system(installed_.string())},
        {"too little free space", [](SiteFacts& f) { f.free_bytes = 1024 * 1024; }, false,
         texts::not_enough_space(dir_.path().string(), next.size() + kDeclaredSizeMargin, 1024 * 1024)},
    };
    for (const auto& c : cases) {
        // The size is declared because the space check needs it before the download: the expected
        // text asks for the declared size plus the margin.
        offer("2.0.103", sign(next, "2.0.103", *key_), Route(200, next), next.size());
        // The presence of this file beside the program is what marks it as package-managed; its
        // content is left empty.
        const fs::path marker = dir_.path() / "package-managed";
        if (c.package_managed) write_file(marker, "");
        UpdaterEnv env = recording_env();
        if (c.spoil)
            env.inspect = [spoil = c.spoil](const std::string& program) {
                // Starting from a real inspection and altering one fact keeps the others true, so
                // no other check can cause the refusal.
                SiteFacts f = inspect_site(program);
                spoil(f);
                return f;
            };
        auto r = install(env);
        // Removed before the next case, which would otherwise be refused as package-managed too.
        // Removing a file that is not there is no error.
        fs::remove(marker);
        EXPECT_EQ(r ? std::string("<installed>") : r.error(), c.error) << c.name;
        EXPECT_EQ(server_->hits(prefix_ + "/kestrova-pdv"), 0) << c.name;
        EXPECT_EQ(read_file(installed_), program_of("2.0.102")) << c.name;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.name;
        EXPECT_TRUE(steps_.empty()) << c.name;
    }
}

TEST_F(UpdaterInstall, a_verified_package_replaces_the_program_and_then_clean_up_start_and_exit_follow) {
    const std::string next = program_of("2.0.103");
    offer_signed(next);
    auto r = install(recording_env());
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r.value().is_null());
    EXPECT_EQ(read_file(installed_), next);
    // The order matters: clean-up comes before the new program starts, and exit comes last because
    // nothing can run after it.
    EXPECT_EQ(steps_, (std::vector<std::string>{"before_exit", "start " + installed_.string(), "exit"}));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(UpdaterInstall, the_process_ends_with_code_zero_and_the_new_file_starts_detached) {
    const std::string next = program_of("2.0.103");
    offer_signed(next);
    // The default environment really ends the process, so the install runs in a forked child. The
    // parent keeps the server and reads the exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The driver's marker must not reach the new program.
        setenv(platform::kInspectorVariable, "127.0.0.1:9999", 1);
        UpdaterEnv env;
        env.base = base();
        env.program_path = installed_.string();
        auto r = install(env);
        std::fprintf(stderr, "install returned: %s\n", r ? "null" : r.error().c_str());
        // Reached only if the install returns. Code 7 sets that apart from the expected 0, and
        // _exit keeps the child from running the test program's exit handlers.
        _exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(installed_), next);
    EXPECT_EQ(fs::status(installed_).permissions(), fs::perms(0750));
    EXPECT_EQ(leftovers(), std::vector<std::string>{});

    const fs::path marker = installed_.string() + ".started";
    // The new program is not a child of this test and cannot be waited for, so its marker file is
    // polled, for at most 200 times 25 ms, or 5 seconds.
    for (int i = 0; i < 200 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(fs::exists(marker)) << "the new program did not start";
    EXPECT_EQ(read_file(marker), "argc=1\nargv0=" + installed_.string() +
                                     "\ninspector=absent\nreplaced_pid=" + std::to_string(child) +
                                     "\nown_session=yes\nstdin_char_device=yes\n");
}

// ---- the swap layer on its own --------------------------------------------------------

TEST(ProgramSwap, only_an_executable_for_this_machine_passes_the_kind_check) {
    const std::string program = stand_in();
    // Changes one byte in a copy of a valid program, so a refusal can only come from that header
    // field. For the two-byte fields this is the low byte; EM_RISCV is 243 and fits in it.
    auto patched = [&](std::size_t at, unsigned char value) {
        std::string b = program;
        b[at] = static_cast<char>(value);
        return b;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool passes;
    };
    // The script is padded to 81 bytes, more than the 64 of an ELF header, so it is refused for
    // its content and not its length. The last case is the opposite: valid bytes, but only 40 of
    // them.
    const Case cases[] = {
        {"this build's program", program, true},
        {"a shell script", "#!/bin/sh\nexit 0\n" + std::string(64, ' '), false},
        {"a 32-bit program", patched(EI_CLASS, ELFCLASS32), false},
        {"a big-endian program", patched(EI_DATA, ELFDATA2MSB), false},
        {"another machine", patched(offsetof(Elf64_Ehdr, e_machine), EM_RISCV), false},
        {"a relocatable object", patched(offsetof(Elf64_Ehdr, e_type), ET_REL), false},
        {"a header cut short", program.substr(0, 40), false},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::is_program_for_this_machine(c.bytes), c.passes) << c.name;
}

TEST(ProgramSwap, the_new_program_waits_for_the_replaced_one_to_end_but_not_forever) {
    struct Case {
        const char* name;
        int child_ms;
        std::chrono::milliseconds max_wait;
        bool child_ended;  // when the wait returned
    };
    // The times are far apart so that a slow machine does not change the outcome: 300 ms against a
    // 20 second limit, then 20 seconds against a 300 ms limit.
    const Case cases[] = {
        {"a program that ends in time is waited for", 300, std::chrono::seconds(20), true},
        {"a program that does not end is given up on", 20000, std::chrono::milliseconds(300), false},
    };
    for (const auto& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.child_ms));
            _exit(0);
        }
        setenv(platform::kReplacedPidVariable, std::to_string(child).c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        platform::await_replaced_process(c.max_wait);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Must start zeroed: with WNOHANG, waitid also returns 0 when the child is still running,
        // and only si_pid tells the two apart. WNOWAIT leaves an ended child to be collected by
        // the waitpid below.
        siginfo_t info{};
        const bool ended = waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                           info.si_pid == child;
        EXPECT_EQ(ended, c.child_ended) << c.name;
        if (!c.child_ended) {
            // Giving up early would also leave the child running, so the wait must be shown to
            // have lasted its full limit.
            EXPECT_GE(waited, c.max_wait) << c.name;
        }
        EXPECT_EQ(getenv(platform::kReplacedPidVariable), nullptr) << "the marker is passed on to no one";
        // Ends the child that would sleep for 20 seconds. One that has already ended is not yet
        // collected, so its pid cannot belong to another process.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

}  // namespace
}  // namespace kestrova::updater

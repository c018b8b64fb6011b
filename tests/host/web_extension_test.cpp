// The web-process extension the program carries: placed in a private folder
// by digest, never trusting what it finds there; and the verdict on what
// the extension said of its build.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/web_extension.h"

namespace fs = std::filesystem;
using namespace kestrova::shell;

namespace {

// Tests how place_extension puts the library into a folder and how judge_extension and
// extension_block_detail treat what the loaded extension reported. The placing tests share a
// fixture that gives each one a fresh scratch folder and a target path that does not exist yet;
// they place the library, disturb the result or the target, and read back what is on disk. The
// verdict tests touch no files and compare plain values. The two helpers read a file whole and
// report its permission bits.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// lstat looks at the entry itself, so a link would report its own mode and not that of its target.
// The mask keeps the nine permission bits and drops the file type.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

class Placing : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders; the removal below clears what an earlier process with the same id may have
        // left.
        dir_ = fs::temp_directory_path() / ("kestrova-webext-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Named but not created, so that place_extension has to make the folder and its mode can
        // be checked.
        folder_ = (dir_ / "code").string();
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
    std::string folder_;
    // The length 26 is the 0x7f byte plus the 25 characters after it. The literal is split because
    // the E of ELF is a hex digit and would join the escape.
    const std::string library_ = std::string(
                                     "\x7f"
                                     "ELF library of this build",
                                     26) +
                                 std::string(5000, 'x');
};

TEST_F(Placing, the_library_lands_alone_in_a_private_folder_named_by_its_digest) {
    auto placed = place_extension(library_, folder_);
    ASSERT_TRUE(placed) << placed.error();
    const fs::path dir = placed.value();
    EXPECT_EQ(dir.parent_path(), fs::path(folder_));
    EXPECT_EQ(read_file(dir / kExtensionFileName), library_);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The exact listing also rules out a temporary file left beside the library.
    EXPECT_EQ(names, std::vector<std::string>{kExtensionFileName});
    EXPECT_EQ(mode_of(folder_), 0700u);
    EXPECT_EQ(mode_of(dir), 0700u);
    // Just the group and other bits must be clear; the owner's bits are left open.
    EXPECT_EQ(mode_of(dir / kExtensionFileName) & 0077, 0u);
    // Another build's library goes to a folder of its own.
    auto other = place_extension(library_ + "y", folder_);
    ASSERT_TRUE(other);
    EXPECT_NE(other.value(), placed.value());
    // Placing the second library must not disturb the first, which a running program may still be
    // using.
    EXPECT_EQ(read_file(dir / kExtensionFileName), library_);
}

// The spoil functions are plain pointers, which works because the lambdas below capture nothing;
// the paths they need come in as arguments.
struct FoundCase {
    const char* name;
    void (*spoil)(const fs::path& file, const fs::path& outside);
};

TEST_F(Placing, what_is_found_in_the_place_of_the_library_is_replaced_by_the_program_own_copy) {
    // The cut copy is a true prefix of the library, so checking its first bytes would not be
    // enough to reject it.
    const std::vector<FoundCase> cases = {
        {"a changed copy", [](const fs::path& f, const fs::path&) { std::ofstream(f) << "another library"; }},
        {"a cut copy", [](const fs::path& f, const fs::path&) { fs::resize_file(f, 100); }},
        {"a link elsewhere",
         [](const fs::path& f, const fs::path& outside) {
             // A link cannot be created over an existing name, so the placed file goes first.
             fs::remove(f);
             fs::create_symlink(outside, f);
         }},
        {"a folder",
         [](const fs::path& f, const fs::path&) {
             fs::remove(f);
             // The inner folder keeps the directory from being empty, so a plain remove cannot
             // clear it out of the way.
             fs::create_directories(f / "inner");
         }},
    };
    for (const auto& c : cases) {
        // Each case starts without a target folder, so the folder left by the case before cannot
        // affect it.
        fs::remove_all(folder_);
        const fs::path outside = dir_ / "outside.so";
        std::ofstream(outside) << "left alone";
        auto first = place_extension(library_, folder_);
        ASSERT_TRUE(first) << c.name;
        // The same library gives the same digest, so the second placing aims at this very path.
        const fs::path file = fs::path(first.value()) / kExtensionFileName;
        c.spoil(file, outside);
        auto again = place_extension(library_, folder_);
        // The branch is chosen by the text of the case name, so renaming that case means changing
        // this line too.
        if (std::string(c.name) == "a folder") {
            // Not replaced, but never answered as the library either.
            EXPECT_FALSE(again) << c.name;
        } else {
            ASSERT_TRUE(again) << c.name << ": " << again.error();
            EXPECT_FALSE(fs::is_symlink(file)) << c.name;
            EXPECT_EQ(read_file(file), library_) << c.name;
        }
        // Writing through the link would have changed this file, so its content shows that the
        // link was replaced and not followed.
        EXPECT_EQ(read_file(outside), "left alone") << c.name;
    }
}

TEST_F(Placing, a_folder_of_another_user_or_a_link_in_its_place_is_refused) {
    fs::create_directories(folder_);
    // Changing the owner needs root, so without it the test stops here as a failure.
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(place_extension(library_, folder_));
    fs::remove_all(folder_);
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directory_symlink(dir_ / "elsewhere", folder_);
    EXPECT_FALSE(place_extension(library_, folder_));
    // A refusal alone could come after something was written, so the link's target is checked to
    // be still empty.
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

TEST_F(Placing, a_program_that_carries_no_library_places_nothing) {
    EXPECT_FALSE(place_extension("", folder_));
    // The refusal must come before any folder is made.
    EXPECT_FALSE(fs::exists(folder_));
}

// hello is optional because silence and an empty answer differ: no hello gives Missing, while a
// hello with an empty build gives Foreign.
struct VerdictCase {
    const char* name;
    std::optional<ExtensionHello> hello;
    ExtensionVerdict verdict;
};

TEST(ExtensionVerdictTable, only_an_extension_that_names_this_build_and_agrees_opens_the_shop) {
    const std::string own = "2.0.102+aaaaaaaaaaaaaaaa";
    // Ours needs both parts: the build string must equal our own and the extension must have
    // agreed. Rows two to four take away one at a time, and either loss gives Foreign.
    const std::vector<VerdictCase> cases = {
        {"no word from the extension", std::nullopt, ExtensionVerdict::Missing},
        {"this build, agreed", ExtensionHello{own, true}, ExtensionVerdict::Ours},
        {"this build, but it found the host foreign", ExtensionHello{own, false}, ExtensionVerdict::Foreign},
        {"another build that claims to agree", ExtensionHello{"2.0.101+bbbbbbbbbbbbbbbb", true},
         ExtensionVerdict::Foreign},
        {"a hello without its fields", ExtensionHello{"", false}, ExtensionVerdict::Foreign},
    };
    for (const auto& c : cases) EXPECT_EQ(judge_extension(c.hello, own), c.verdict) << c.name;
}

TEST(ExtensionVerdictTable, the_blocking_text_names_both_builds_or_why_none_could_load) {
    // The builds are short and distinct, so finding each one proves that the text names both
    // sides, the extension's and the program's.
    const std::string foreign =
        extension_block_detail(ExtensionVerdict::Foreign, ExtensionHello{"2.0.101+b", true}, "2.0.102+a", "");
    EXPECT_NE(foreign.find("2.0.101+b"), std::string::npos);
    EXPECT_NE(foreign.find("2.0.102+a"), std::string::npos);
    // With no hello there is no second build to name, so the reason passed as the last argument
    // has to appear instead, along with the sentence telling the user that the shop's data was not
    // changed.
    const std::string missing =
        extension_block_detail(ExtensionVerdict::Missing, std::nullopt, "2.0.102+a", "disco cheio");
    EXPECT_NE(missing.find("disco cheio"), std::string::npos);
    EXPECT_NE(missing.find("Os dados da loja não foram alterados"), std::string::npos);
}

}  // namespace

// The temporary folder of the grant: the page may read and write all of it,
// so it must be this program's and this user's alone, never the shared /tmp.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bridge_harness.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kId[] = "br.com.kestrova.pdv";

// Uses lstat, so a link reports its own bits and not its target's. A path that cannot be read
// gives 0, which fails the comparison with 0700.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Sets one environment variable for a scope, or removes it when value is null, and puts the former
// state back at the end. The environment belongs to the whole process, so without this a case
// would leak into the next.
class Env {
public:
    Env(const char* name, const std::string* value) : name_(name) {
        // The text is copied before the change below, which may invalidate the pointer from
        // getenv. had_ keeps a variable that was empty apart from one that was not set.
        if (const char* old = ::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(Folders, temp_is_a_private_folder_of_the_program_never_the_shared_tmp) {
    struct Case {
        const char* what;
        bool runtime_dir;                             // XDG_RUNTIME_DIR set
        std::function<void(const fs::path&)> before;  // given the runtime folder
        bool in_runtime;                              // else under the cache folder
    };
    const Case cases[] = {
        {"the runtime folder when there is one", true, [](const fs::path&) {}, true},
        {"the cache folder without one", false, [](const fs::path&) {}, false},
        {"an existing folder open to others is closed", true,
         [](const fs::path& run) {
             // Creates the folder in advance with mode 0777, set by chmod so that the umask cannot
             // narrow it. The resolver must keep this path and bring it down to 0700.
             fs::create_directories(run / kId);
             ::chmod((run / kId).c_str(), 0777);
         },
         true},
        {"a link put in its place is not followed", true,
         [](const fs::path& run) {
             // The link points to a real folder, so a check that follows links would accept it.
             // The expected answer is the cache folder instead.
             fs::create_directories(run.parent_path() / "elsewhere");
             fs::create_directory_symlink(run.parent_path() / "elsewhere", run / kId);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path run = dir.path() / "run", cache = dir.path() / "cache";
        // Only the runtime folder is made here. The cache folder does not exist yet, so the cases
        // that fall back to it also show that the resolver creates the path.
        fs::create_directories(run);
        const std::string run_text = run.string(), cache_text = cache.string(), shared = "/tmp";
        Env r("XDG_RUNTIME_DIR", c.runtime_dir ? &run_text : nullptr);
        Env k("XDG_CACHE_HOME", &cache_text);
        // Points at the shared folder on purpose: a resolver that took TMPDIR into account would
        // give a path other than the two expected below.
        Env t("TMPDIR", &shared);
        c.before(run);

        const fs::path temp = platform::resolve_app_folders(kId).temp;
        EXPECT_EQ(temp, c.in_runtime ? run / kId : cache / kId / "tmp");
        EXPECT_EQ(mode_of(temp), 0700u);
        // symlink_status looks at the entry itself, so a link to a folder does not pass as a
        // folder.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(temp)));
    }
}

// Code for WebKit to load never goes where the page may write (the temporary
// folder) and prefers the runtime folder.
TEST(Folders, the_code_folder_is_outside_the_temporary_folder_the_page_may_write) {
    TempDir dir;
    const fs::path run = dir.path() / "run", cache = dir.path() / "cache";
    fs::create_directories(run);
    const std::string run_text = run.string(), cache_text = cache.string();
    Env k("XDG_CACHE_HOME", &cache_text);
    {
        Env r("XDG_RUNTIME_DIR", &run_text);
        const auto candidates = platform::code_folder_candidates(kId);
        // Order matters, the runtime folder first. There the code folder is a sibling, the
        // program's name plus .webext, and in the cache it sits beside tmp, so neither lies within
        // the temporary folder.
        EXPECT_EQ(candidates, (std::vector<std::string>{(run / "br.com.kestrova.pdv.webext").string(),
                                                        (cache / kId / "webext").string()}));
        const std::string temp = platform::resolve_app_folders(kId).temp;
        // rfind from position 0 is a starts-with test. The added slash matters:
        // run/br.com.kestrova.pdv.webext does begin with run/br.com.kestrova.pdv, but is not
        // inside it.
        for (const auto& c : candidates) EXPECT_NE(c.rfind(temp + "/", 0), 0u) << c;
    }
    Env r("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(platform::code_folder_candidates(kId),
              std::vector<std::string>{(cache / kId / "webext").string()});
}

TEST(Folders, a_data_folder_that_refuses_writes_is_found_before_the_start_goes_on) {
    TempDir dir;
    const fs::path blocked = dir.path() / "file";
    std::ofstream(blocked) << "a file where a folder should be";
    fs::create_directories(dir.path() / "empty");
    struct Case {
        const char* what;
        std::string folder;
        bool writable;
    };
    // The refusals come from a file in the path and from /proc, not from permission bits, so they
    // hold even when the tests run as root.
    const Case cases[] = {
        {"a folder that is missing is made", (dir.path() / "a" / "b").string(), true},
        {"an existing folder", (dir.path() / "empty").string(), true},
        {"a file in the way", blocked.string(), false},
        {"a folder under a file", (blocked / "x").string(), false},
        {"a file system no one may write", "/proc/kestrova-pdv", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::check_writable_folder(c.folder).ok(), c.writable) << c.what;
        if (c.writable) {
            // is_empty throws if the folder is absent, so this also proves that the missing one
            // was made.
            EXPECT_TRUE(fs::is_empty(c.folder)) << c.what << ": the check leaves nothing behind";
        }
    }
}

}  // namespace
}  // namespace kestrova::testing

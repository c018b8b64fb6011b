#pragma once
// The file bridge's scope: the data, local data and temporary folders and
// everything below them, plus what the user picked in a native dialog during
// this run.
//
// A path is made absolute, normalised, and resolved through symlinks (for a
// path that does not exist yet, as far as it exists; a dangling link is
// followed to where it points), then matched on whole components, so
// "<appdata>-evil" is not inside "<appdata>". The file operations then work
// on the resolved path they were checked with, never on the text the page
// sent: a symlink cannot lead them anywhere the check did not see. Files are
// opened through FileScope::open, from the scope folder the path lies in,
// so a link swapped in after the check cannot lead an open outside either.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kestrova::shell {

// Whether the last component is resolved too: lstat, remove and rename act on
// a link itself, everything else on what it points to.
enum class Follow { All, ExceptLast };

struct ScopeFolders {
    std::string app_data;        // $APPDATA
    std::string app_local_data;  // $APPLOCALDATA
    std::string temp;            // $TEMP
};

// "/a/./b//c/../d/" -> "/a/b/d"; the input must be absolute.
std::string lexical_normal(std::string_view absolute);

// Absolute (against the working folder), normalised, links resolved. Fails
// only for a loop of links.
Result<std::string> canonical_path(std::string_view raw, Follow follow = Follow::All);

// True when path is root or lies below it, compared on whole components.
bool path_within(std::string_view path, std::string_view root);

class FileScope {
public:
    // Patterns are "<base>" (that path only) or "<base>/**" (everything
    // below); a base may start with $APPDATA, $APPLOCALDATA or $TEMP. Throws
    // for any other form: the table is part of the build.
    FileScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
              ScopeFolders folders);

    // The resolved path, or "forbidden path: <raw>". Thread-safe.
    Result<std::string> check(std::string_view raw, Follow follow = Follow::All) const;

    // Opens a path that check() resolved as ::open would (same flags, mode,
    // -1 and errno on failure), but beneath the scope folder holding it:
    // openat2 with RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS where the kernel
    // has it, else a walk that follows no link. A link inside the folder
    // that stays inside still works; one that leads out fails with EACCES.
    int open(const std::string& resolved, int flags, mode_t mode = 0) const;

    // The folder holding a path that check() resolved, opened as open()
    // opens (O_RDONLY | O_DIRECTORY, beneath the scope folder): where a
    // file is written whole beside its final name. -1 and errno on failure.
    int open_folder_of(const std::string& resolved) const;

    // A file or folder the user picked; a folder brings everything below it.
    // For the rest of the run only. Thread-safe.
    void allow_picked(std::string_view path, bool directory);

    const ScopeFolders& folders() const { return folders_; }

private:
    struct Pattern {
        std::string base;
        bool below = false;
    };
    bool matches(const std::vector<Pattern>& patterns, const std::string& resolved) const;
    // The folder an open starts from: the deepest allowed or picked folder
    // holding the path, else the folder of an allowed single file.
    std::string root_of(const std::string& resolved) const;
    int open_checked(const std::string& resolved, int flags, mode_t mode, bool retry) const;

    ScopeFolders folders_;
    std::vector<Pattern> allow_;
    std::vector<Pattern> deny_;
    mutable std::mutex picked_mutex_;
    std::vector<Pattern> picked_;
};

std::string forbidden_path(std::string_view raw);

}  // namespace kestrova::shell

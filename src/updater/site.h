#pragma once
// Whether an offered update can be put in place where the program lives,
// judged before anything is downloaded: an update the program cannot
// install must never be offered as one (the page would hold the shop behind
// an overlay whose only button fails).
//
// The package is written to a private file beside the program and renamed
// over it, so the folder must take a new file of ours, that file must sit on
// the program's file system (rename does not cross one), and the folder's
// file system must hold the whole package while the old program still
// exists. An installation by the system's package manager (the Debian
// package leaves a "package-managed" marker beside the program) takes its
// updates from there and never from us.
//
// Also the start-up tidy-up of private files that an interrupted download
// (a kill, a power cut) left beside the program.
//
// Blocking file work: a worker thread, or the start-up before the window.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::updater {

// The folder that holds the program's file.
std::string program_folder(const std::string& program);

// The marker's name, beside the program's file.
inline constexpr std::string_view kPackageManagedMarker = "package-managed";

// True when the marker sits beside the program.
bool is_package_managed(const std::string& program);

// What the file system says about the program's place. Gathered by creating
// (and at once removing) a private file beside the program, exactly as the
// install does.
struct SiteFacts {
    int create_errno = 0;          // 0: the private file could be made
    std::string create_error;      // the system's text when it could not
    bool same_file_system = true;  // the private file and the program share a device
    std::uint64_t free_bytes = 0;  // for us, in the folder's file system
    std::uint64_t program_bytes = 0;
};

SiteFacts inspect_site(const std::string& program);

// Codes the page decides on (the reason is for people).
inline constexpr std::string_view kCodePackageManaged = "package-managed";
inline constexpr std::string_view kCodeFolderNotWritable = "folder-not-writable";
inline constexpr std::string_view kCodeOtherFileSystem = "other-file-system";
inline constexpr std::string_view kCodeNotEnoughSpace = "not-enough-space";
inline constexpr std::string_view kCodeTooLarge = "too-large";

struct NotInstallable {
    std::string code;
    std::string reason;
};

// The first reason the facts give, in the order the install would meet it;
// none when the update can be installed. `needed_bytes` is what the
// download may write (download_cap); without a declared size the installed
// program's own size stands in for the next one's.
std::optional<NotInstallable> judge_site(const SiteFacts& facts, const std::string& program,
                                         std::optional<std::uint64_t> needed_bytes);

// Removes our private files beside the program that are older than this run
// and belong to this user; a current download, other users' files and files
// of any other name stay. Answers the names removed.
std::vector<std::string> remove_stale_downloads(const std::string& program,
                                                std::chrono::system_clock::time_point run_started);

}  // namespace kestrova::updater

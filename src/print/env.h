#pragma once
// What the print commands use of the system, gathered so tests can hand in
// fakes: the printers, the save dialog, child processes (Chromium), the
// file manager, and the two folders. One PrintEnv lives as long as the
// program; every member is safe to use from several workers at once.
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/dialogs.h"
#include "platform/printing.h"

namespace kestrova::print {

// The PDF paths the user picked in select_pdf_output_path during this run;
// export_pdf_document writes nowhere else outside the receipts folder.
class ChosenPaths {
public:
    void add(const std::string& path) {
        std::lock_guard lock(mutex_);
        paths_.insert(path);
    }
    bool contains(const std::string& path) const {
        std::lock_guard lock(mutex_);
        return paths_.count(path) != 0;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

struct PrintEnv {
    platform::Printing* printing = nullptr;
    platform::Dialogs* dialogs = nullptr;  // null until the window exists
    std::function<Result<platform::ChildExit>(const std::vector<std::string>&)> run_child;
    // Shows the file in the file manager; its error text is the system's
    // description ("... (os error N)").
    std::function<Result<Unit>(const std::string& path)> reveal;
    // Chromium programs tried in order; empty entries are skipped.
    std::function<std::vector<std::string>()> chromium_candidates;
    bool running_as_root = false;
    std::string temp;                      // g_get_tmp_dir()
    std::optional<std::string> downloads;  // none when the desktop names no Downloads folder
    ChosenPaths* chosen = nullptr;
};

// The real system: libcups, the child runner, the file manager over D-Bus
// (else xdg-open), chromium on PATH then /usr/bin/chromium.
PrintEnv system_print_env(platform::Printing* printing, ChosenPaths* chosen);

}  // namespace kestrova::print

#pragma once
// Owner-only files: everything the program keeps under its data folder (key
// files, databases with their -wal and -shm, the device identifier, logs,
// the web view's storage) is private to the user who runs it. New files get
// that at creation through the process mask; an installation made before
// has its modes brought there at start, contents untouched.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kestrova::platform {

// Folders 0700 and files 0600 from here on, for this process and the
// processes it starts. Call once, first thing, before any file is created.
void make_new_files_private();

// The mode a copied file gets: the source's owner bits only.
mode_t owner_only(mode_t mode);

struct ModeFailure {
    std::string path;
    std::string error;
};

using ChangeMode = std::function<int(const std::string& path, mode_t mode)>;

// Gives the folder and every folder below it 0700 and every regular file
// owner bits only (0644 becomes 0600). Links are neither followed nor
// changed. A mode that cannot be set is answered, never fatal; a missing
// folder answers nothing. `change` stands in for chmod in tests.
std::vector<ModeFailure> restrict_to_owner(const std::string& folder, const ChangeMode& change = {});

}  // namespace kestrova::platform

#pragma once
// File bridge. Every path goes through the file scope first and the
// operation then works on the resolved path (see shell/scope.h). Failures
// carry the system's text, "No such file or directory (os error 2)", which
// the page classifies by its words; a path out of scope answers
// "forbidden path: <path>".
//
// Folder listings give names and kinds only, never paths. Bytes cross as
// base64; text files are read as a browser decodes UTF-8. Writes that
// replace a file (no append) and copies go through platform::WholeFile: the
// old file stays whole until the new one is complete and on disk.
#include <memory>

#include "ext/registry.h"
#include "ext/resources.h"

namespace kestrova::ext {

void register_fs(shell::CommandTable& table, HostServices& services,
                 const std::shared_ptr<ResourceTable>& resources);

}  // namespace kestrova::ext

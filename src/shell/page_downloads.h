#pragma once
// Files the page downloads (blob links, <a download>) are saved into the
// user's Downloads folder without a question. The page names the file, so
// the name is cut to a plain file name, and a file already there is never
// overwritten: the new one gets " (1)", " (2)", … before its extension.
// The name appears only once the file is whole and on disk: until then it
// is written under a temporary name of ours beside it (see
// platform::WholeFile), which a failed download leaves behind removed.
#include <functional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace kestrova::shell {

// The page's suggested name as a plain file name: no folder part, no control
// characters, no leading dots or surrounding blanks; "download" when nothing
// is left.
std::string download_file_name(std::string_view suggested);

// <folder>/<name>, or the first numbered variant for which exists() is false.
std::string unique_download_path(const std::string& folder, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists);

// Main thread only.
void install_downloads(WebKitWebContext* context, std::string folder);

}  // namespace kestrova::shell

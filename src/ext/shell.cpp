/*
 * Turns a page's request to open something into one call of the desktop's default handler. The
 * command takes its "path" argument through open_target, which tries the address rule first and
 * the preview folder second, and hands on only what that returns. A failure at any step becomes
 * the command's error, so the handler is not reached.
 */
#include "ext/shell.h"

#include <glib.h>
#include <sys/stat.h>

#include "shell/args.h"
#include "shell/scope.h"

namespace kestrova::ext {
namespace {

constexpr std::string_view kPreviewFolder = "temp/usados-preview";

// One character of valid UTF-8 at i: its length, 0 when invalid.
std::size_t char_length(std::string_view s, std::size_t i, gunichar* out) {
    const char* p = s.data() + i;
    gunichar c = g_utf8_get_char_validated(p, static_cast<gssize>(s.size() - i));
    // GLib returns -1 for a malformed sequence and -2 for one cut short by the end of the text.
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return 0;
    *out = c;
    return static_cast<std::size_t>(g_utf8_next_char(p) - p);
}

bool preview_file(const std::string& resolved, const platform::AppFolders& folders) {
    auto slash = resolved.find_last_of('/');
    if (slash == std::string::npos) return false;
    std::string parent = slash == 0 ? "/" : resolved.substr(0, slash);
    // The base folder is resolved too, since the parent comes from a resolved path and the two are
    // compared as text. Equality, not a prefix match, keeps subfolders out.
    for (const auto* base : {&folders.local_data, &folders.data}) {
        if (base->empty()) continue;
        auto folder = shell::canonical_path(*base + "/" + std::string(kPreviewFolder));
        if (!folder || folder.value() != parent) continue;
        struct stat st;
        return ::stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    return false;
}

}  // namespace

bool allowed_address(std::string_view a) {
    static constexpr std::string_view kPrefixes[] = {"mailto:", "tel:", "http://", "https://"};
    for (auto prefix : kPrefixes) {
        if (a.substr(0, prefix.size()) != prefix) continue;
        std::size_t i = prefix.size();
        gunichar first = 0;
        std::size_t n = i < a.size() ? char_length(a, i, &first) : 0;
        if (n == 0 || !(first == '_' || g_unichar_isalnum(first))) return false;
        // Steps by bytes, not characters: in "tel:é5" i goes from 4 to 6, where "5" is the
        // required further character.
        i += n;
        gunichar next = 0;
        // At least one more character, any but a line end.
        return i < a.size() && char_length(a, i, &next) > 0 && next != '\n';
    }
    return false;
}

std::string address_refused(std::string_view path) { return "address not allowed: " + std::string(path); }

Result<std::string> open_target(std::string_view path, const platform::AppFolders& folders) {
    if (allowed_address(path)) return std::string(path);
    if (!path.empty() && path.front() == '/') {
        auto resolved = shell::canonical_path(path);
        // Returns the resolved path, so the handler gets the file that was judged, not the link.
        if (resolved && preview_file(resolved.value(), folders)) return resolved.value();
    }
    return fail(address_refused(path));
}

void register_shell(shell::CommandTable& table, HostServices& s) {
    // The command keeps this pointer, so the services must outlive the table's use of it.
    HostServices* sp = &s;
    table.add("shell|open", shell::on_worker(s.runtime, [sp](const shell::Call& call) -> Result<shell::Json> {
                  auto path = shell::args::string(call.args, call.cmd, "path");
                  if (!path) return fail(path.error());
                  auto target = open_target(path.value(), sp->folders);
                  if (!target) return fail(target.error());
                  auto opened = sp->open_with_default(target.value());
                  if (!opened) return fail(opened.error());
                  return shell::Json(nullptr);
              }));
}

}  // namespace kestrova::ext

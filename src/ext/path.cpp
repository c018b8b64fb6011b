/*
 * Answers the page's path questions from the text alone: nothing here opens a file or follows a
 * link, so "a/link/.." becomes "a" whatever the link points to. normalize, join and resolve rest
 * on one segment walker, while dirname, basename and extname scan from the right end.
 * register_path wraps them as commands that check their JSON arguments before calling them. Only
 * the current directory, the home directory and the host's folders come from outside the
 * arguments.
 */
#include "ext/path.h"

#include <glib.h>
#include <unistd.h>

#include "shell/args.h"

namespace kestrova::ext::posix_path {
namespace {

// Resolves "." and ".." in a path without its leading root.
std::string normalize_string(std::string_view path, bool allow_above_root) {
    // A segment is added when the slash after it is reached. dots counts the dots of the current
    // segment and turns -1 at any other character, so "..." and ".a" stay plain names.
    // last_segment_length tells a kept ".." from a name such as "a..".
    std::string res;
    std::size_t last_segment_length = 0;
    long last_slash = -1;
    int dots = 0;
    char code = 0;
    // Runs one step past the end, where a pretend slash flushes the last segment; a path that ends
    // in a slash has flushed it already.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size())
            code = path[i];
        else if (code == '/')
            break;
        else
            code = '/';
        if (code == '/') {
            // Empty segments and "." add nothing. last_slash starts at -1, so a leading slash
            // counts as an empty segment too.
            if (last_slash == static_cast<long>(i) - 1 || dots == 1) {
                // nothing
            } else if (dots == 2) {
                // A ".." kept at the end of res cannot be cancelled by another, so "../.." keeps
                // both.
                if (res.size() < 2 || last_segment_length != 2 || res[res.size() - 1] != '.' ||
                    res[res.size() - 2] != '.') {
                    // Two segments need at least three characters, as in "a/b"; a shorter res is a
                    // single segment and is simply emptied below.
                    if (res.size() > 2) {
                        auto idx = res.find_last_of('/');
                        if (idx == std::string::npos) {
                            res.clear();
                            last_segment_length = 0;
                        } else {
                            // For "a/bc/d" the cut at 4 leaves "a/bc"; the previous slash is at 1,
                            // so the new last segment has length 4 - 1 - 1 = 2.
                            res.resize(idx);
                            auto prev = res.find_last_of('/');
                            last_segment_length =
                                prev == std::string::npos ? res.size() : res.size() - 1 - prev;
                        }
                        // The continue skips the shared update at the end of the loop, so the
                        // segment start and dot count must be reset here.
                        last_slash = static_cast<long>(i);
                        dots = 0;
                        continue;
                    }
                    if (!res.empty()) {
                        res.clear();
                        last_segment_length = 0;
                        last_slash = static_cast<long>(i);
                        dots = 0;
                        continue;
                    }
                }
                // Nothing is left to remove: a relative path keeps the "..", a rooted one drops
                // it, so "/../a" normalizes to "/a".
                if (allow_above_root) {
                    res += res.empty() ? ".." : "/..";
                    last_segment_length = 2;
                }
            } else {
                auto segment = path.substr(static_cast<std::size_t>(last_slash + 1),
                                           i - static_cast<std::size_t>(last_slash + 1));
                if (!res.empty()) res += "/";
                res += segment;
                last_segment_length = i - static_cast<std::size_t>(last_slash) - 1;
            }
            last_slash = static_cast<long>(i);
            dots = 0;
        } else if (code == '.' && dots != -1) {
            ++dots;
        } else {
            dots = -1;
        }
    }
    return res;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize(std::string_view path) {
    if (path.empty()) return ".";
    // The walker drops the root and any trailing slash, so both are noted first and put back:
    // "a//b/" gives "a/b/", "/a/../" gives "/" and "a/../" gives "./".
    const bool absolute = path.front() == '/';
    const bool trailing = path.back() == '/';
    std::string out = normalize_string(path, !absolute);
    if (out.empty()) {
        if (absolute) return "/";
        return trailing ? "./" : ".";
    }
    if (trailing) out += "/";
    return absolute ? "/" + out : out;
}

// A later part with a leading slash does not start over: "a" and "/b" become "a//b", then "a/b",
// where resolve would give "/b".
std::string join(const std::vector<std::string>& parts) {
    std::string joined;
    bool any = false;
    for (const auto& p : parts) {
        if (p.empty()) continue;
        if (any) joined += "/";
        joined += p;
        any = true;
    }
    if (!any) return ".";
    return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
    std::string resolved;
    bool absolute = false;
    // Goes from the last part to the first and stops at an absolute one; index -1 stands for cwd,
    // hence the signed counter. "/a", "/b", "c" builds "c/", then "/b/c/", and ends as "/b/c".
    for (long i = static_cast<long>(parts.size()) - 1; i >= -1 && !absolute; --i) {
        std::string_view p = i >= 0 ? std::string_view(parts[static_cast<std::size_t>(i)]) : cwd;
        if (p.empty()) continue;
        resolved = std::string(p) + "/" + resolved;
        absolute = p.front() == '/';
    }
    resolved = normalize_string(resolved, !absolute);
    if (absolute) return "/" + resolved;
    return resolved.empty() ? "." : resolved;
}

std::string dirname(std::string_view path) {
    if (path.empty()) return ".";
    const bool has_root = path.front() == '/';
    long end = -1;
    bool matched_slash = true;
    // Trailing slashes are passed over until a name character is seen, so "/a/b/" is cut at 2 and
    // gives "/a". Index 0 is left out because the root is no separator: "/a" finds no cut and
    // gives "/".
    for (long i = static_cast<long>(path.size()) - 1; i >= 1; --i) {
        if (path[static_cast<std::size_t>(i)] == '/') {
            if (!matched_slash) {
                end = i;
                break;
            }
        } else {
            matched_slash = false;
        }
    }
    if (end == -1) return has_root ? "/" : ".";
    // A cut at 1 under a root means the path began with two slashes, and both are kept: "//a"
    // gives "//".
    if (has_root && end == 1) return "//";
    return std::string(path.substr(0, static_cast<std::size_t>(end)));
}

std::string basename(std::string_view path, std::string_view suffix) {
    long start = 0, end = -1;
    bool matched_slash = true;
    const long n = static_cast<long>(path.size());
    // The suffix is matched backwards in the same scan that looks for the start of the name:
    // "a/b.txt" with ".txt" ends at 3, starts at 2 and gives "b". A suffix longer than the path
    // cannot match and takes the plain scan below.
    if (!suffix.empty() && suffix.size() <= path.size()) {
        if (suffix == path) return "";
        long ext_idx = static_cast<long>(suffix.size()) - 1;
        long first_non_slash_end = -1;
        for (long i = n - 1; i >= 0; --i) {
            char code = path[static_cast<std::size_t>(i)];
            if (code == '/') {
                if (!matched_slash) {
                    start = i + 1;
                    break;
                }
            } else {
                if (first_non_slash_end == -1) {
                    matched_slash = false;
                    first_non_slash_end = i + 1;
                }
                if (ext_idx >= 0) {
                    if (code == suffix[static_cast<std::size_t>(ext_idx)]) {
                        if (--ext_idx == -1) end = i;
                    } else {
                        // One mismatch ends the matching for good, and the name keeps its full
                        // length.
                        ext_idx = -1;
                        end = first_non_slash_end;
                    }
                }
            }
        }
        // A suffix that is the whole last segment is not removed: "a/.txt" with ".txt" gives
        // ".txt".
        if (start == end)
            end = first_non_slash_end;
        else if (end == -1)
            end = n;
        return std::string(
            path.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    }
    for (long i = n - 1; i >= 0; --i) {
        if (path[static_cast<std::size_t>(i)] == '/') {
            if (!matched_slash) {
                start = i + 1;
                break;
            }
        } else if (end == -1) {
            matched_slash = false;
            end = i + 1;
        }
    }
    // No name character was found: the path is empty or all slashes.
    if (end == -1) return "";
    return std::string(path.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

std::string extname(std::string_view path) {
    long start_dot = -1, start_part = 0, end = -1;
    bool matched_slash = true;
    // Tells what stands left of the last dot within the name: 0 for nothing, 1 when the character
    // read last was another dot, -1 when it was something else.
    int pre_dot_state = 0;
    for (long i = static_cast<long>(path.size()) - 1; i >= 0; --i) {
        char code = path[static_cast<std::size_t>(i)];
        if (code == '/') {
            if (!matched_slash) {
                start_part = i + 1;
                break;
            }
            continue;
        }
        if (end == -1) {
            matched_slash = false;
            end = i + 1;
        }
        if (code == '.') {
            if (start_dot == -1)
                start_dot = i;
            else if (pre_dot_state != 1)
                pre_dot_state = 1;
        } else if (start_dot != -1) {
            pre_dot_state = -1;
        }
    }
    // A dot that opens the name starts no extension, so ".bashrc" gives "", and neither does the
    // name "..". "a.tar.gz" gives ".gz" and "a." gives ".".
    if (start_dot == -1 || end == -1 || pre_dot_state == 0 ||
        (pre_dot_state == 1 && start_dot == end - 1 && start_dot == start_part + 1))
        return "";
    return std::string(
        path.substr(static_cast<std::size_t>(start_dot), static_cast<std::size_t>(end - start_dot)));
}

}  // namespace kestrova::ext::posix_path

namespace kestrova::ext {
namespace {

using shell::Call;
using shell::Json;
namespace args = shell::args;

// The first element that is not a string fails the whole call. An empty array passes: join then
// answers "." and resolve the current directory.
Result<std::vector<std::string>> path_list(const Call& call) {
    auto v = args::value(call.args, call.cmd, "paths");
    if (!v) return fail(v.error());
    if (!v.value().is_array())
        return fail(args::invalid(call.cmd, "paths", args::type_reason(v.value(), "a sequence")));
    std::vector<std::string> out;
    for (const auto& p : v.value()) {
        if (!p.is_string()) return fail(args::invalid(call.cmd, "paths", args::type_reason(p, "a string")));
        out.push_back(p.get<std::string>());
    }
    return out;
}

std::string current_dir() {
    // With a null buffer getcwd allocates the result, which is freed here once copied. It returns
    // null when the directory cannot be read, and "/" stands in.
    char* cwd = getcwd(nullptr, 0);
    std::string out = cwd ? cwd : "/";
    free(cwd);
    return out;
}

}  // namespace

void register_path(shell::CommandTable& table, HostServices& s) {
    // The directory command keeps this pointer and reads the folders at call time, so the services
    // must outlive the command table's use.
    HostServices* sp = &s;
    auto add = [&](const char* key, std::function<Result<Json>(const Call&)> body) {
        table.add(key, shell::on_worker(s.runtime, std::move(body)));
    };
    // For commands whose only argument is "path"; basename registers itself because it also reads
    // "ext".
    auto on_path = [&](const char* key, std::function<Json(const std::string&)> fn) {
        add(key, [fn = std::move(fn)](const Call& call) -> Result<Json> {
            auto path = args::string(call.args, call.cmd, "path");
            if (!path) return fail(path.error());
            return fn(path.value());
        });
    };

    add("path|resolve_directory", [sp](const Call& call) -> Result<Json> {
        auto dir = args::string(call.args, call.cmd, "directory");
        if (!dir) return fail(dir.error());
        const auto& d = dir.value();
        const auto& f = sp->folders;
        if (d == "appData") return Json(f.data);
        if (d == "appLocalData") return Json(f.local_data);
        if (d == "appLog") return Json(f.log);
        if (d == "temp") return Json(f.temp);
        if (d == "download") return Json(f.downloads);
        // GLib owns this string, so it is copied and not freed.
        if (d == "home") return Json(std::string(g_get_home_dir()));
        return fail("unknown directory: " + d);
    });
    add("path|join", [](const Call& call) -> Result<Json> {
        auto parts = path_list(call);
        if (!parts) return fail(parts.error());
        return Json(posix_path::join(parts.value()));
    });
    add("path|resolve", [](const Call& call) -> Result<Json> {
        auto parts = path_list(call);
        if (!parts) return fail(parts.error());
        return Json(posix_path::resolve(parts.value(), current_dir()));
    });
    on_path("path|normalize", [](const std::string& p) { return Json(posix_path::normalize(p)); });
    on_path("path|dirname", [](const std::string& p) { return Json(posix_path::dirname(p)); });
    on_path("path|extname", [](const std::string& p) { return Json(posix_path::extname(p)); });
    on_path("path|is_absolute", [](const std::string& p) { return Json(posix_path::is_absolute(p)); });
    add("path|basename", [](const Call& call) -> Result<Json> {
        auto path = args::string(call.args, call.cmd, "path");
        if (!path) return fail(path.error());
        auto ext = args::optional_string(call.args, call.cmd, "ext");
        if (!ext) return fail(ext.error());
        // A missing "ext" becomes an empty suffix, which removes nothing.
        return Json(posix_path::basename(path.value(), ext.value().value_or("")));
    });
}

}  // namespace kestrova::ext

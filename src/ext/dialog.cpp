/*
 * Registers four dialog commands whose bodies run through the worker runtime. Each body reads and
 * checks its arguments first, then checks that native dialogs exist, and only then shows a box, so
 * a malformed request never reaches the user. Open and save grant each picked path to the file
 * scope before they answer, which lets the page pass that path straight on to the file commands. A
 * dialog that returns no pick is answered with null, not with an error.
 */
#include "ext/dialog.h"

#include "shell/args.h"

namespace kestrova::ext {
namespace {

using shell::Call;
using shell::Json;
namespace args = shell::args;

constexpr std::string_view kNoDialogs = "native dialogs are not available";

// An absent kind is a valid result holding an empty optional, so callers must tell it apart from a
// failure. The match is exact and case-sensitive: "info" is accepted, "Info" is refused with the
// list of variants.
Result<std::optional<platform::DialogKind>> kind_of(const Call& call) {
    auto kind = args::optional_string(call.args, call.cmd, "kind");
    if (!kind) return fail(kind.error());
    if (!kind.value()) return std::optional<platform::DialogKind>{};
    const auto& k = *kind.value();
    if (k == "info") return std::optional(platform::DialogKind::Info);
    if (k == "warning") return std::optional(platform::DialogKind::Warning);
    if (k == "error") return std::optional(platform::DialogKind::Error);
    return fail(args::invalid(call.cmd, "kind",
                              "unknown variant `" + k + "`, expected one of `info`, `warning`, `error`"));
}

// Makes an absent text and an empty one the same for the dialogs; a failed read of the argument is
// still passed on.
Result<std::string> text_or_empty(const Call& call, std::string_view key) {
    auto v = args::optional_string(call.args, call.cmd, key);
    if (!v) return fail(v.error());
    return v.value().value_or("");
}

// The texts of a message or confirmation box; the cancel label only for a
// confirmation.
Result<platform::ConfirmRequest> box_texts(const Call& call, bool with_cancel) {
    // The request is filled only after each argument has passed, so an early return never hands
    // out a half-read box.
    platform::ConfirmRequest r;
    auto message = args::string(call.args, call.cmd, "message");
    if (!message) return fail(message.error());
    auto title = text_or_empty(call, "title");
    if (!title) return fail(title.error());
    auto kind = kind_of(call);
    if (!kind) return fail(kind.error());
    auto ok = text_or_empty(call, "okLabel");
    if (!ok) return fail(ok.error());
    // For a plain message the cancel label is not even read, so a wrong one there does not fail
    // the call.
    if (with_cancel) {
        auto cancel = text_or_empty(call, "cancelLabel");
        if (!cancel) return fail(cancel.error());
        r.cancel_label = cancel.value();
    }
    r.message = message.value();
    r.title = title.value();
    r.kind = kind.value();
    r.ok_label = ok.value();
    return r;
}

// Absent or null means no filters. Otherwise the first bad entry refuses the whole list, so a
// dialog never opens with part of it. A good entry looks like {"name": "Images", "extensions":
// ["png", "jpg"]}.
Result<std::vector<platform::FileFilter>> filters_of(const Call& call) {
    std::vector<platform::FileFilter> out;
    auto it = call.args.find("filters");
    if (it == call.args.end() || it->is_null()) return out;
    auto bad = [&](const Json& v, std::string_view expected) {
        return fail(args::invalid(call.cmd, "filters", args::type_reason(v, expected)));
    };
    if (!it->is_array()) return bad(*it, "a sequence");
    for (const auto& f : *it) {
        // This test must come before the field lookups below, which expect an object.
        if (!f.is_object()) return bad(f, "struct DialogFilter");
        auto name = f.find("name");
        auto exts = f.find("extensions");
        if (name == f.end()) return fail(args::invalid(call.cmd, "filters", "missing field `name`"));
        if (exts == f.end()) return fail(args::invalid(call.cmd, "filters", "missing field `extensions`"));
        if (!name->is_string()) return bad(*name, "a string");
        if (!exts->is_array()) return bad(*exts, "a sequence");
        platform::FileFilter filter{name->get<std::string>(), {}};
        for (const auto& e : *exts) {
            if (!e.is_string()) return bad(e, "a string");
            filter.extensions.push_back(e.get<std::string>());
        }
        out.push_back(std::move(filter));
    }
    return out;
}

}  // namespace

void register_dialog(shell::CommandTable& table, HostServices& s) {
    // The bodies keep this pointer and run long after registration returns, so the services must
    // outlive the command table.
    HostServices* sp = &s;
    auto add = [&](const char* key, std::function<Result<Json>(const Call&)> body) {
        table.add(key, shell::on_worker(s.runtime, std::move(body)));
    };

    add("dialog|message", [sp](const Call& call) -> Result<Json> {
        auto box = box_texts(call, false);
        if (!box) return fail(box.error());
        if (!sp->dialogs) return fail(std::string(kNoDialogs));
        const auto& b = box.value();
        sp->dialogs->message({b.message, b.title, b.kind, b.ok_label});
        return Json(nullptr);
    });
    add("dialog|confirm", [sp](const Call& call) -> Result<Json> {
        auto box = box_texts(call, true);
        if (!box) return fail(box.error());
        if (!sp->dialogs) return fail(std::string(kNoDialogs));
        return Json(sp->dialogs->confirm(box.value()));
    });
    add("dialog|open", [sp](const Call& call) -> Result<Json> {
        platform::OpenRequest r;
        auto title = text_or_empty(call, "title");
        if (!title) return fail(title.error());
        auto filters = filters_of(call);
        if (!filters) return fail(filters.error());
        auto multiple = args::optional_boolean(call.args, call.cmd, "multiple");
        if (!multiple) return fail(multiple.error());
        auto directory = args::optional_boolean(call.args, call.cmd, "directory");
        if (!directory) return fail(directory.error());
        auto default_path = text_or_empty(call, "defaultPath");
        if (!default_path) return fail(default_path.error());
        r.title = title.value();
        r.filters = std::move(filters).value();
        r.multiple = multiple.value().value_or(false);
        r.directory = directory.value().value_or(false);
        r.default_path = default_path.value();
        if (!sp->dialogs) return fail(std::string(kNoDialogs));
        auto picked = sp->dialogs->open(r);
        if (!picked) return Json(nullptr);
        // The directory flag goes along with each path, so the scope knows whether a folder or a
        // file was picked.
        for (const auto& p : *picked) sp->scope.allow_picked(p, r.directory);
        // The shape of the answer follows the request, not the number of picks: one file picked
        // with multiple set is a list of one, without it a bare string.
        if (r.multiple) return Json(*picked);
        return Json(picked->front());
    });
    add("dialog|save", [sp](const Call& call) -> Result<Json> {
        platform::SaveRequest r;
        auto title = text_or_empty(call, "title");
        if (!title) return fail(title.error());
        auto filters = filters_of(call);
        if (!filters) return fail(filters.error());
        auto default_path = text_or_empty(call, "defaultPath");
        if (!default_path) return fail(default_path.error());
        r.title = title.value();
        r.filters = std::move(filters).value();
        r.default_path = default_path.value();
        if (!sp->dialogs) return fail(std::string(kNoDialogs));
        auto picked = sp->dialogs->save(r);
        if (!picked) return Json(nullptr);
        // A save target is granted as a file, hence the fixed false.
        sp->scope.allow_picked(*picked, false);
        return Json(*picked);
    });
}

}  // namespace kestrova::ext

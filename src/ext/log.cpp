/*
 * Registers the one command that carries a page's log line into the host log: its handler checks
 * level, message and location in that order, stops at the first bad one with an error for the
 * page, and answers null once the line is passed on.
 */
#include "ext/log.h"

#include "shell/args.h"

namespace kestrova::ext {

// Strings must match exactly, so "Info" gives nullopt just as 0, 6 and null do; the caller turns
// nullopt into the error text.
std::optional<shell::LogLevel> page_log_level(const shell::Json& v) {
    using shell::LogLevel;
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        if (s == "trace") return LogLevel::Trace;
        if (s == "debug") return LogLevel::Debug;
        if (s == "info") return LogLevel::Info;
        if (s == "warn") return LogLevel::Warn;
        if (s == "error") return LogLevel::Error;
        return std::nullopt;
    }
    // A number written with a fraction, even 2.0, is not an integer to Json and falls through to
    // the last return.
    if (v.is_number_integer()) {
        switch (v.get<std::int64_t>()) {
            case 1:
                return LogLevel::Trace;
            case 2:
                return LogLevel::Debug;
            case 3:
                return LogLevel::Info;
            case 4:
                return LogLevel::Warn;
            case 5:
                return LogLevel::Error;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

void register_log(shell::CommandTable& table, HostServices& s) {
    table.add(
        "log|log", shell::on_worker(s.runtime, [](const shell::Call& call) -> Result<shell::Json> {
            namespace args = shell::args;
            auto level_value = args::value(call.args, call.cmd, "level");
            if (!level_value) return fail(level_value.error());
            auto level = page_log_level(level_value.value());
            if (!level)
                return fail(args::invalid(call.cmd, "level",
                                          "unknown variant " + args::unexpected(level_value.value()) +
                                              ", expected one of `trace`, `debug`, `info`, `warn`, `error`"));
            auto message = args::string(call.args, call.cmd, "message");
            if (!message) return fail(message.error());
            auto location = args::optional_string(call.args, call.cmd, "location");
            if (!location) return fail(location.error());
            const auto& where = location.value();
            // An empty location counts as a missing one: "main" gives "webview:main", while ""
            // gives plain "webview" with no dangling colon.
            std::string target = where && !where->empty() ? "webview:" + *where : "webview";
            shell::log(*level, target, message.value());
            return shell::Json(nullptr);
        }));
}

}  // namespace kestrova::ext

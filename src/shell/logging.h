#pragma once
// The host log: standard output plus one file per stem in the log folder.
// Each file is kept under a byte limit by starting it anew (no older copy is
// kept): at start-up when it already holds the limit, and during the run
// before a write that would carry a non-empty file past it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::shell {

enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

struct LogSettings {
    std::string folder;
    std::vector<std::string> file_stems;  // each becomes <folder>/<stem>.log
    std::size_t max_file_bytes = 40000;
    LogLevel max_level = LogLevel::Info;
    bool to_stdout = true;
};

// Creates the folder and opens the files. Throws std::runtime_error with the
// system's message when that fails: the shell must not start without its log.
void init_logging(const LogSettings& settings);

bool log_enabled(LogLevel level) noexcept;

// Formats and writes one line to every target; never throws. Records above the
// admitted level are dropped before they are formatted.
void log(LogLevel level, std::string_view target, std::string_view message) noexcept;

// "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message", UTC.
std::string format_log_line(long long unix_seconds, std::string_view target, LogLevel level,
                            std::string_view message);

std::string_view level_name(LogLevel level) noexcept;

}  // namespace kestrova::shell

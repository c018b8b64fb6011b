/*
 * Writes each log record as one UTC-stamped line to stdout, if the settings ask for it, and to
 * every configured file. init_logging fills the shared state and opens the files; log then filters
 * by level, formats the line and writes it under the state's mutex. A file that would outgrow its
 * limit is deleted and begun again, so no older records are kept beside it. Setup errors throw,
 * while log swallows its own.
 */
#include "shell/logging.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

struct LogFile {
    fs::path path;
    std::ofstream out;
    // Counted here instead of asking the file system for every record; it must follow each
    // successful write.
    std::size_t size = 0;
};

struct State {
    std::mutex mutex;
    LogSettings settings;
    std::vector<std::unique_ptr<LogFile>> files;
    bool ready = false;
    // Read without the lock by every log call: filtered records never wait.
    std::atomic<int> max_level{static_cast<int>(LogLevel::Info)};
};

State& state() {
    static State s;
    return s;
}

// Opens for appending, or from empty when asked to or when the file on disk has already reached
// max_bytes. A size that cannot be read, as for a file not there yet, counts as 0.
void open_file(LogFile& f, std::size_t max_bytes, bool start_anew) {
    std::error_code ec;
    if (!start_anew) {
        auto size = fs::file_size(f.path, ec);
        f.size = ec ? 0 : static_cast<std::size_t>(size);
        if (!ec && f.size >= max_bytes) start_anew = true;
    }
    if (start_anew) {
        fs::remove(f.path, ec);
        f.size = 0;
    }
    // Opening a stream that is still open fails, so the old file is closed first; clear drops the
    // error that closing an unopened stream sets.
    f.out.close();
    f.out.clear();
    f.out.open(f.path, std::ios::binary | std::ios::app);
    if (!f.out)
        throw std::runtime_error("cannot open log file " + f.path.string() + ": " + std::strerror(errno));
}

}  // namespace

std::string_view level_name(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::Error:
            return "ERROR";
        case LogLevel::Warn:
            return "WARN";
        case LogLevel::Info:
            return "INFO";
        case LogLevel::Debug:
            return "DEBUG";
        case LogLevel::Trace:
            return "TRACE";
    }
    return "INFO";
}

// Second 0, target "app", level Info and message "up" give "[1970-01-01][00:00:00][app][INFO] up"
// and a newline.
std::string format_log_line(long long unix_seconds, std::string_view target, LogLevel level,
                            std::string_view message) {
    std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &tm);
    std::string line(stamp);
    line += '[';
    line += target;
    line += "][";
    line += level_name(level);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

void init_logging(const LogSettings& settings) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::error_code ec;
    fs::create_directories(settings.folder, ec);
    if (ec) throw std::runtime_error("cannot create log folder " + settings.folder + ": " + ec.message());
    s.settings = settings;
    s.max_level = static_cast<int>(settings.max_level);
    // A repeated call closes the earlier files before opening the new set.
    s.files.clear();
    for (const auto& stem : settings.file_stems) {
        auto f = std::make_unique<LogFile>();
        f->path = fs::path(settings.folder) / (stem + ".log");
        open_file(*f, settings.max_file_bytes, false);
        s.files.push_back(std::move(f));
    }
    s.ready = true;
}

bool log_enabled(LogLevel level) noexcept {
    return static_cast<int>(level) <= state().max_level.load(std::memory_order_relaxed);
}

void log(LogLevel level, std::string_view target, std::string_view message) noexcept {
    try {
        if (!log_enabled(level)) return;
        auto line = format_log_line(static_cast<long long>(std::time(nullptr)), target, level, message);
        auto& s = state();
        // Held across stdout and all files, so lines from different threads do not mix and keep
        // the same order everywhere.
        std::lock_guard lock(s.mutex);
        if (s.settings.to_stdout) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fflush(stdout);
        }
        if (!s.ready) return;
        for (auto& f : s.files) {
            try {
                // With a limit of 1000, a file at 950 and a line of 60 bytes, 1010 is too much:
                // the file restarts and ends at 60. An empty file takes a line of any length,
                // since restarting it would gain no room.
                if (f->size > 0 && f->size + line.size() > s.settings.max_file_bytes)
                    open_file(*f, s.settings.max_file_bytes, true);
                f->out.write(line.data(), static_cast<std::streamsize>(line.size()));
                f->out.flush();
                if (f->out)
                    f->size += line.size();
                else
                    f->out.clear();
            } catch (...) {
                // A line that cannot be written is lost; the program goes on.
            }
        }
    } catch (...) {
    }
}

}  // namespace kestrova::shell

#include "app/device_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/random.h"
#include "platform/text.h"

namespace kestrova::app {
namespace {

constexpr std::size_t kMinBytes = 16;

// The step's name and the system's text: "<step> error: <message>".
Error step_error(std::string_view step, std::string_view message) {
    return fail(std::string(step) + " error: " + std::string(message));
}

Error step_errno(std::string_view step, int err = errno) {
    return step_error(step, platform::os_error_text(err));
}

// An identifier is a few dozen bytes; anything past this is not one.
constexpr std::size_t kMaxStoredBytes = 4096;

// The stored identifier, or nothing when the file is missing, unreadable or
// not a plain file of at most kMaxStoredBytes. This runs on the window's
// thread: a FIFO or a device put in the file's place must neither block it
// (the open does not wait for a writer) nor be read at all.
std::optional<std::string> read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxStoredBytes)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[kMaxStoredBytes + 1];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Grown since the size was taken: still not an identifier.
        if (out.size() > kMaxStoredBytes) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

Result<Unit> write_through_tmp(const std::string& final_path, const std::string& id) {
    auto slash = final_path.find_last_of('/');
    if (slash == std::string::npos) return fail("invalid device_id path");
    const std::string tmp = final_path.substr(0, slash + 1) + std::string(kDeviceIdTmpFile);

    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return step_errno("create tmp");
    if (int err = platform::write_all(fd, id)) {
        ::close(fd);
        return step_errno("write tmp", err);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return step_errno("sync tmp", err);
    }
    ::close(fd);
    if (::rename(tmp.c_str(), final_path.c_str()) != 0) return step_errno("rename tmp");
    return Unit{};
}

}  // namespace

bool valid_device_id(std::string_view text) {
    if (text.size() < kMinBytes || !platform::utf8_valid(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return false;
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
    }
    return true;
}

Result<std::string> get_or_create_device_id(const Result<std::string>& data_dir) {
    if (!data_dir) return step_error("app_data_dir", data_dir.error());
    const std::string secure = data_dir.value() + "/" + std::string(kSecureFolder);
    if (auto made = platform::create_dir_all(secure); !made)
        return step_error("create secure dir", made.error());
    const std::string path = secure + "/" + std::string(kDeviceIdFile);

    if (auto stored = read_file(path); stored && platform::utf8_valid(*stored)) {
        auto trimmed = platform::trim_unicode_space(*stored);
        if (valid_device_id(trimmed)) return std::string(trimmed);
    }

    std::string id = std::string(kDeviceIdPrefix) + platform::uuid_v4();
    auto written = write_through_tmp(path, id);
    if (!written) return fail(written.error());
    return id;
}

}  // namespace kestrova::app

/*
 * Replaces the installed program with a new file and hands over to it. StagedProgram gathers the
 * bytes in a temporary file beside the installed one, maps them for checking, and install()
 * renames that file into place; an object destroyed without a successful rename removes its file.
 * append() and view() work on the open descriptor, so they must come before install(), which
 * closes it. start_detached() puts this process id in the new program's environment, where
 * await_replaced_process() finds it and waits for the old process to end.
 */
#include "platform/program_swap.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/random.h"

extern char** environ;

namespace kestrova::platform {
namespace {

#if defined(__x86_64__)
constexpr std::string_view kSystemKey = "linux-x86_64";
constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::string_view kSystemKey = "linux-aarch64";
constexpr Elf64_Half kMachine = EM_AARCH64;
#else
#error "the update package check knows no ELF machine for this architecture"
#endif

// "/opt/app" gives "/opt", "/app" gives "/", and a bare "app" gives ".".
std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr std::size_t kSuffixLength = 6;

std::string staged_prefix(std::string_view installed_name) {
    return "." + std::string(installed_name) + ".update-";
}

// Whether the process has ended (gone, or a zombie not yet reaped).
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself contain spaces or ')', so the last ')'
    // is the anchor. In "12 (a) b) S 1" the state letter is two characters after it: 'S'.
    auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    char state = line[close + 2];
    return state == 'Z' || state == 'X';
}

}  // namespace

std::string_view system_update_key() { return kSystemKey; }

Result<std::string> running_program_path() {
    char buf[PATH_MAX];
    if (!::realpath("/proc/self/exe", buf)) return fail(os_error_text(errno));
    return std::string(buf);
}

bool is_program_for_this_machine(std::string_view b) {
    if (b.size() < sizeof(Elf64_Ehdr)) return false;
    Elf64_Ehdr h;
    // Copied out because the bytes behind the view need not be aligned for Elf64_Ehdr.
    std::memcpy(&h, b.data(), sizeof h);
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return false;
    if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != ELFDATA2LSB ||
        h.e_ident[EI_VERSION] != EV_CURRENT)
        return false;
    // Linkers mark files that use GNU extensions such as IFUNC with the GNU value, so both are
    // normal on Linux.
    if (h.e_ident[EI_OSABI] != ELFOSABI_SYSV && h.e_ident[EI_OSABI] != ELFOSABI_GNU) return false;
    // ET_DYN covers position-independent executables but shared libraries as well; the entry point
    // test below turns away those that have none.
    if (h.e_type != ET_EXEC && h.e_type != ET_DYN) return false;
    return h.e_machine == kMachine && h.e_version == EV_CURRENT && h.e_entry != 0;
}

// ---- the staged file -------------------------------------------------------------------

bool is_staged_file_name(std::string_view installed_name, std::string_view file_name) {
    const std::string prefix = staged_prefix(installed_name);
    // For "app" the prefix ".app.update-" has 12 characters, so only names of exactly 18 can
    // match.
    if (file_name.size() != prefix.size() + kSuffixLength || !file_name.starts_with(prefix)) return false;
    return std::all_of(
        file_name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), file_name.end(),
        [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The file goes into the installed program's own folder because rename() cannot cross file
// systems.
Result<StagedProgram> StagedProgram::create(const std::string& installed_path, int& errnum) {
    const std::string folder = folder_of(installed_path);
    const std::string prefix = folder + "/" + staged_prefix(name_of(installed_path));
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string path = prefix + random_name_suffix(kSuffixLength);
        // O_EXCL turns a name already taken into EEXIST, which draws a new suffix, up to 16 times.
        // Any other error ends the loop at once and reaches the caller through errnum.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            errnum = 0;
            return StagedProgram(installed_path, std::move(path), fd);
        }
        if (errno != EEXIST) {
            errnum = errno;
            return fail(os_error_text(errnum));
        }
    }
    errnum = EEXIST;
    return fail(os_error_text(EEXIST));
}

StagedProgram::StagedProgram(StagedProgram&& o) noexcept
    : installed_(std::move(o.installed_)),
      path_(std::move(o.path_)),
      fd_(o.fd_),
      size_(o.size_),
      head_(std::move(o.head_)),
      map_(o.map_),
      map_size_(o.map_size_),
      installed_done_(o.installed_done_) {
    // The source keeps no descriptor, mapping or path, so its destructor neither closes, unmaps
    // nor unlinks what now belongs to this object.
    o.fd_ = -1;
    o.map_ = nullptr;
    o.path_.clear();
}

StagedProgram::~StagedProgram() {
    unmap();
    if (fd_ >= 0) ::close(fd_);
    if (!installed_done_ && !path_.empty()) ::unlink(path_.c_str());
}

void StagedProgram::unmap() {
    // munmap needs the length that was mapped, which differs from size_ once append() has run
    // after view().
    if (map_) ::munmap(map_, map_size_);
    map_ = nullptr;
    map_size_ = 0;
}

Result<Unit> StagedProgram::append(std::string_view bytes) {
    // Fills the head across calls: chunks of 40 and 100 bytes give it 40 and then 24 bytes, and
    // later chunks add nothing.
    if (head_.size() < kElfHeaderBytes) head_.append(bytes.substr(0, kElfHeaderBytes - head_.size()));
    if (int err = write_all(fd_, bytes)) return fail(os_error_text(err));
    size_ += bytes.size();
    return Unit{};
}

Result<std::string_view> StagedProgram::view() {
    unmap();
    // mmap refuses a length of zero, so an empty file is answered without a mapping.
    if (size_ == 0) return std::string_view{};
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) return fail(os_error_text(errno));
    map_ = p;
    map_size_ = size_;
    return std::string_view(static_cast<const char*>(p), size_);
}

Result<Unit> StagedProgram::install() {
    // Views handed out by view() end here, even if a later step fails.
    unmap();
    struct stat st;
    // The installed file must still exist, since its mode, for example 0755, replaces the 0600 of
    // the staged one.
    if (::stat(installed_.c_str(), &st) != 0) return fail(os_error_text(errno));
    // The permission bits only: set-id bits are not carried to a new file.
    if (::fchmod(fd_, st.st_mode & 0777) != 0) return fail(os_error_text(errno));
    // The data must reach the disk before the rename; otherwise a power cut could leave the
    // installed path naming an incomplete file.
    if (::fsync(fd_) != 0) return fail(os_error_text(errno));
    // Linux refuses to execute a file that is open for writing (ETXTBSY), so the descriptor is
    // closed before the new program can be started.
    if (::close(fd_) != 0) {
        // Linux releases the descriptor even when close() reports an error. A second close in the
        // destructor could hit a number another thread has since been given.
        fd_ = -1;
        return fail(os_error_text(errno));
    }
    fd_ = -1;
    // Replaces the directory entry in one step. The running process keeps executing from the old
    // inode.
    if (::rename(path_.c_str(), installed_.c_str()) != 0) return fail(os_error_text(errno));
    installed_done_ = true;
    // The new file is in place; a folder that cannot be synced only makes
    // the rename less durable, so it is not a failure of the install.
    sync_folder_of(installed_);
    return Unit{};
}

// ---- starting the new program ----------------------------------------------------------

Result<pid_t> start_detached(const std::string& path) {
    std::vector<std::string> env_text;
    const std::string inspector = std::string(kInspectorVariable) + "=";
    const std::string replaced = std::string(kReplacedPidVariable) + "=";
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        // A marker inherited from an earlier update is dropped as well, so the one added below is
        // the only one.
        if (entry.starts_with(inspector) || entry.starts_with(replaced)) continue;
        env_text.emplace_back(entry);
    }
    env_text.push_back(replaced + std::to_string(::getpid()));
    std::vector<char*> envp;
    envp.reserve(env_text.size() + 1);
    // Pointers are taken only once env_text is complete: growth moves the strings, and short ones
    // hold their characters inside the object.
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // GTK and WebKit keep descriptors without close-on-exec; none belongs
    // to the new program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals are inherited through exec, so the child gets an empty mask and
    // default handling instead of ours.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    int rc = ::posix_spawn(&child, program.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) return fail(os_error_text(rc));
    return child;
}

void exit_now() { ::_exit(0); }

void await_replaced_process(std::chrono::milliseconds max_wait) {
    const char* value = std::getenv(kReplacedPidVariable);
    if (!value) return;
    char* end = nullptr;
    long pid = std::strtol(value, &end, 10);
    // The whole value must be a number: "12x" leaves end on 'x', and an empty value parses as 0.
    // Ids up to 1 and our own are refused.
    const bool valid = end && *end == '\0' && pid > 1 && pid != ::getpid();
    ::unsetenv(kReplacedPidVariable);
    if (!valid) return;

    const auto deadline = std::chrono::steady_clock::now() + max_wait;
    // Fails when the old process is already gone or the kernel lacks the call. Both cases go to
    // the polling loop below, which returns at once for a process that has ended.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (pidfd >= 0) {
        // Readable once the process has ended, reaped or not.
        pollfd p{pidfd, POLLIN, 0};
        int ms = static_cast<int>(max_wait.count());
        while (::poll(&p, 1, ms) < 0 && errno == EINTR) {
            // A signal must not restart the full wait: interrupted after 12 s of 30 s, poll goes
            // on with 18000 ms. The clamp to 0 matters because a negative time-out would wait
            // without limit.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ms = static_cast<int>(std::max<long long>(0, left.count()));
        }
        ::close(pidfd);
        return;
    }
    // Without a pidfd, the state in /proc is read every 50 ms until the process ends or the
    // deadline passes.
    while (!process_ended(static_cast<pid_t>(pid)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace kestrova::platform

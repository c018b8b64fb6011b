/*
 * Keeps one running holder per lock file and lets later starts signal it. acquire makes the
 * folder, opens the file, takes a non-blocking flock and only then sets up an inotify watch. A
 * later start that finds the lock held calls ring_instance, whose open and close for writing wakes
 * the holder's doorbell descriptor. The holder then drains the events with take_rings.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/files.h"
#include "platform/os_error.h"

namespace kestrova::platform {

InstanceLock InstanceLock::acquire(const std::string& folder, const std::string& name) {
    InstanceLock lock;
    lock.path_ = folder + "/" + name;
    if (auto made = create_dir_all(folder); !made) {
        lock.error_ = made.error();
        return lock;
    }
    // Read-only: the holder's own descriptor never rings its doorbell.
    lock.fd_ = ::open(lock.path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock.fd_ < 0) {
        lock.error_ = os_error_text(errno);
        return lock;
    }
    int rc;
    do rc = ::flock(lock.fd_, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may change errno, and the choice between held elsewhere and unavailable depends on
        // it.
        const int err = errno;
        ::close(std::exchange(lock.fd_, -1));
        if (err == EWOULDBLOCK) {
            lock.state_ = State::HeldElsewhere;
        } else {
            lock.error_ = os_error_text(err);
        }
        return lock;
    }
    lock.state_ = State::Held;
    lock.watch_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // IN_CLOSE_WRITE fires when a writable descriptor is closed, even if nothing was written. A
    // failed watch costs only the doorbell; the state stays Held.
    if (lock.watch_fd_ >= 0 && ::inotify_add_watch(lock.watch_fd_, lock.path_.c_str(), IN_CLOSE_WRITE) < 0)
        ::close(std::exchange(lock.watch_fd_, -1));
    return lock;
}

InstanceLock::InstanceLock(InstanceLock&& o) noexcept
    : state_(o.state_),
      path_(std::move(o.path_)),
      error_(std::move(o.error_)),
      fd_(std::exchange(o.fd_, -1)),
      watch_fd_(std::exchange(o.watch_fd_, -1)) {}

InstanceLock::~InstanceLock() {
    if (watch_fd_ >= 0) ::close(watch_fd_);
    // Closing the last descriptor of the open file lets go of the lock.
    if (fd_ >= 0) ::close(fd_);
}

// Drains the queue until the non-blocking read has nothing more, so the descriptor stops being
// readable. Three rings waiting together give a single true.
bool InstanceLock::take_rings() const {
    if (watch_fd_ < 0) return false;
    bool rang = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = ::read(watch_fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return rang;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_CLOSE_WRITE) rang = true;
            // Events vary in size: len counts the name bytes that follow the fixed header.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
}

bool ring_instance(const std::string& path) {
    // Without O_CREAT a missing lock file answers false. True says only that the file was opened
    // and closed, not that a holder was listening.
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace kestrova::platform

#pragma once
// One program per data folder. The first start holds an advisory lock
// (flock) on a lock file in the data folder for as long as it runs; the
// kernel lets go of it on any exit, a crash or a kill included, so a file
// left behind never keeps the shop out. A second start finds the lock held,
// rings the first one and ends without opening a store or a window.
//
// The ring is the lock file itself, opened for writing and closed again;
// the first program watches the file for exactly that (inotify) and then
// shows its window. No bytes are read, so nothing the second process does
// can ask for anything else, and only the user who owns the file (0600, in
// the user's own folder) can ring. No session bus is needed.
//
// Blocking file calls, all short: fine on the GTK thread at start-up.
#include <string>

namespace kestrova::platform {

class InstanceLock {
public:
    enum class State {
        Held,           // ours until this process ends
        HeldElsewhere,  // another program holds it: ring it and end
        Unavailable,    // the file could not be opened or locked (see error())
    };

    // Makes the folder when missing and takes the lock on <folder>/<name>
    // without waiting. The descriptor is closed on exec, so the programs we
    // start never hold the lock for us.
    static InstanceLock acquire(const std::string& folder, const std::string& name);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

    State state() const { return state_; }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // Held only: a descriptor that turns readable when another start rings;
    // -1 when the watch could not be set up (the lock still holds).
    int doorbell() const { return watch_fd_; }
    // Reads what the doorbell has; true when it held a ring.
    bool take_rings() const;

private:
    InstanceLock() = default;

    State state_ = State::Unavailable;
    std::string path_;
    std::string error_;
    int fd_ = -1;
    int watch_fd_ = -1;
};

// Rings the program holding the lock file at path. False when the file
// cannot be opened for writing.
bool ring_instance(const std::string& path);

}  // namespace kestrova::platform

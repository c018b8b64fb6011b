#pragma once
// A cupsd of the test's own, on a socket file in a fresh folder, with a raw
// queue whose device is a loopback listener of the test: what a network
// thermal printer on port 9100 receives, the listener receives. The process
// environment is pointed at it (CUPS_SERVER, CUPS_SERVERROOT, HOME), so
// nothing of the machine's own CUPS, /etc/cups included, is read or written.
//
// Needs root (cupsd drops to lp itself) and the cups package.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/child.h"

namespace kestrova::testing {

// Accepts connections on 127.0.0.1 and keeps each connection's bytes as one
// job.
class LoopbackPrinter {
public:
    LoopbackPrinter() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackPrinter() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

    // Waits until at least n jobs have arrived; answers them all.
    std::vector<std::string> wait_for(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(90)) {
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, limit, [&] { return jobs_.size() >= n; });
        return jobs_;
    }
    std::vector<std::string> jobs() {
        std::lock_guard lock(mutex_);
        return jobs_;
    }

private:
    void serve() {
        while (!stop_) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (stop_) return;
                continue;
            }
            std::string job;
            char buf[8192];
            ssize_t n;
            while ((n = ::read(c, buf, sizeof buf)) > 0) job.append(buf, static_cast<std::size_t>(n));
            ::close(c);
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            cv_.notify_all();
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> jobs_;
};

class PrivateCups {
public:
    static constexpr const char* kQueue = "kestrova-test";

    PrivateCups() {
        namespace fs = std::filesystem;
        std::string t = (fs::temp_directory_path() / "kestrova-cups-XXXXXX").string();
        dir_ = ::mkdtemp(t.data());
        // cupsd's filters and backends run as lp and must reach the spool.
        ::chmod(dir_.c_str(), 0755);
        for (const char* sub : {"spool", "spool/tmp", "cache", "state", "home"})
            fs::create_directories(dir_ / sub);
        socket_ = (dir_ / "cups.sock").string();
        std::ofstream(dir_ / "cupsd.conf")
            << "Listen " << socket_ << "\n"
            << "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
            << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            << "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
            << "</Policy>\n";
        const std::string d = dir_.string();
        std::ofstream(dir_ / "cups-files.conf")
            << "User lp\nGroup lp\nSystemGroup root\n"
            << "ServerRoot " << d << "\nRequestRoot " << d << "/spool\n"
            << "TempDir " << d << "/spool/tmp\nCacheDir " << d << "/cache\n"
            << "StateDir " << d << "/state\nErrorLog " << d << "/error_log\n"
            << "AccessLog " << d << "/access_log\nPageLog " << d << "/page_log\n"
            << "Printcap " << d << "/printcap\n";
        ::setenv("CUPS_SERVER", socket_.c_str(), 1);
        ::setenv("CUPS_SERVERROOT", d.c_str(), 1);
        ::setenv("HOME", (dir_ / "home").c_str(), 1);
        ::unsetenv("LPDEST");
        ::unsetenv("PRINTER");
        start();
    }

    ~PrivateCups() {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    bool running() const { return pid_ > 0; }
    const std::filesystem::path& dir() const { return dir_; }

    // Adds a raw queue that delivers to 127.0.0.1:<port>; "" when it worked,
    // else what lpadmin said.
    std::string add_raw_queue(const std::string& name, int port) {
        auto r = platform::run_child(
            {"lpadmin", "-p", name, "-E", "-v", "socket://127.0.0.1:" + std::to_string(port), "-m", "raw"});
        if (!r) return r.error();
        if (r.value().code != 0) return r.value().out + r.value().err;
        return {};
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    std::string error_log() const {
        std::ifstream in(dir_ / "error_log");
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    void start() {
        pid_t pid = ::fork();
        if (pid == 0) {
            // A test that dies leaves no cupsd behind.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            const std::string c = (dir_ / "cupsd.conf").string(), s = (dir_ / "cups-files.conf").string();
            ::execlp("cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        pid_ = pid;
        // Ready when the socket takes a connection.
        for (int i = 0; i < 300; ++i) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a{};
            a.sun_family = AF_UNIX;
            std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_.c_str());
            bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (ok) return;
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::filesystem::path dir_;
    std::string socket_;
    pid_t pid_ = -1;
};

// "Page size: 226.77 x 340.16 pts" of the first page, as pdfinfo reads it.
inline std::pair<double, double> pdf_page_size(const std::string& path) {
    auto r = platform::run_child({"pdfinfo", path});
    if (!r) return {0, 0};
    const std::string& out = r.value().out;
    auto at = out.find("Page size:");
    if (at == std::string::npos) return {0, 0};
    double w = 0, h = 0;
    std::sscanf(out.c_str() + at, "Page size: %lf x %lf", &w, &h);
    return {w, h};
}

}  // namespace kestrova::testing

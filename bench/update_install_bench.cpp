// Figures for installing an update from a loopback HTTPS server: a 64 MiB
// package downloaded, hashed as it streams, verified and swapped in for a
// stand-in program (start and exit stubbed), five runs. Also the peak
// resident memory the install adds (the server runs in a child process so
// its copy of the package is not counted). Aim: ≤ 2 s, ≤ 32 MiB added.
// Prints figures; fails nothing.
//
// Run: build/bench/update_install_bench build/tests/update_stand_in
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "update_server.h"
#include "updater/commands.h"
#include "updater/minisign.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

// Signs a padded package, forks a child that serves it, and then times installs and plain
// downloads in the parent. The package and its signature are made before the fork, so the child
// inherits both, and a pipe brings back the server's address and CA certificate once its routes
// are set. Memory is judged from the kernel's own figures for the parent: the resident size before
// an install and the peak after it. The child and the temporary directory last until all timing is
// over.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return -1;
}

// Writing 5 makes Linux lower the recorded peak (VmHWM) to the current resident size, so the next
// reading covers only what came after. The temporary stream is flushed and closed at the end of
// the statement.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: update_install_bench <stand-in program>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string program = s.str();
    constexpr std::size_t kSize = 64u * 1024 * 1024;

    updater::KeyPair key = updater::make_key_pair();
    std::string package = program;
    package.resize(kSize, 'k');
    // The signature covers the hash of the whole package, so the package must not change after
    // this. Its trusted comment carries the same name and version as the manifest and route set up
    // in the child.
    const std::string signature = platform::base64_encode(
        updater::sign_prehashed(key.secret_file, updater::prehash(package),
                                updater::update_trusted_comment(1, "kestrova-pdv", "2.0.103"))
            .value());

    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return 1;
    const pid_t server_pid = fork();
    if (server_pid == 0) {
        close(pipe_fd[0]);
        kestrova::testing::UpdateServer server;
        server.set("/kestrova-pdv", kestrova::testing::Route(200, package, "application/octet-stream"));
        nlohmann::json manifest = {
            {"version", "2.0.103"},
            {"platforms", {{"linux-x86_64-bin", {{"url", server.url("/kestrova-pdv")}, {"signature", signature}}}}}};
        server.set("/latest.json", kestrova::testing::Route(200, manifest.dump()));
        // The address is the first line and the certificate follows. The certificate has line
        // breaks of its own, so the parent splits at the first one only.
        const std::string hello = server.url("") + "\n" + server.ca_pem();
        (void)!write(pipe_fd[1], hello.data(), hello.size());
        close(pipe_fd[1]);
        // Keeps the server object alive until the parent's SIGTERM. Should pause ever return,
        // _exit leaves without running the exit handlers inherited from the parent.
        pause();
        _exit(0);
    }
    // While the parent held its own copy of the write end, the read loop below would never see the
    // end of the pipe.
    close(pipe_fd[1]);
    std::string hello;
    char buf[4096];
    // The message may arrive in pieces, so they are joined until read returns 0, once the child
    // has closed its end.
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) hello.append(buf, static_cast<std::size_t>(n));
    close(pipe_fd[0]);
    const std::string base_url = hello.substr(0, hello.find('\n'));
    const std::string ca = hello.substr(hello.find('\n') + 1);
    package.clear();
    package.shrink_to_fit();

    // The process id keeps runs at the same time in separate directories.
    const std::string dir = std::filesystem::temp_directory_path() / ("kestrova-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string installed = dir + "/kestrova-pdv";
    const std::string pub = platform::base64_encode(key.public_file);
    // The version given here is below the manifest's 2.0.103, so the server has a newer one to
    // offer.
    const updater::UpdaterBase base{"2.0.102", pub, "linux-x86_64", ca};
    const shell::Json args = {{"config", {{"endpoints", {base_url + "/latest.json"}}, {"pubkey", pub}}}};

    std::vector<double> ms;
    long worst_added_kib = 0;
    for (int run = 0; run < 5; ++run) {
        // A successful install leaves the large package at this path, so the small program is
        // written back to start each run alike. This happens before the clock starts.
        std::ofstream(installed, std::ios::binary) << program;
        updater::UpdaterEnv env;
        env.base = base;
        env.program_path = installed;
        // Reports a made-up process id without launching anything, and the exit below does
        // nothing, so the loop carries on after an install.
        env.start = [](const std::string&) -> Result<pid_t> { return pid_t{1}; };
        env.exit = [] {};
        // The reset must come before the install, or an earlier run's peak would be counted again.
        reset_peak();
        const long before = status_kib("VmRSS:");
        const auto t = Clock::now();
        auto r = updater::desktop_install_update(env, args, "desktop_install_update");
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        // Keeps the largest rise of all runs. With 12000 KiB resident before and a peak of 40000,
        // the rise is 28000 KiB, printed as 27.3 MiB.
        worst_added_kib = std::max(worst_added_kib, status_kib("VmHWM:") - before);
        if (!r) {
            std::fprintf(stderr, "install failed: %s\n", r.error().c_str());
            break;
        }
    }
    // The share of the transfer and hashing alone, without the file and its sync.
    std::vector<double> download_ms;
    for (int run = 0; run < 3; ++run) {
        // Every pass needs a new hash state, as the previous one has been finished.
        updater::PrehashStream hash;
        const auto t = Clock::now();
        auto r = updater::download(updater::Transport{ca, "bench"}, base_url + "/kestrova-pdv", {},
                                   [&](std::string_view chunk) -> std::optional<std::string> {
                                       hash.update(chunk);
                                       return std::nullopt;
                                   });
        // A failed download ends the passes and adds no figure.
        if (!r) break;
        (void)hash.finish();
        // Read after the hash is finished, so its closing step is part of the time.
        download_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    // SIGTERM ends the child in its pause, and waitpid then collects it so that no zombie remains.
    kill(server_pid, SIGTERM);
    waitpid(server_pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    if (ms.empty()) return 1;
    // Sorting puts the median in the middle and the worst last: with five runs, index 2 and index
    // 4.
    std::sort(ms.begin(), ms.end());
    std::printf("update install, 64 MiB package: median %.0f ms, worst %.0f ms (%zu runs); added peak memory %.1f MiB\n",
                ms[ms.size() / 2], ms.back(), ms.size(), static_cast<double>(worst_added_kib) / 1024.0);
    if (!download_ms.empty()) {
        std::sort(download_ms.begin(), download_ms.end());
        std::printf("of which download and hash alone: median %.0f ms\n", download_ms[download_ms.size() / 2]);
    }
    return 0;
}

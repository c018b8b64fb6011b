#pragma once
// Installing an offered update: the package streams into a private file
// beside the installed program, hashed as it arrives; signature, signed
// version and kind are checked; only then is it renamed over the program,
// which is started anew while this process ends.
//
// Any failure before the rename leaves the installed file byte for byte as
// it was and removes the private file.
//
// Blocking: a worker thread. On success it does not return in the program
// (the process ends); tests inject the ending.
#include <functional>
#include <string>

#include "platform/program_swap.h"
#include "platform/result.h"
#include "updater/check.h"
#include "updater/config.h"
#include "updater/http.h"

namespace kestrova::updater {

struct InstallEnv {
    std::string program_path;  // the installed program to replace; empty: the running one
    DownloadLimits limits;
    // Closes what must not be cut off (SQL connections, logs); may be empty.
    std::function<void()> before_exit;
    std::function<Result<pid_t>(const std::string&)> start = platform::start_detached;
    std::function<void()> exit = platform::exit_now;
};

Result<Unit> install_offer(const Updater& updater, const UpdateOffer& offer, const InstallEnv& env);

}  // namespace kestrova::updater

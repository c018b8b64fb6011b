#pragma once
// Installing an offered update: the package streams into a private file
// beside the installed program, hashed as it arrives, and stops at the size
// the manifest declared (download_cap); signature, signed version and kind
// are checked; only then is it renamed over the program, which is started
// anew while this process ends.
//
// Any failure before the rename leaves the installed file byte for byte as
// it was and removes the private file.
//
// Blocking: a worker thread. On success it does not return in the program
// (the process ends); tests inject the ending.
#include <string>

#include "platform/result.h"
#include "updater/check.h"
#include "updater/config.h"
#include "updater/env.h"

namespace kestrova::updater {

// `program` is the installed file to replace (program_of(env)).
Result<Unit> install_offer(const Updater& updater, const UpdateOffer& offer, const std::string& program,
                           const UpdaterEnv& env);

}  // namespace kestrova::updater

/*
 * Supplies the environment for real runs, settles which file counts as the program, and clears
 * leftovers beside it.
 */
#include "updater/env.h"

#include "shell/logging.h"

namespace kestrova::updater {

UpdaterEnv system_updater_env(UpdaterBase base) {
    UpdaterEnv env;
    // The other members keep the defaults declared in UpdaterEnv.
    env.base = std::move(base);
    return env;
}

Result<std::string> program_of(const UpdaterEnv& env) {
    if (!env.program_path.empty()) return env.program_path;
    return platform::running_program_path();
}

void remove_interrupted_downloads(const UpdaterEnv& env) {
    auto program = program_of(env);
    // Without a program path there is no folder to look in; the clean-up ends silently and
    // start-up goes on.
    if (!program) return;
    const auto removed = remove_stale_downloads(program.value(), env.started);
    if (removed.empty()) return;
    shell::log(shell::LogLevel::Info, kLogTarget,
               "[Updater] Removidos " + std::to_string(removed.size()) +
                   " arquivo(s) de atualização interrompida ao lado de " + program.value() + ".");
}

}  // namespace kestrova::updater

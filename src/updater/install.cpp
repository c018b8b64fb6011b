/*
 * Chunks flow from the download into both the hash and the staged file, so the digest is ready
 * without a second read of the package. That digest and the staged bytes then go to verify_update,
 * and the file is installed only once the signature and the machine check pass.
 */
#include "updater/install.h"

#include <cerrno>

#include "shell/logging.h"
#include "updater/minisign.h"
#include "updater/texts.h"

namespace kestrova::updater {

Result<Unit> install_offer(const Updater& updater, const UpdateOffer& offer, const std::string& program,
                           const UpdaterEnv& env) {
    int errnum = 0;
    auto staged = platform::StagedProgram::create(program, errnum);
    if (!staged) {
        // These codes mean the folder cannot be written, so the user is told which folder it is.
        if (errnum == EACCES || errnum == EPERM || errnum == EROFS)
            return fail(texts::no_permission(program_folder(program)));
        return fail(staged.error());
    }
    platform::StagedProgram& file = staged.value();

    PrehashStream hash;
    // A copy, so the offer's size never reaches the shared env.
    DownloadLimits limits = env.limits;
    limits.declared_bytes = offer.size;
    auto downloaded = download(transport_for(updater), offer.download_url, limits,
                               [&](std::string_view chunk) -> std::optional<std::string> {
                                   hash.update(chunk);
                                   auto written = file.append(chunk);
                                   if (!written) return written.error();
                                   return std::nullopt;
                               });
    if (!downloaded) return fail(downloaded.error());

    auto bytes = file.view();
    if (!bytes) return fail(bytes.error());
    auto verified = verify_update(updater.pubkey, offer.signature,
                                  SignedPayload{hash.finish(), bytes.value()}, offer.version);
    if (!verified) return fail(verified.error());
    if (!platform::is_program_for_this_machine(file.head())) return fail(std::string(texts::kNotAProgram));

    auto installed = file.install();
    if (!installed) return fail(installed.error());

    if (env.before_exit) env.before_exit();
    auto started = env.start(program);
    // Only logged: the new file is already in place, so the process still ends.
    if (!started)
        shell::log(shell::LogLevel::Error, kLogTarget,
                   "[Updater] A nova versão foi instalada mas não pôde ser iniciada: " + started.error());
    env.exit();
    // Reached only when env.exit returns.
    return Unit{};
}

}  // namespace kestrova::updater

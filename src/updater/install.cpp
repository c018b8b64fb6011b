#include "updater/install.h"

#include <cerrno>

#include "shell/logging.h"
#include "updater/minisign.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::updater";

std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

Result<Unit> install_offer(const Updater& updater, const UpdateOffer& offer, const InstallEnv& env) {
    std::string program = env.program_path;
    if (program.empty()) {
        auto running = platform::running_program_path();
        if (!running) return fail(running.error());
        program = std::move(running).value();
    }
    int errnum = 0;
    auto staged = platform::StagedProgram::create(program, errnum);
    if (!staged) {
        if (errnum == EACCES || errnum == EPERM || errnum == EROFS)
            return fail(texts::no_permission(folder_of(program)));
        return fail(staged.error());
    }
    platform::StagedProgram& file = staged.value();

    PrehashStream hash;
    auto downloaded = download(transport_for(updater), offer.download_url, env.limits,
                               [&](std::string_view chunk) -> std::optional<std::string> {
                                   hash.update(chunk);
                                   auto written = file.append(chunk);
                                   if (!written) return written.error();
                                   return std::nullopt;
                               });
    if (!downloaded) return fail(downloaded.error());

    auto bytes = file.view();
    if (!bytes) return fail(bytes.error());
    auto verified = verify_update(updater.pubkey, offer.signature, SignedPayload{hash.finish(), bytes.value()},
                                  offer.version);
    if (!verified) return fail(verified.error());
    if (!platform::is_program_for_this_machine(file.head())) return fail(std::string(texts::kNotAProgram));

    auto installed = file.install();
    if (!installed) return fail(installed.error());

    if (env.before_exit) env.before_exit();
    auto started = env.start(program);
    if (!started)
        shell::log(shell::LogLevel::Error, kTarget,
                   "[Updater] A nova versão foi instalada mas não pôde ser iniciada: " + started.error());
    env.exit();
    return Unit{};
}

}  // namespace kestrova::updater

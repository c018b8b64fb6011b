/*
 * Answers the page's two update calls. Both take the same path: read the config, build an Updater
 * over the program's own base, find the program file and test for package management, all before a
 * request goes out. check_for_update then asks the endpoints, and judge_for decides whether the
 * offer can be put in place here. The check reports a refusal as a normal JSON answer, while the
 * install turns the same refusal into an error and otherwise hands the offer to install_offer.
 */
#include "updater/commands.h"

#include "shell/logging.h"
#include "updater/check.h"
#include "updater/install.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

void log_at(shell::LogLevel level, const std::string& message) { shell::log(level, kLogTarget, message); }
void info(const std::string& message) { log_at(shell::LogLevel::Info, message); }

// An absent value becomes JSON null, so a key written through this is present either way.
shell::Json text_or_null(const std::optional<std::string>& v) {
    return v ? shell::Json(*v) : shell::Json(nullptr);
}

// The program's place judged for this offer (site.h).
std::optional<NotInstallable> judge_for(const UpdaterEnv& env, const std::string& program,
                                        const UpdateOffer& offer) {
    // A copy, because the declared size belongs to this offer only and env is shared by the
    // workers for the whole run.
    DownloadLimits limits = env.limits;
    limits.declared_bytes = offer.size;
    // Tested before the cap is taken, since download_cap clips to max_bytes and would hide the
    // excess: with the default 512 MiB limit, a declared 600 MiB would be judged as 512 MiB.
    if (offer.size && *offer.size > limits.max_bytes)
        return NotInstallable{std::string(kCodeTooLarge), std::string(texts::kTooLarge)};
    // The space asked for is the most the download may write, so a declared 10 MiB needs 11 MiB.
    // Without a declared size no figure is passed on, rather than the full max_bytes.
    const std::optional<std::uint64_t> needed =
        offer.size ? std::optional<std::uint64_t>(download_cap(limits)) : std::nullopt;
    return judge_site(env.inspect(program), program, needed);
}

}  // namespace

shell::Json write_update_info_json(const DesktopUpdateInfo& i) {
    shell::Json j = shell::Json::object();
    j["available"] = i.available;
    j["currentVersion"] = i.current_version;
    j["version"] = text_or_null(i.version);
    j["body"] = text_or_null(i.body);
    j["date"] = text_or_null(i.date);
    j["target"] = text_or_null(i.target);
    j["downloadUrl"] = text_or_null(i.download_url);
    if (i.not_installable) {
        j["notInstallable"] = {{"code", i.not_installable->code},
                               {"version", text_or_null(i.not_installable->version)},
                               {"reason", i.not_installable->reason}};
    }
    return j;
}

// Only a bad config, an unknown program path or a failed check is an error. "No update" and "not
// installable here" are both successful answers with available false.
Result<shell::Json> desktop_check_update(const UpdaterEnv& env, const shell::Json& args,
                                         std::string_view name) {
    auto config = read_desktop_updater_config(args, name);
    if (!config) return fail(config.error());
    // Counts the entries as the page sent them, blank ones included, so the logged number can be
    // higher than the number of endpoints asked.
    const std::size_t sent = config.value().endpoints.size();
    auto updater = build_desktop_updater(env.base, config.value());
    if (!updater) return fail(updater.error());
    auto program = program_of(env);
    if (!program) return fail(program.error());
    const std::string current = updater.value().current.text();
    DesktopUpdateInfo out;
    out.current_version = current;

    // The system's package manager brings the updates; no server is asked.
    if (is_package_managed(program.value())) {
        // The notes affect only the log line; the answer is the same at each call.
        if (!env.notes || env.notes->first_package_managed())
            info("[Updater] " + std::string(texts::kPackageManaged));
        out.not_installable = NotInstallableUpdate{std::string(kCodePackageManaged), std::nullopt,
                                                   std::string(texts::kPackageManaged)};
        return write_update_info_json(out);
    }

    info("[Updater] Verificando atualização desktop. current_version=" + current +
         " endpoints=" + std::to_string(sent));
    auto offer = check_for_update(updater.value(), env.notes.get());
    if (!offer) return fail(offer.error());
    if (!offer.value()) {
        info("[Updater] Nenhuma atualização encontrada. current_version=" + current);
        return write_update_info_json(out);
    }
    // Refers into `offer`, which must stay alive and unchanged until the answer is written.
    const UpdateOffer& o = *offer.value();
    if (auto refused = judge_for(env, program.value(), o)) {
        log_at(shell::LogLevel::Warn,
               "[Updater] Atualização encontrada mas não instalável aqui. current_version=" + current +
                   " next_version=" + o.version + " motivo=" + refused->reason);
        // The offered version goes inside notInstallable only; the top-level version and
        // downloadUrl stay null, so the page has nothing to offer for install.
        out.not_installable = NotInstallableUpdate{refused->code, o.version, refused->reason};
        return write_update_info_json(out);
    }
    info("[Updater] Atualização encontrada. current_version=" + current + " next_version=" + o.version +
         " target=" + o.target + " url=" + o.download_url);
    out.available = true;
    out.version = o.version;
    out.body = o.notes;
    out.date = o.date;
    out.target = o.target;
    out.download_url = o.download_url;
    return write_update_info_json(out);
}

// Asks the endpoints again instead of taking a version or address from the caller, so the version
// installed can be newer than the one an earlier check showed.
Result<shell::Json> desktop_install_update(const UpdaterEnv& env, const shell::Json& args,
                                           std::string_view name) {
    auto config = read_desktop_updater_config(args, name);
    if (!config) return fail(config.error());
    const std::size_t sent = config.value().endpoints.size();
    auto updater = build_desktop_updater(env.base, config.value());
    if (!updater) return fail(updater.error());
    auto program = program_of(env);
    if (!program) return fail(program.error());
    if (is_package_managed(program.value())) return fail(std::string(texts::kPackageManaged));
    info("[Updater] Instalando atualização desktop. endpoints=" + std::to_string(sent));

    auto offer = check_for_update(updater.value(), env.notes.get());
    if (!offer) return fail(offer.error());
    if (!offer.value()) return fail(std::string(texts::kNothingToInstall));
    const UpdateOffer& o = *offer.value();
    // Judged anew, since the folder's rights or the free space may have changed after the page's
    // check.
    if (auto refused = judge_for(env, program.value(), o)) return fail(refused->reason);
    info("[Updater] Download/install iniciado. next_version=" + o.version + " target=" + o.target +
         " url=" + o.download_url);

    auto installed = install_offer(updater.value(), o, program.value(), env);
    if (!installed) return fail(installed.error());
    return shell::Json(nullptr);
}

}  // namespace kestrova::updater

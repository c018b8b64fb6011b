#include "updater/commands.h"

#include "app/app_context.h"
#include "platform/program_swap.h"
#include "shell/logging.h"
#include "updater/check.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

void info(const std::string& message) { shell::log(shell::LogLevel::Info, kLogTarget, message); }

shell::Json text_or_null(const std::optional<std::string>& v) { return v ? shell::Json(*v) : shell::Json(nullptr); }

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
    return j;
}

UpdaterBase updater_base(const app::AppHandle& app) {
    UpdaterBase base;
    base.system_key = std::string(platform::system_update_key());
    if (app.context) {
        base.current_version = app.context->package.version;
        base.pubkey = app.context->config.updater.pubkey;
        base.ca_pem = app.context->config.updater.test_ca_pem;
    }
    return base;
}

Result<shell::Json> run_check_update(const UpdaterBase& base, const shell::Json& args, std::string_view name) {
    auto config = read_desktop_updater_config(args, name);
    if (!config) return fail(config.error());
    const std::size_t sent = config.value().endpoints.size();
    auto updater = build_desktop_updater(base, config.value());
    if (!updater) return fail(updater.error());
    const std::string current = updater.value().current.text();
    info("[Updater] Verificando atualização desktop. current_version=" + current +
         " endpoints=" + std::to_string(sent));

    auto offer = check_for_update(updater.value());
    if (!offer) return fail(offer.error());
    DesktopUpdateInfo out;
    out.current_version = current;
    if (!offer.value()) {
        info("[Updater] Nenhuma atualização encontrada. current_version=" + current);
        return write_update_info_json(out);
    }
    const UpdateOffer& o = *offer.value();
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

Result<shell::Json> run_install_update(const UpdaterBase& base, const shell::Json& args, std::string_view name,
                                       const InstallEnv& env) {
    auto config = read_desktop_updater_config(args, name);
    if (!config) return fail(config.error());
    const std::size_t sent = config.value().endpoints.size();
    auto updater = build_desktop_updater(base, config.value());
    if (!updater) return fail(updater.error());
    info("[Updater] Instalando atualização desktop. endpoints=" + std::to_string(sent));

    auto offer = check_for_update(updater.value());
    if (!offer) return fail(offer.error());
    if (!offer.value()) return fail(std::string(texts::kNothingToInstall));
    const UpdateOffer& o = *offer.value();
    info("[Updater] Download/install iniciado. next_version=" + o.version + " target=" + o.target +
         " url=" + o.download_url);

    auto installed = install_offer(updater.value(), o, env);
    if (!installed) return fail(installed.error());
    return shell::Json(nullptr);
}

Result<shell::Json> desktop_check_update(const app::AppHandle& app, const shell::Json& args, std::string_view name) {
    return run_check_update(updater_base(app), args, name);
}

Result<shell::Json> desktop_install_update(const app::AppHandle& app, const shell::Json& args,
                                           std::string_view name) {
    InstallEnv env;
    env.before_exit = app.before_exit;
    return run_install_update(updater_base(app), args, name, env);
}

}  // namespace kestrova::updater

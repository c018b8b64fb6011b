/*
 * Turns two compiled-in JSON texts into the AppContext that the rest of the program reads.
 * build_app_context parses the application text once and takes both the configuration and the
 * package section from that one tree, then parses the capabilities. Nothing here catches an error:
 * a missing key, a wrong type or a foreign update platform leaves as an exception, so no
 * half-filled context gets out. csp_text and updater_base run later and only reshape values
 * already in it.
 */
#include "app/app_context.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "platform/program_swap.h"

namespace kestrova::app {

namespace config_text {
extern const std::string_view app;
extern const std::string_view capabilities;
}

namespace {

using nlohmann::json;

// A key read with at() is required and throws when absent, so the defaults in WindowConfig, such
// as a width of 1280, never stand in for a forgotten key.
AppConfig parse_config(const json& j) {
    AppConfig c;
    c.product_name = j.at("productName");
    c.version = j.at("version");
    c.identifier = j.at("identifier");
    c.scheme = j.at("scheme");
    c.host = j.at("host");
    const json& w = j.at("window");
    c.window.label = w.at("label");
    c.window.url = w.at("url");
    c.window.title = w.at("title");
    c.window.width = w.at("width");
    c.window.height = w.at("height");
    c.window.min_width = w.at("minWidth");
    c.window.min_height = w.at("minHeight");
    c.window.maximized = w.at("maximized");
    c.window.fullscreen = w.at("fullscreen");
    c.window.resizable = w.at("resizable");
    c.window.decorations = w.at("decorations");
    c.window.theme = w.at("theme");
    c.window.devtools = w.at("devtools");
    c.window.zoom_hotkeys = w.at("zoomHotkeys");
    c.window.file_drop = w.at("fileDrop");
    c.window.icon = w.at("icon");
    for (const auto& d : j.at("csp")) c.csp.push_back(d.get<std::vector<std::string>>());
    const json& u = j.at("updater");
    c.updater.endpoints = u.at("endpoints").get<std::vector<std::string>>();
    c.updater.pubkey = u.at("pubkey");
    c.updater.install_mode = u.at("windows").at("installMode");
    c.updater.platform = u.at("platform");
    if (c.updater.platform != platform::system_update_key())
        throw std::runtime_error("config/app.json names the update platform " + c.updater.platform +
                                 " but this build is for " + std::string(platform::system_update_key()));
    // The one optional key: without it the string stays empty, but a value that is not a string
    // still throws.
    if (auto ca = u.find("testCaPem"); ca != u.end()) c.updater.test_ca_pem = ca->get<std::string>();
    c.build.frontend_dist = j.at("build").at("frontendDist");
    c.build.dev_url = j.at("build").at("devUrl");
    return c;
}

}  // namespace

// Joins words with spaces and ends each directive with a semicolon: [["default-src", "'self'"],
// ["img-src", "data:"]] gives "default-src 'self'; img-src data:;".
std::string csp_text(const AppConfig& config) {
    std::string out;
    for (const auto& directive : config.csp) {
        if (!out.empty()) out += ' ';
        for (std::size_t i = 0; i < directive.size(); ++i) {
            if (i) out += ' ';
            out += directive[i];
        }
        out += ';';
    }
    return out;
}

AppContext build_app_context(shell::EmbeddedAssets assets) {
    const json j = json::parse(config_text::app);
    AppContext ctx;
    ctx.config = parse_config(j);
    const json& p = j.at("package");
    // Filled by position, and all five members are strings, so a changed order in PackageInfo
    // would still compile and mix them up.
    ctx.package =
        PackageInfo{p.at("name"), p.at("version"), p.at("authors"), p.at("description"), p.at("packageName")};
    ctx.assets = assets;
    ctx.capabilities = shell::CapabilityTable::parse(config_text::capabilities);
    return ctx;
}

updater::UpdaterBase updater_base(const AppContext& ctx) {
    updater::UpdaterBase base;
    // Taken from the package section; AppConfig::version is a separate key and is not compared
    // with it.
    base.current_version = ctx.package.version;
    base.pubkey = ctx.config.updater.pubkey;
    base.system_key = std::string(platform::system_update_key());
    base.ca_pem = ctx.config.updater.test_ca_pem;
    return base;
}

}  // namespace kestrova::app

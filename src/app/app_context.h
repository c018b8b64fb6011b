#pragma once
// The whole build-time configuration of the host, built once on the context
// thread from the compiled-in config/ texts and the embedded assets. Nothing
// here is read at run time: editing config/app.json needs a rebuild.
#include <string>
#include <vector>

#include "shell/assets.h"
#include "shell/capability.h"
#include "updater/config.h"

namespace kestrova::app {

struct WindowConfig {
    std::string label;
    std::string url;
    std::string title;
    int width = 1280;
    int height = 800;
    int min_width = 1024;
    int min_height = 700;
    bool maximized = true;
    bool fullscreen = false;
    bool resizable = true;
    bool decorations = true;
    std::string theme;
    bool devtools = false;
    bool zoom_hotkeys = false;
    bool file_drop = true;
    std::string icon;  // key of the window icon in the asset table
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;
    std::string pubkey;
    std::string install_mode;
    // The manifest's platform key of this build ("linux-x86_64"); the page
    // reads the same value from the same file.
    std::string platform;
    // Test builds only: the CA that signs the loopback server's certificate.
    // Shipped builds have none and use the system store.
    std::string test_ca_pem;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct BuildConfig {
    std::string frontend_dist;
    std::string dev_url;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string scheme;  // the custom scheme that serves the assets
    std::string host;
    WindowConfig window;
    // Directive name followed by its sources, in policy order.
    std::vector<std::vector<std::string>> csp;
    UpdaterConfig updater;
    BuildConfig build;
};

struct AppContext {
    AppConfig config;
    PackageInfo package;
    shell::EmbeddedAssets assets;
    shell::CapabilityTable capabilities;
};

// Never fails for a good build; a failure is an exception that the context
// thread carries to its join.
AppContext build_app_context(shell::EmbeddedAssets assets);

// The policy text of the configuration, before the per-response additions.
std::string csp_text(const AppConfig& config);

// The program's own side of every updater: the running version, the
// built-in key, this machine's manifest key and, in test builds only, the
// CA of the loopback server.
updater::UpdaterBase updater_base(const AppContext& ctx);

}  // namespace kestrova::app

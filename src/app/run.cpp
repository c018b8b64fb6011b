#include "app/run.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "app/dispatcher.h"
#include "platform/folders.h"
#include "shell/logging.h"
#include "shell/window.h"

namespace kestrova::app {
namespace {

constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr char kTarget[] = "kestrova_pdv_lib";

struct ThreadJob {
    std::function<AppContext()> build;
    ContextOutcome outcome;
};

void* context_thread(void* p) {
    auto* job = static_cast<ThreadJob*>(p);
    pthread_setname_np(pthread_self(), "ctx-generate");
    try {
        job->outcome.context = job->build();
    } catch (const std::exception& e) {
        job->outcome.failure = e.what();
    } catch (...) {
        job->outcome.failure = "unknown failure";
    }
    return nullptr;
}

}  // namespace

ContextOutcome build_context_on_thread(std::function<AppContext()> build) {
    ThreadJob job{std::move(build), {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kContextStackBytes);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, context_thread, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        job.outcome.failure = "unable to create thread with 8MiB stack";
        return std::move(job.outcome);
    }
    pthread_join(thread, nullptr);
    return std::move(job.outcome);
}

int run(int argc, char** argv) {
    auto outcome = build_context_on_thread([] { return build_app_context(shell::generated_embedded_assets()); });
    if (!outcome.context) {
        std::fprintf(stderr, "the generated application context panicked during creation: %s\n",
                     outcome.failure.c_str());
        return 101;
    }
    const AppContext& ctx = *outcome.context;
    auto folders = platform::resolve_app_folders(ctx.config.identifier);

    try {
        shell::init_logging({folders.log, {ctx.package.name, ctx.package.package_name}, 40000,
                             shell::LogLevel::Info, true});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running the application: %s\n", e.what());
        return 101;
    }

    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "error while running the application: no display available\n");
        return 101;
    }

    shell::AssetServer server{&ctx.assets, ctx.config.csp, nullptr};
    shell::WindowSettings ws;
    ws.label = ctx.config.window.label;
    ws.title = ctx.config.window.title;
    ws.start_url = ctx.config.scheme + "://" + ctx.config.host + "/" + ctx.config.window.url;
    ws.width = ctx.config.window.width;
    ws.height = ctx.config.window.height;
    ws.min_width = ctx.config.window.min_width;
    ws.min_height = ctx.config.window.min_height;
    ws.maximized = ctx.config.window.maximized;
    ws.dark = ctx.config.window.theme == "dark";
    ws.devtools = ctx.config.window.devtools;
    ws.scheme = ctx.config.scheme;
    ws.data_dir = folders.local_data + "/webview";
    ws.cache_dir = folders.local_data + "/webview-cache";
    // The WebKit driver marks the processes it starts with this variable (and
    // passes no arguments); only then may a driver take control of the view.
    const char* inspector = g_getenv("WEBKIT_INSPECTOR_SERVER");
    ws.automation = inspector && *inspector;
    ws.app_name = ctx.package.package_name;
    ws.app_version = ctx.package.version;

    auto window = std::make_unique<shell::Window>(ws, &server, [&ctx](shell::Invocation inv) {
        if (dispatch_command(ctx, inv)) return;
        inv.reply->reject("command " + inv.cmd + " not found");
    });
    window->maximize();
    shell::log(shell::LogLevel::Info, kTarget, "Kestrova PDV " + ctx.package.version + " started");
    gtk_main();
    return 0;
}

int host_main(int argc, char** argv) {
    return run(argc, argv);
}

}  // namespace kestrova::app

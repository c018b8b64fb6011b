#include "app/run.h"

#include <glib-unix.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/dispatcher.h"
#include "ext/host.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/private_files.h"
#include "shell/logging.h"
#include "shell/page_print.h"
#include "shell/painting.h"
#include "shell/window.h"

namespace kestrova::app {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib";
constexpr char kThreadFailure[] = "unable to create thread with 8MiB stack";
constexpr char kPanicked[] = "the generated application context panicked during creation";
constexpr char kRunFailed[] = "error while running the application";
// Said before anything is created, so a start over SSH leaves nothing behind.
constexpr char kNoDisplay[] =
    "Kestrova PDV: não há tela onde abrir a janela (DISPLAY ou WAYLAND_DISPLAY ausente ou inacessível); "
    "abra o programa na sessão gráfica do computador";
constexpr char kDataFolderTitle[] = "Kestrova PDV — pasta protegida";
constexpr char kDataFolderHead[] = "Não é possível gravar na pasta de dados do Kestrova PDV.";
constexpr char kLogFolderHead[] = "Não é possível gravar o registro do Kestrova PDV.";

// The message of a failure as one line of standard error.
void stop_line(const std::string& head, const std::string& detail) {
    std::string line = head;
    if (!detail.empty()) line += ": " + detail;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// A folder that refuses writes: one line on standard error, and the same in a
// native box, since the program was most likely started from the menu. The
// box's own loop ends on its button or on SIGTERM/SIGINT.
void refuse_start(const char* head, const std::string& folder, const std::string& reason) {
    stop_line(std::string("Kestrova PDV: ") + head + " " + folder, reason);
    const std::string detail =
        "A pasta\n" + folder + "\nestá protegida contra gravação ou não pôde ser criada (" + reason +
        ").\n\nOs dados da loja não foram alterados. Peça ao responsável pelo computador que libere a "
        "gravação nessa pasta para este usuário do Linux e confira se o disco tem espaço livre e não está "
        "montado só para leitura; depois abra o programa de novo.";
    GtkWidget* box =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", head);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(box), kDataFolderTitle);
    gtk_dialog_add_button(GTK_DIALOG(box), "_Fechar", GTK_RESPONSE_CLOSE);
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer) { gtk_main_quit(); }),
                     nullptr);
    g_signal_connect(box, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                         gtk_main_quit();
                         return TRUE;
                     }),
                     nullptr);
    gtk_widget_show_all(box);
    gtk_main();
    gtk_widget_destroy(box);
}

// SIGTERM (a session's logout, a service stop) and SIGINT (Ctrl+C) end the
// run as a closed window does; the stores are closed after the loop.
struct EndSignals {
    int received = 0;  // the first signal that came
};

struct SignalWatch {
    EndSignals* ends;
    int number;
};

gboolean on_end_signal(gpointer data) {
    const auto* watch = static_cast<const SignalWatch*>(data);
    if (watch->ends->received == 0) watch->ends->received = watch->number;
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

// Watches SIGTERM and SIGINT on the main loop for as long as it lives.
class EndSignalWatch {
public:
    explicit EndSignalWatch(EndSignals* ends) : term_{ends, SIGTERM}, interrupt_{ends, SIGINT} {
        ids_[0] = g_unix_signal_add(SIGTERM, on_end_signal, &term_);
        ids_[1] = g_unix_signal_add(SIGINT, on_end_signal, &interrupt_);
    }
    ~EndSignalWatch() {
        for (guint id : ids_)
            if (id) g_source_remove(id);
    }
    EndSignalWatch(const EndSignalWatch&) = delete;
    EndSignalWatch& operator=(const EndSignalWatch&) = delete;

private:
    SignalWatch term_;
    SignalWatch interrupt_;
    guint ids_[2] = {0, 0};
};

// The web-process extension in the first code folder that takes it; the
// reason of the last refusal when none does.
void place_carried_extension(const shell::CarriedExtension& extension, const std::string& identifier,
                             shell::WindowSettings& ws) {
    std::string why = "nenhuma pasta própria do usuário permite carregar código";
    for (const std::string& folder : platform::code_folder_candidates(identifier)) {
        auto placed = shell::place_extension(extension.library, folder);
        if (placed) {
            ws.extension_dir = std::move(placed).value();
            ws.extension_missing_reason.clear();
            return;
        }
        why = placed.error();
        if (extension.library.empty()) break;
    }
    ws.extension_missing_reason = why;
    shell::log(shell::LogLevel::Error, kTarget, "the web-process extension could not be placed: " + why);
}

struct ThreadJob {
    const ContextBuilder* build;
    ContextOutcome outcome;
};

void* context_thread(void* p) {
    auto* job = static_cast<ThreadJob*>(p);
    pthread_setname_np(pthread_self(), kContextThreadName);
    try {
        job->outcome.context = (*job->build)();
    } catch (const std::exception& e) {
        job->outcome.failure = e.what();
    } catch (...) {
        job->outcome.failure = "unknown failure";
    }
    if (!job->outcome.context && job->outcome.failure.empty()) job->outcome.failure = "no context";
    return nullptr;
}

// The WebKit driver marks the processes it starts with this variable (and
// passes no arguments); only then may a driver take control of the view.
bool started_by_webdriver() {
    const char* server = g_getenv("WEBKIT_INSPECTOR_SERVER");
    return server && *server;
}

shell::WindowSettings window_settings(const AppContext& ctx, const platform::AppFolders& folders) {
    const WindowConfig& w = ctx.config.window;
    shell::WindowSettings ws;
    ws.label = w.label;
    ws.title = w.title;
    ws.start_url = ctx.config.scheme + "://" + ctx.config.host + "/" + w.url;
    ws.width = w.width;
    ws.height = w.height;
    ws.min_width = w.min_width;
    ws.min_height = w.min_height;
    ws.maximized = w.maximized;
    ws.resizable = w.resizable;
    ws.decorations = w.decorations;
    ws.dark = w.theme == "dark";
    ws.devtools = w.devtools;
    ws.zoom_keys = w.zoom_hotkeys;
    ws.scheme = ctx.config.scheme;
    ws.data_dir = folders.local_data + "/webview";
    ws.cache_dir = folders.local_data + "/webview-cache";
    ws.downloads_dir = folders.downloads;
    ws.icon_png = ctx.assets.table.get(w.icon).value_or("");
    ws.automation = started_by_webdriver();
    ws.app_name = ctx.package.package_name;
    ws.app_version = ctx.package.version;
    return ws;
}

// Files an older run left readable by others are made owner-only; new ones
// are so from creation (the mask is set before anything is written). A mode
// that cannot be set is logged once and never stops the start.
void make_folders_private(const platform::AppFolders& folders) {
    std::vector<platform::ModeFailure> failures;
    for (const std::string* folder : {&folders.data, &folders.local_data, &folders.log}) {
        if (folder != &folders.data && (*folder == folders.data || folder->rfind(folders.data + "/", 0) == 0))
            continue;
        auto some = platform::restrict_to_owner(*folder);
        failures.insert(failures.end(), some.begin(), some.end());
    }
    if (failures.empty()) return;
    shell::log(shell::LogLevel::Warn, kTarget,
               "could not make " + std::to_string(failures.size()) +
                   " file(s) private to this user; first: " + failures.front().path + ": " +
                   failures.front().error);
}

gboolean on_ring(gint, GIOCondition, gpointer data) {
    if (static_cast<const platform::InstanceLock*>(data)->take_rings()) {
        shell::log(shell::LogLevel::Info, kTarget, "another start on this data folder asked for this window");
        if (shell::Window* main = shell::Window::find("main")) main->present();
    }
    return G_SOURCE_CONTINUE;
}

// Step 6: the display, the data folder and the logging extension (its
// folder and file), then the window and the event loop. Returns the exit code.
int run_application(const AppContext& ctx, shell::LogSettings logging,
                    const shell::CarriedExtension& extension) {
    // The WM class names the window after the package, as the installed
    // desktop entry's StartupWMClass does, so the desktop pairs the two.
    g_set_prgname(ctx.package.package_name.c_str());
    gdk_set_program_class(ctx.package.package_name.c_str());
    g_set_application_name(ctx.config.product_name.c_str());
    // Before GTK and WebKit start threads: the choice may set WebKit's variable.
    const bool painting_on_cpu = shell::choose_painting_for_process();
    // The display first: a start without one (over SSH) creates nothing.
    if (!gtk_init_check(nullptr, nullptr)) {
        stop_line(kNoDisplay, "");
        return kStartFailureExit;
    }
    EndSignals ends;
    const EndSignalWatch end_watch(&ends);

    const platform::AppFolders folders = platform::resolve_app_folders(ctx.config.identifier);
    if (auto writable = platform::check_writable_folder(folders.data); !writable) {
        refuse_start(kDataFolderHead, folders.data, writable.error());
        return kStartFailureExit;
    }
    // One program per data folder, decided before anything opens the log
    // files (a second start must not start them anew under the first), the
    // store or a window.
    platform::InstanceLock instance =
        platform::InstanceLock::acquire(folders.data, ctx.package.package_name + ".lock");
    if (instance.state() == platform::InstanceLock::State::HeldElsewhere) {
        const bool rang = platform::ring_instance(instance.path());
        // Standard output only: the log files belong to the running program.
        shell::log(
            shell::LogLevel::Info, kTarget,
            ctx.config.product_name + " is already running on " + folders.data + "; " +
                (rang ? "its window was asked to come to the front" : "its window could not be reached") +
                ", and this start ends here");
        return 0;
    }
    logging.folder = folders.log;
    // One file, named after the product. Builds before this one also wrote
    // a second, identical file named after the package: it goes, so the
    // support pack does not carry a stale copy.
    logging.file_stems = {ctx.package.name};
    try {
        shell::init_logging(logging);
    } catch (const std::exception& e) {
        refuse_start(kLogFolderHead, folders.log, e.what());
        return kStartFailureExit;
    }
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(folders.log) / (ctx.package.package_name + ".log"),
                            ignored);
    make_folders_private(folders);
    if (instance.state() == platform::InstanceLock::State::Unavailable)
        shell::log(shell::LogLevel::Warn, kTarget,
                   "could not take the lock of the data folder (" + instance.path() + ": " +
                       instance.error() + "); a second start would not be kept out");
    if (painting_on_cpu)
        shell::log(shell::LogLevel::Info, kTarget,
                   "no GPU: the page is painted on the CPU, without compositing");

    shell::AssetServer server{&ctx.assets, ctx.config.csp, nullptr};
    // The bridge: extensions registered in their order, then the own commands.
    AppHandle app{&ctx, folders, nullptr};
    auto printing = platform::make_cups_printing();
    print::ChosenPaths chosen_pdf_paths;
    app.print = print::system_print_env(printing.get(), &chosen_pdf_paths);
    shell::NextPrintPageSize next_print_page_size;
    app.next_print_page_size = &next_print_page_size;
    ext::Host host({&ctx.capabilities,
                    ctx.config.scheme + "://" + ctx.config.host,
                    folders,
                    {ctx.package.name, ctx.package.version, ctx.config.identifier},
                    [&app](shell::Invocation& inv) { return dispatch_command(app, inv); }});
    app.runtime = &host.runtime();
    app.sessions = &host.sessions();
    app.updater = updater::system_updater_env(updater_base(ctx));
    app.updater.before_exit = [&host] { host.close_databases(std::chrono::seconds(5)); };
    updater::remove_interrupted_downloads(app.updater);
    shell::WindowSettings settings = window_settings(ctx, folders);
    settings.build_id = std::string(extension.build_id);
    place_carried_extension(extension, ctx.config.identifier, settings);
    auto window = std::make_unique<shell::Window>(
        settings, &server, [&host](shell::Invocation inv) { host.handle(std::move(inv)); });
    host.attach_window(window->widget(), window->view());
    shell::install_print_page_size(window->view(), &next_print_page_size);
    auto print_dialogs = platform::make_gtk_dialogs([w = window->widget()] { return GTK_WINDOW(w); });
    app.print.dialogs = print_dialogs.get();

    // The start-up hook runs once the loop is running and the window exists.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer) -> gboolean {
            (void)maximize_main_window();
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
    // A second start on this data folder rings: the window comes to the front.
    const guint doorbell =
        instance.doorbell() < 0 ? 0 : g_unix_fd_add(instance.doorbell(), G_IO_IN, on_ring, &instance);
    shell::log(shell::LogLevel::Info, kTarget,
               ctx.config.product_name + " " + ctx.package.version + " started");
    gtk_main();
    if (doorbell) g_source_remove(doorbell);
    const bool refused = window->extension_refused();
    if (ends.received != 0)
        shell::log(shell::LogLevel::Info, kTarget,
                   std::string("ending on ") + (ends.received == SIGTERM ? "SIGTERM" : "SIGINT") +
                       ": closing the window and the stores");
    // The page goes first, so nothing new reaches a store while it closes;
    // work already sent runs to its end before each store closes.
    window.reset();
    host.close_databases(std::chrono::seconds(5));
    shell::log(shell::LogLevel::Info, kTarget, "window closed, stores closed");
    return refused ? kStartFailureExit : 0;
}

}  // namespace

ContextOutcome build_context_on_thread(const ContextBuilder& build, std::size_t stack_bytes) {
    ThreadJob job{&build, {}};
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return std::move(job.outcome);
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, stack_bytes) == 0 &&
                   pthread_create(&thread, &attr, context_thread, &job) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return std::move(job.outcome);
    job.outcome.thread_started = true;
    pthread_join(thread, nullptr);
    return std::move(job.outcome);
}

Result<Unit> maximize_main_window() {
    if (shell::Window* main = shell::Window::find("main")) main->maximize();
    return Unit{};
}

std::optional<int> answer_command_line(const std::vector<std::string_view>& args) {
    const CommandLine line = parse_command_line(args);
    if (line.action == CommandAction::Run) return std::nullopt;
    // The compiled-in configuration alone: no asset, folder or display.
    const AppContext ctx = build_app_context(shell::EmbeddedAssets{});
    const std::string& program = ctx.package.package_name;
    switch (line.action) {
        case CommandAction::Version:
            std::cout << version_text(ctx.config.product_name, ctx.package.version) << std::flush;
            return 0;
        case CommandAction::Help:
            std::cout << help_text(program, ctx.config.product_name, ctx.config.identifier) << std::flush;
            return 0;
        default:
            std::cerr << unknown_option_text(program, line.offending) << std::flush;
            return kUsageExit;
    }
}

int run_with(const ContextBuilder& build, const shell::CarriedExtension& extension) {
    // Before anything is written: the data, keys and logs are this user's alone.
    platform::make_new_files_private();
    // 1. Logging: level Info (debug and trace dropped before formatting),
    //    standard output, and in the log folder one file named after the
    //    product, kept under 40,000 bytes, UTC times. The folder and names come with the context; the
    //    files are opened when the shell starts (step 6), before anything else.
    shell::LogSettings logging;
    logging.max_level = shell::LogLevel::Info;
    logging.max_file_bytes = 40000;
    logging.to_stdout = true;

    // 2.-3. The extensions, in the order the page relies on: logging (above),
    //    SQL bridge, dialogs, files, shell opening, updater; then the own
    //    commands (dispatch_command, in the IPC handler of step 6) and the
    //    start-up hook (maximize_main_window, step 6).

    // 4.-5. The context, on its own thread; the main thread waits for it.
    ContextOutcome outcome = build_context_on_thread(build);
    if (!outcome.thread_started) {
        stop_line(kThreadFailure, "");
        return kStartFailureExit;
    }
    if (!outcome.context) {
        stop_line(kPanicked, outcome.failure);
        return kStartFailureExit;
    }

    // 6. The shell with the context: window, hook, event loop.
    return run_application(*outcome.context, logging, extension);
}

}  // namespace kestrova::app

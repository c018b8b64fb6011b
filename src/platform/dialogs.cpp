/*
 * Shows GTK message boxes and file choosers and hands the user's answer back to a waiting caller.
 * Each GtkDialogs method passes wait_on_main a function that builds the dialog and receives a done
 * callback. The dialog is shown without a nested loop; its "response" handler later reads the
 * answer, calls done, and frees both the callback and the dialog. File choosers share run_chooser,
 * which also reports the active filter, and save uses that name to complete a file name typed
 * without an extension.
 */
#include "platform/dialogs.h"

#include <gtk/gtk.h>

#include <cctype>

#include "platform/main_thread.h"

namespace kestrova::platform {
namespace {

constexpr char kDefaultOk[] = "OK";
constexpr char kDefaultCancel[] = "Cancelar";
constexpr char kOpenLabel[] = "_Abrir";
constexpr char kSelectLabel[] = "_Selecionar";
constexpr char kSaveLabel[] = "_Salvar";

// The fallback is the caller's choice for a request without a kind: message uses the info icon,
// confirm the question icon.
GtkMessageType message_type(std::optional<DialogKind> kind, GtkMessageType fallback) {
    if (!kind) return fallback;
    switch (*kind) {
        case DialogKind::Info:
            return GTK_MESSAGE_INFO;
        case DialogKind::Warning:
            return GTK_MESSAGE_WARNING;
        case DialogKind::Error:
            return GTK_MESSAGE_ERROR;
    }
    return fallback;
}

// The result may point into s, so it is good only while s lives unchanged; show_message's string
// parameters copy it at once.
const char* or_default(const std::string& s, const char* fallback) {
    return s.empty() ? fallback : s.c_str();
}

std::string upper(std::string s) {
    // toupper is defined only for unsigned char values and EOF, so a byte past ASCII must be cast
    // before the call.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        // A new filter carries a floating reference that the chooser takes over in
        // gtk_file_chooser_add_filter, so nothing is unreferenced here.
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) {
            // Prefixing this one like the others would give "*.*", which leaves out names without
            // a dot.
            if (ext == "*") {
                gtk_file_filter_add_pattern(filter, "*");
                continue;
            }
            // Patterns match case-sensitively; ".PDF" is as good as ".pdf".
            gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            // "pdf" gives "*.pdf" and "*.PDF"; an extension that upper leaves as it is, such as
            // "001", is added once.
            if (upper(ext) != ext) gtk_file_filter_add_pattern(filter, ("*." + upper(ext)).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

// An existing directory just becomes the starting folder. Otherwise the path is split:
// "/tmp/report.pdf" starts in "/tmp" if that exists, and then saving proposes the name
// "report.pdf", while opening preselects the file only if it is there.
void apply_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
    if (path.empty()) return;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    gchar* dir = g_path_get_dirname(path.c_str());
    gchar* base = g_path_get_basename(path.c_str());
    // For a bare name g_path_get_dirname answers ".", which would move the chooser to the
    // process's working directory; has_dir prevents that and leaves the folder to GTK.
    bool has_dir = path.find('/') != std::string::npos;
    if (has_dir && g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
    if (saving)
        gtk_file_chooser_set_current_name(chooser, base);
    else if (has_dir && g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
        gtk_file_chooser_set_filename(chooser, path.c_str());
    g_free(dir);
    g_free(base);
}

// What a chooser answered: the picked paths (none when cancelled) and the
// name of the filter that was active.
struct Chosen {
    std::optional<std::vector<std::string>> paths;
    std::string filter;
};

void run_chooser(GtkFileChooserNative* native, std::function<void(Chosen)> done) {
    // The response arrives after this function has returned, and a signal connection carries only
    // a plain pointer, so the callback moves to the heap. The handler deletes it, which relies on
    // one response per dialog.
    auto* holder = new std::function<void(Chosen)>(std::move(done));
    g_signal_connect(native, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* finish = static_cast<std::function<void(Chosen)>*>(data);
                         Chosen chosen;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
                             chosen.paths.emplace();
                             // The caller owns both the list and each name in it, so the names are
                             // freed one by one and the list after them.
                             GSList* files = gtk_file_chooser_get_filenames(chooser);
                             for (GSList* it = files; it; it = it->next) {
                                 chosen.paths->emplace_back(static_cast<char*>(it->data));
                                 g_free(it->data);
                             }
                             g_slist_free(files);
                             // Keeps the rule that paths, when present, holds at least one entry;
                             // save calls front() on it without a further check.
                             if (chosen.paths->empty()) chosen.paths.reset();
                             if (GtkFileFilter* f = gtk_file_chooser_get_filter(chooser))
                                 if (const char* name = gtk_file_filter_get_name(f)) chosen.filter = name;
                         }
                         (*finish)(std::move(chosen));
                         delete finish;
                         // A native chooser is not a widget owned by GTK: this drops the reference
                         // gtk_file_chooser_native_new gave, so the chooser must not be used
                         // afterwards.
                         g_object_unref(dialog);
                     }),
                     holder);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

std::string with_filter_extension(const std::string& path, const std::vector<FileFilter>& filters,
                                  const std::string& active_filter, bool (*exists)(const std::string&)) {
    auto slash = path.find_last_of('/');
    std::string_view name =
        slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    // Only the last path component counts: "/a.b/report" still gets an extension, while
    // "report.v2" and a path ending in a slash come back unchanged.
    if (name.empty() || name.find('.') != std::string_view::npos) return path;
    const FileFilter* filter = nullptr;
    for (const auto& f : filters)
        if (f.name == active_filter) filter = &f;
    // The active name is empty when the chooser reported no filter, and may match none; the first
    // filter then decides.
    if (!filter && !filters.empty()) filter = &filters.front();
    if (!filter || filter->extensions.empty() || filter->extensions.front() == "*") return path;
    std::string named = path + "." + filter->extensions.front();
    // The dialog asked about overwriting the name the user typed, not this one.
    return exists(named) ? path : named;
}

namespace {

bool path_exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

class GtkDialogs final : public Dialogs {
public:
    explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

    void message(const MessageRequest& r) override {
        // The answer is dropped, but the wait still holds the caller until the box is closed.
        // Capturing this is sound because the caller stays inside the method for that time.
        wait_on_main<bool>([this, r](std::function<void(bool)> done) {
            show_message(r.message, r.title, message_type(r.kind, GTK_MESSAGE_INFO), {},
                         or_default(r.ok_label, kDefaultOk), std::move(done));
        });
    }

    bool confirm(const ConfirmRequest& r) override {
        return wait_on_main<bool>([this, r](std::function<void(bool)> done) {
            // or_default never yields an empty cancel label here, so show_message always adds both
            // buttons.
            show_message(r.message, r.title, message_type(r.kind, GTK_MESSAGE_QUESTION),
                         or_default(r.cancel_label, kDefaultCancel), or_default(r.ok_label, kDefaultOk),
                         std::move(done));
        });
    }

    std::optional<std::vector<std::string>> open(const OpenRequest& r) override {
        return wait_on_main<Chosen>([this, r](std::function<void(Chosen)> done) {
                   auto action =
                       r.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
                   GtkFileChooserNative* native =
                       gtk_file_chooser_native_new(r.title.c_str(), parent_(), action,
                                                   r.directory ? kSelectLabel : kOpenLabel, "_Cancelar");
                   gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native), r.multiple);
                   // Filters describe file names, so they are left out when picking a folder.
                   if (!r.directory) add_filters(GTK_FILE_CHOOSER(native), r.filters);
                   apply_default_path(GTK_FILE_CHOOSER(native), r.default_path, false);
                   run_chooser(native, std::move(done));
               })
            .paths;
    }

    std::optional<std::string> save(const SaveRequest& r) override {
        auto chosen = wait_on_main<Chosen>([this, r](std::function<void(Chosen)> done) {
            GtkFileChooserNative* native = gtk_file_chooser_native_new(
                r.title.c_str(), parent_(), GTK_FILE_CHOOSER_ACTION_SAVE, kSaveLabel, "_Cancelar");
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(native), TRUE);
            add_filters(GTK_FILE_CHOOSER(native), r.filters);
            apply_default_path(GTK_FILE_CHOOSER(native), r.default_path, true);
            run_chooser(native, std::move(done));
        });
        if (!chosen.paths) return std::nullopt;
        // Windows' save dialog adds the chosen type's extension to a bare
        // name; callers check the extension, so a name typed without one
        // gets it here too.
        return with_filter_extension(chosen.paths->front(), r.filters, chosen.filter, path_exists);
    }

private:
    // An empty cancel label means a box with the one button.
    void show_message(const std::string& text, const std::string& title, GtkMessageType type,
                      const std::string& cancel, const std::string& ok, std::function<void(bool)> done) {
        // The text goes in as an argument to "%s" because this parameter is a printf format; a
        // percent sign in the message would otherwise be read as a directive. GTK_BUTTONS_NONE
        // leaves the buttons to the labels added below.
        GtkWidget* dialog = gtk_message_dialog_new(
            parent_(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
            GTK_BUTTONS_NONE, "%s", text.c_str());
        if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
        if (!cancel.empty()) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        auto* holder = new std::function<void(bool)>(std::move(done));
        g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                             auto* finish = static_cast<std::function<void(bool)>*>(data);
                             (*finish)(response == GTK_RESPONSE_OK);
                             delete finish;
                             gtk_widget_destroy(GTK_WIDGET(d));
                         }),
                         holder);
        // Returns at once; the answer comes later through the response handler, which needs the
        // GTK main loop running.
        gtk_widget_show(dialog);
    }

    std::function<GtkWindow*()> parent_;
};

}  // namespace

std::unique_ptr<Dialogs> make_gtk_dialogs(std::function<GtkWindow*()> parent) {
    return std::make_unique<GtkDialogs>(std::move(parent));
}

}  // namespace kestrova::platform

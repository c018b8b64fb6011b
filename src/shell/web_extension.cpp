/*
 * Puts the embedded library into a private folder and later checks that the web process runs the
 * matching one. place_extension() does the file work and answers the folder to load from.
 * install_extension_check() hangs three handlers on the view that share one Check: on_message
 * stores the hello, on_load_changed judges it when a page of the scheme commits, and
 * on_web_process_terminated clears it. A verdict other than Ours goes to refuse(), which hides the
 * page and shows a box whose closing destroys the window.
 */
#include "shell/web_extension.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/files.h"
#include "platform/os_error.h"
#include "shell/logging.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::extension";
constexpr char kHelloName[] = "kestrova-hello";
// Half of the 64 hex characters of a SHA-256, used only to name the folder; holds() compares the
// whole digest.
constexpr std::size_t kDigestFolderChars = 32;

std::string hex_digest(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// This user's folder, 0700, never a link: made when missing, its mode set
// back when it is wider.
Result<Unit> private_folder(const std::string& dir) {
    // An existing entry is no error yet: the lstat below decides whether it is a folder of this
    // user, and it sees a link as a link.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return fail(platform::os_error_text(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return fail(platform::os_error_text(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return fail(platform::os_error_text(EPERM));
    // The umask can cut mkdir's mode, so this also widens a folder that came out narrower than
    // 0700.
    if ((st.st_mode & 0777) != 0700 && ::chmod(dir.c_str(), 0700) != 0)
        return fail(platform::os_error_text(errno));
    return Unit{};
}

// The file's bytes when it is a regular file of this user (not a link).
std::optional<std::string> read_own_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Asked of the open descriptor, so the file that passes is the one that is read, whatever
    // happens to the name meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return std::nullopt;
    }
    auto bytes = platform::read_opened(fd);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

bool holds(const std::string& path, const std::string& digest) {
    auto bytes = read_own_file(path);
    return bytes && hex_digest(*bytes) == digest;
}

// State shared by the handlers and deleted by free_check. window and box are set to null through
// weak pointers when GTK destroys them; refused belongs to the caller and has to outlive the
// handlers.
struct Check {
    std::string scheme;
    std::string own_build_id;
    std::string why_missing;
    bool* refused;
    GtkWidget* window;
    std::optional<ExtensionHello> hello;
    GtkWidget* box = nullptr;
    bool hello_logged = false;
};

void on_box_response(GtkDialog* box, gint, gpointer data) {
    auto* check = static_cast<Check*>(data);
    gtk_widget_destroy(GTK_WIDGET(box));
    // This can drop the last reference to the view and so free check, which must not be used
    // afterwards.
    if (check->window) gtk_widget_destroy(check->window);
}

void refuse(WebKitWebView* view, Check& check, ExtensionVerdict verdict) {
    const std::string detail =
        extension_block_detail(verdict, check.hello, check.own_build_id, check.why_missing);
    log(LogLevel::Error, kTarget,
        std::string(verdict == ExtensionVerdict::Missing ? "the web-process extension did not start"
                                                         : "the web-process extension is of another build") +
            (check.hello ? " (" + check.hello->build_id + ", this program is " + check.own_build_id + ")"
                         : "") +
            (check.why_missing.empty() ? "" : ": " + check.why_missing) + "; the shop is not shown");
    *check.refused = true;
    webkit_web_view_stop_loading(view);
    gtk_widget_hide(GTK_WIDGET(view));
    // A later load can be refused while the box is still up; it then stays the only one.
    if (check.box) return;
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(check.window), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                            GTK_BUTTONS_NONE, "%s", kIncompleteHead);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(box), kIncompleteTitle);
    gtk_dialog_add_button(GTK_DIALOG(box), "_Fechar", GTK_RESPONSE_CLOSE);
    check.box = box;
    g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&check.box));
    g_signal_connect(box, "response", G_CALLBACK(on_box_response), &check);
    gtk_widget_show_all(box);
}

gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), kHelloName) != 0) return FALSE;
    auto* check = static_cast<Check*>(data);
    GVariant* params = webkit_user_message_get_parameters(message);
    ExtensionHello hello;
    // A hello of another shape keeps the empty id and agreed false, so it is judged Foreign rather
    // than Missing. The "&s" string is borrowed from the message, hence the copy into hello.
    if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(sb)"))) {
        const char* id = nullptr;
        gboolean agreed = FALSE;
        g_variant_get(params, "(&sb)", &id, &agreed);
        hello.build_id = id ? id : "";
        hello.agreed = agreed != FALSE;
    }
    check->hello = std::move(hello);
    return TRUE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* check = static_cast<Check*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    // Pages outside the scheme are not judged. The colon keeps a scheme "app" from matching
    // "apple:".
    if (!uri || g_str_has_prefix(uri, (check->scheme + ":").c_str()) == FALSE) return;
    const ExtensionVerdict verdict = judge_extension(check->hello, check->own_build_id);
    if (verdict != ExtensionVerdict::Ours) {
        refuse(view, *check, verdict);
    } else if (!check->hello_logged) {
        check->hello_logged = true;
        log(LogLevel::Info, kTarget,
            "the web-process extension of this build (" + check->own_build_id + ") is in place");
    }
}

// A new web process introduces itself again before its first load.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* check = static_cast<Check*>(data);
    // Without this the old process's hello would vouch for the new process.
    check->hello.reset();
    check->hello_logged = false;
}

// The weak pointers are removed first, or GLib would write null into the deleted Check when the
// window or box dies. The box is cut off from on_box_response before it is destroyed, so no
// response can arrive with a freed check.
void free_check(gpointer p, GClosure*) {
    auto* check = static_cast<Check*>(p);
    if (check->window)
        g_object_remove_weak_pointer(G_OBJECT(check->window), reinterpret_cast<gpointer*>(&check->window));
    if (check->box) {
        g_object_remove_weak_pointer(G_OBJECT(check->box), reinterpret_cast<gpointer*>(&check->box));
        g_signal_handlers_disconnect_by_data(check->box, check);
        gtk_widget_destroy(check->box);
    }
    delete check;
}

}  // namespace

Result<std::string> place_extension(std::string_view library, const std::string& folder) {
    if (library.empty()) return fail("este programa não traz a extensão da janela");
    // Has to come before hex_digest. A result of 1 means libsodium was already started, so only a
    // negative one is a failure.
    if (sodium_init() < 0) return fail("libsodium could not start");
    if (auto made = platform::create_dir_all(folder); !made) return fail(folder + ": " + made.error());
    if (auto own = private_folder(folder); !own) return fail(folder + ": " + own.error());
    const std::string digest = hex_digest(library);
    // The folder name follows from the content, so a different library lands in another folder
    // instead of overwriting this one.
    const std::string dir = folder + "/" + digest.substr(0, kDigestFolderChars);
    if (auto own = private_folder(dir); !own) return fail(dir + ": " + own.error());
    const std::string path = dir + "/" + kExtensionFileName;
    if (holds(path, digest)) return dir;

    // Written beside under a name WebKit does not load, then renamed over.
    std::string temp = dir + "/.write-XXXXXX";
    // mkstemp makes a new file with mode 0600. It sits in the target folder so that rename stays
    // on one file system and swaps the name in one step, replacing a link there rather than
    // following it.
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return fail(dir + ": " + platform::os_error_text(errno));
    int err = platform::write_all(fd, library);
    // The descriptor is closed even after a failed write, and the first error is the one kept. The
    // rename waits for a successful close, since some file systems report write errors only there.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());
        return fail(path + ": " + platform::os_error_text(err));
    }
    if (!holds(path, digest)) return fail(path + ": a cópia gravada difere da que o programa traz");
    return dir;
}

// Both sides have to agree: the extension's own flag and the host's comparison of the ids. A hello
// that never came is kept apart as Missing, the case in which why_missing can be shown.
ExtensionVerdict judge_extension(const std::optional<ExtensionHello>& hello, std::string_view own_build_id) {
    if (!hello) return ExtensionVerdict::Missing;
    if (!hello->agreed || hello->build_id != own_build_id) return ExtensionVerdict::Foreign;
    return ExtensionVerdict::Ours;
}

std::string extension_block_detail(ExtensionVerdict verdict, const std::optional<ExtensionHello>& hello,
                                   std::string_view own_build_id, std::string_view why_missing) {
    std::string text;
    if (verdict == ExtensionVerdict::Foreign) {
        // An empty id, as a malformed hello leaves it, is shown as "desconhecida".
        text = "A parte do programa que liga a janela aos dados da loja é de outra versão (" +
               (hello && !hello->build_id.empty() ? hello->build_id : std::string("desconhecida")) +
               ") e não desta (" + std::string(own_build_id) + ").";
    } else {
        text = "A parte do programa que liga a janela aos dados da loja não pôde ser carregada.";
        if (!why_missing.empty()) text += " Motivo: " + std::string(why_missing) + ".";
    }
    return text +
           "\n\nOs dados da loja não foram alterados. Feche o programa e abra de novo; se a mensagem "
           "voltar, instale o Kestrova PDV outra vez (os dados da loja ficam como estão) ou peça ajuda "
           "ao responsável pelo computador.";
}

void install_extension_check(WebKitWebView* view, GtkWidget* window, std::string scheme,
                             std::string own_build_id, std::string why_missing, bool* refused) {
    auto* check =
        new Check{std::move(scheme), std::move(own_build_id), std::move(why_missing), refused, window, {}};
    g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&check->window));
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_message), check);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), check);
    // free_check is tied to this connection alone, as a second one would delete check twice. It
    // runs when the handler is removed, at the latest with the view.
    g_signal_connect_data(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), check,
                          free_check, G_CONNECT_DEFAULT);
}

}  // namespace kestrova::shell

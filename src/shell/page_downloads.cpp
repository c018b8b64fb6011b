/*
 * Saves each download under a temporary name and gives it its final name when WebKit reports the
 * end. The destination handler picks a free name, stages the file and hangs a PendingDownload on
 * the download object, where the later signals find it. A failure only marks that record, which
 * keeps the finish handler from placing the file. On success the file moves out of the record into
 * a thread of its own, which commits it and picks another name if the first was taken meanwhile.
 */
#include "shell/page_downloads.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <array>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/files.h"
#include "shell/logging.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::downloads";

bool is_trimmed(char c) { return c == ' ' || c == '.' || c == '\t'; }

// "backup.json.gz" keeps ".json.gz" together; "relatorio v1.2.csv" only ".csv".
std::size_t extension_start(const std::string& name) {
    auto last = name.rfind('.');
    // With no dot, or only a leading one, the whole name is the stem and a number goes to its end:
    // "README" becomes "README (1)".
    if (last == std::string::npos || last == 0) return name.size();
    static constexpr std::array<std::string_view, 4> kCompressed = {".gz", ".bz2", ".xz", ".zst"};
    std::string_view ext(name.data() + last, name.size() - last);
    for (auto c : kCompressed) {
        if (ext == c) {
            // In "backup.json.gz" the dots are at 11 and 6; their distance of 5 is just allowed,
            // so the extension starts at 6. In "relatorio.final.gz" they are at 15 and 9, too far
            // apart, and only ".gz" counts.
            auto before = name.rfind('.', last - 1);
            if (before != std::string::npos && before > 0 && last - before <= 5) return before;
        }
    }
    return last;
}

// One instance serves all downloads of the context and is deleted with the signal connection.
struct DownloadTarget {
    std::string folder;
};

constexpr char kPendingKey[] = "kestrova-pending-download";

// A download on its way: WebKit writes a temporary file of ours beside the
// name it will get, which is taken only once the file is whole.
struct PendingDownload {
    std::string folder;
    // Already cleaned by download_file_name(), and without a number.
    std::string suggested;
    // Null once on_finished() has moved the file to the placing thread.
    std::unique_ptr<platform::WholeFile> file;
    bool failed = false;
};

// The error_code form returns false on an error where the other would throw, and an exception must
// not leave a GTK callback or the placing thread.
bool exists(const std::string& p) {
    std::error_code ec;  // an unreadable folder fails the write itself, reported below
    return std::filesystem::exists(p, ec);
}

// Flushes the finished file and gives it the first free name: another
// download may have taken the one chosen at the start meanwhile. Off the
// GTK thread, since a flush can take a while on a slow disk.
void place(PendingDownload done) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto placed = done.file->commit(platform::WholeFile::Replace::OnlyWhenAbsent);
        const std::string path = done.folder + "/" + done.file->name();
        if (placed) {
            log(LogLevel::Info, kTarget, "download saved to " + path);
            return;
        }
        // The commit failed although nothing holds the name, so the cause is no clash and another
        // name would not help.
        if (!exists(path)) {
            log(LogLevel::Warn, kTarget, "download not saved (" + path + "): " + placed.error());
            return;
        }
        // Numbered from the suggested name and not from the last try, so a taken "a (1).csv" leads
        // to "a (2).csv", not "a (1) (1).csv".
        const std::string next = unique_download_path(done.folder, done.suggested, exists);
        done.file->set_name(std::filesystem::path(next).filename().string());
    }
    log(LogLevel::Warn, kTarget, "download not saved: no free name for " + done.suggested);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer user_data) {
    const auto* target = static_cast<const DownloadTarget*>(user_data);
    g_mkdir_with_parents(target->folder.c_str(), 0755);
    const std::string name = suggested ? suggested : "";
    const std::string path = unique_download_path(target->folder, name, exists);
    auto staged = platform::WholeFile::create_at(path);
    if (!staged) {
        log(LogLevel::Warn, kTarget, "download not saved (" + path + "): " + staged.error());
        webkit_download_cancel(download);
        return TRUE;
    }
    staged.value().hand_to_writer();
    // Copied now, because the staged file is moved into the record next.
    const std::string temp = staged.value().temp_path();
    auto* pending = new PendingDownload{target->folder, download_file_name(name),
                                        std::make_unique<platform::WholeFile>(std::move(staged).value())};
    // The download owns the record from here on and deletes it when it goes itself.
    g_object_set_data_full(G_OBJECT(download), kPendingKey, pending,
                           [](gpointer p) { delete static_cast<PendingDownload*>(p); });
    webkit_download_set_allow_overwrite(download, FALSE);
    // A file URI carries blanks and accents escaped. The conversion gives null on failure, and the
    // plain path is used then.
    gchar* uri = g_filename_to_uri(temp.c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri ? uri : temp.c_str());
    g_free(uri);
    log(LogLevel::Info, kTarget, "saving download to " + path);
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    auto* pending = static_cast<PendingDownload*>(g_object_get_data(G_OBJECT(download), kPendingKey));
    // A download cancelled before it was staged has no record.
    if (pending) pending->failed = true;
    const char* dest = webkit_download_get_destination(download);
    log(LogLevel::Warn, kTarget,
        std::string("download failed (") + (dest ? dest : "no destination") +
            "): " + (error ? error->message : ""));
}

// Comes after "failed" too; a failed download's temporary file goes with
// its record.
void on_finished(WebKitDownload* download, gpointer) {
    auto* pending = static_cast<PendingDownload*>(g_object_get_data(G_OBJECT(download), kPendingKey));
    if (!pending || pending->failed || !pending->file) return;
    // The names are copied and only the file is moved, so the record left on the download stays
    // valid for its own deletion.
    PendingDownload done{pending->folder, pending->suggested, std::move(pending->file)};
    std::thread(place, std::move(done)).detach();
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer user_data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), user_data);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}

}  // namespace

// Trimming comes last, since dropping control characters can bare new blanks. Dots go only from
// the front: ".env" gives "env", "notes. " gives "notes.", and ".." leaves nothing and becomes
// "download".
std::string download_file_name(std::string_view suggested) {
    auto slash = suggested.find_last_of("/\\");
    if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
    std::string name;
    for (char c : suggested) {
        // Without the cast, bytes of accented UTF-8 letters could be negative and would be dropped
        // as control characters.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) continue;
        name += c;
    }
    std::size_t begin = 0, end = name.size();
    while (begin < end && is_trimmed(name[begin])) ++begin;
    while (end > begin && (name[end - 1] == ' ' || name[end - 1] == '\t')) --end;
    name = name.substr(begin, end - begin);
    return name.empty() ? "download" : name;
}

std::string unique_download_path(const std::string& folder, std::string_view suggested,
                                 const std::function<bool(const std::string&)>& exists) {
    const std::string name = download_file_name(suggested);
    // Joining with an empty part ends the folder in one separator, whether or not it had one.
    const std::string base = (std::filesystem::path(folder) / "").string();
    std::string candidate = base + name;
    const std::size_t dot = extension_start(name);
    // With "a.csv" and "a (1).csv" taken, the result is "a (2).csv". The name is only free at the
    // time of asking, which is why place() commits with OnlyWhenAbsent.
    for (int n = 1; exists(candidate); ++n)
        candidate = base + name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
    return candidate;
}

void install_downloads(WebKitWebContext* context, std::string folder) {
    g_signal_connect_data(
        context, "download-started", G_CALLBACK(on_download_started), new DownloadTarget{std::move(folder)},
        [](gpointer p, GClosure*) { delete static_cast<DownloadTarget*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace kestrova::shell

#pragma once
// Native dialogs. Every method blocks the calling worker until the user
// answers (no time-out: the user may take as long as they like); the dialog
// itself lives on the GTK thread, which keeps running meanwhile. Never call
// these on the GTK thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace kestrova::platform {

enum class DialogKind { Info, Warning, Error };

struct MessageRequest {
    std::string message;
    std::string title;
    std::optional<DialogKind> kind;
    std::string ok_label;  // empty: the default
};

struct ConfirmRequest {
    std::string message;
    std::string title;
    std::optional<DialogKind> kind;
    std::string ok_label;
    std::string cancel_label;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any
};

struct OpenRequest {
    std::string title;
    std::vector<FileFilter> filters;
    bool multiple = false;
    bool directory = false;
    std::string default_path;
};

struct SaveRequest {
    std::string title;
    std::vector<FileFilter> filters;
    std::string default_path;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void message(const MessageRequest& request) = 0;
    virtual bool confirm(const ConfirmRequest& request) = 0;
    // The picked paths, or nothing when the user cancels.
    virtual std::optional<std::vector<std::string>> open(const OpenRequest& request) = 0;
    virtual std::optional<std::string> save(const SaveRequest& request) = 0;
};

// A saved file's name typed without an extension gets the first extension of
// the active filter (else the first filter), unless a file of that name
// exists already.
std::string with_filter_extension(const std::string& path, const std::vector<FileFilter>& filters,
                                  const std::string& active_filter, bool (*exists)(const std::string&));

// GTK dialogs, modal to the window that parent() answers (asked on the GTK
// thread each time, so the window may be created after this object).
std::unique_ptr<Dialogs> make_gtk_dialogs(std::function<GtkWindow*()> parent);

}  // namespace kestrova::platform

#pragma once
// The web-process extension (src/webext) is part of the program file: the
// build embeds the library, and at start the program writes it into a
// private folder of its own (place_extension) and points WebKit there. An
// update replaces the program file and with it the extension; nothing beside
// the program is read, so the two can never come from different builds.
//
// The two halves also name their build to each other: the host hands its id
// to the extension when WebKit starts it, the extension answers with its own
// and whether they agree ("kestrova-hello", before the page's first load).
// A page that commits without that agreement is never shown: the window
// says in Portuguese that the program is not whole, and closes.
//
// place_extension is blocking file work of the start-up, before the window;
// install_extension_check and its callbacks run on the GTK thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;

namespace kestrova::shell {

// What the program carries: the library's bytes and the build id both
// halves were made with. Empty bytes: a program that carries none.
struct CarriedExtension {
    std::string_view library;
    std::string_view build_id;
};

inline constexpr char kExtensionFileName[] = "libkestrova-webext.so";

// Writes the library as <folder>/<digest>/libkestrova-webext.so, unless a
// copy with the same SHA-256 is there already, and answers that folder
// (WebKit loads every library of the folder it is given, so it holds this
// one alone). The folder and the file are this user's alone (0700, 0600);
// a link, another user's folder or a file that differs is replaced or
// refused, and the file is read back and checked before it is answered.
Result<std::string> place_extension(std::string_view library, const std::string& folder);

// What the extension said of itself for the page being loaded.
struct ExtensionHello {
    std::string build_id;
    bool agreed = false;  // it found the host's id equal to its own
};

enum class ExtensionVerdict { Ours, Missing, Foreign };

ExtensionVerdict judge_extension(const std::optional<ExtensionHello>& hello, std::string_view own_build_id);

// The blocking message's texts.
inline constexpr char kIncompleteTitle[] = "Kestrova PDV — programa incompleto";
inline constexpr char kIncompleteHead[] = "O Kestrova PDV está incompleto e não pode abrir a loja.";
// The second paragraph for the verdict; why_missing says why no extension
// could be given to WebKit, when that is known.
std::string extension_block_detail(ExtensionVerdict verdict, const std::optional<ExtensionHello>& hello,
                                   std::string_view own_build_id, std::string_view why_missing);

// Watches the view: the extension's hello, and each committed load of a page
// of our scheme. On a verdict other than Ours the page is stopped and hidden
// and a native box says so; closing it closes window (the run then ends).
// refused is set when that happened.
void install_extension_check(WebKitWebView* view, GtkWidget* window, std::string scheme,
                             std::string own_build_id, std::string why_missing, bool* refused);

}  // namespace kestrova::shell

#pragma once
// When the page's web process ends under the window (a GPU driver fault,
// the memory limit, a kill), WebKit starts no new one by itself: the last
// frame stays and nothing answers. The window then loads its start page
// again: the user signs in anew, and nothing written is lost, since every
// write the page made was committed by the host. One line in the log says
// why the page ended.
//
// A crash within a minute of the one before (page_state.h) is not answered
// by a reload at once, which could loop: a message says that the window
// stopped, that what was saved is safe and that restarting the program is
// advised, and offers to close the program or load the page again. Left
// without an answer (the box closed), the page is loaded again: the counter
// stays usable, and every later crash within the minute asks again, so the
// loop goes only as fast as someone answers.
//
// While the page is dead its close guard is gone with it, so the window
// closes on request (window_bridge.h).
//
// Main thread only.
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace kestrova::shell {

void install_crash_recovery(WebKitWebView* view, GtkWindow* window, std::string start_url, std::string title);

}  // namespace kestrova::shell

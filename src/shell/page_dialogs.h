#pragma once
// The page's alert, confirm and prompt as native message boxes.
//
// alert returns to the page at once and leaves its box on screen; confirm
// and prompt keep WebKit's dialog alive (webkit_script_dialog_ref) until the
// user answers, so the page gets the answer before it goes on while the GTK
// loop keeps running unnested. prompt answers the entry's text on OK and
// null otherwise. Main thread only: the boxes are GTK widgets.
//
// Under the WebKit driver the page's dialogs stay WebKit's own, because the
// driver can see, accept and dismiss only those.
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace kestrova::shell {

void install_script_dialogs(WebKitWebView* view, GtkWindow* parent, std::string title);

// Whether a box of the page's own (confirm, prompt, the print dialog) is
// open: the page's script waits for it, so the page is busy with the user,
// not hung. Begin and end are paired by whoever opens such a box.
bool page_waits_on_user(WebKitWebView* view);
void begin_page_wait(WebKitWebView* view);
void end_page_wait(WebKitWebView* view);

}  // namespace kestrova::shell

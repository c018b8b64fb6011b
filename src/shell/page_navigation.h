#pragma once
// Where the page may go. The window's top frame shows our own pages
// (kestrova://localhost/…) and nothing else: a link to a web, mail or
// telephone address (in a new window, as a target="_blank" link asks, or in
// place) goes to the desktop's default handler and the view stays where it
// was; any other address (about:blank, data:, blob:, our scheme under another
// host, a dropped file's file://) is refused and the page stays as it was.
// Frames inside the page may hold srcdoc, data: and blob: documents (the
// print dispatch writes into a hidden srcdoc frame), but never one of our own
// HTML pages: the engine does not apply the policy's frame-ancestors to our
// scheme, so the program could otherwise be framed inside itself.
//
// WebKit asks twice: before a navigation (the address alone; it does not say
// which frame) and when its response arrives (which says whether it is the
// top frame's document). judge_navigation and judge_response are the two
// rules, kept free of WebKit so they can be tested; install_navigation_policy
// applies them to a view (main thread only).
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace kestrova::shell {

enum class NavigationVerdict { Load, OpenExternally, Refuse };

// http://, https://, mailto: and tel: addresses (scheme in any case).
bool is_external_address(std::string_view address);

// True for own_origin itself and any path, query or fragment below it
// ("kestrova://localhost/vendas"), never for another host or port.
bool is_own_address(std::string_view address, std::string_view own_origin);

// Before a navigation. new_window: the page asked for a new window
// (target="_blank", window.open); the program never opens one.
NavigationVerdict judge_navigation(std::string_view address, std::string_view own_origin, bool new_window);

// When a document's response arrives: top_frame tells whether it replaces
// the window's page; mime is the response's type.
NavigationVerdict judge_response(std::string_view address, std::string_view own_origin, bool top_frame,
                                 std::string_view mime);

void install_navigation_policy(WebKitWebView* view, std::string own_origin);

}  // namespace kestrova::shell

#pragma once
// Where the page may go. The window shows our own scheme and nothing else:
// a link to a web, mail or telephone address (in a new window, as a
// target="_blank" link asks, or in place) goes to the desktop's default
// handler and the view stays where it was; any other address (a dropped
// file's file:// among them) is refused. Blob, data and about: addresses stay
// loadable because downloads and frames of the page's own content use them.
//
// judge_navigation is the rule, kept free of WebKit so it can be tested;
// install_navigation_policy applies it to a view (main thread only).
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace kestrova::shell {

enum class NavigationVerdict { Load, OpenExternally, Refuse };

// http://, https://, mailto: and tel: addresses (scheme in any case).
bool is_external_address(std::string_view address);

// new_window: the page asked for a new window (target="_blank",
// window.open); the program never opens one.
NavigationVerdict judge_navigation(std::string_view address, std::string_view own_scheme, bool new_window);

void install_navigation_policy(WebKitWebView* view, std::string own_scheme);

}  // namespace kestrova::shell

#include "shell/page_navigation.h"

#include <webkit2/webkit2.h>

#include <cctype>

#include "platform/opener.h"
#include "shell/logging.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::window";

std::string lower_scheme(std::string_view address) {
    auto colon = address.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme;
    for (char c : address.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme;
}

bool has_prefix_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;  // responses: WebKit's own handling (display or download)
    const auto* own_scheme = static_cast<const std::string*>(user_data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string address = uri ? uri : "";
    switch (judge_navigation(address, *own_scheme, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
        case NavigationVerdict::Load:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationVerdict::OpenExternally: {
            webkit_policy_decision_ignore(decision);
            auto opened = platform::open_with_default(address);
            if (!opened) log(LogLevel::Warn, kTarget, opened.error());
            return TRUE;
        }
        case NavigationVerdict::Refuse:
            webkit_policy_decision_ignore(decision);
            log(LogLevel::Warn, kTarget, "navigation refused: " + address);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

bool is_external_address(std::string_view address) {
    return has_prefix_ci(address, "http://") || has_prefix_ci(address, "https://") ||
           has_prefix_ci(address, "mailto:") || has_prefix_ci(address, "tel:");
}

NavigationVerdict judge_navigation(std::string_view address, std::string_view own_scheme, bool new_window) {
    if (is_external_address(address)) return NavigationVerdict::OpenExternally;
    if (new_window) return NavigationVerdict::Refuse;
    const std::string scheme = lower_scheme(address);
    if (!scheme.empty() && (scheme == own_scheme || scheme == "about" || scheme == "blob" || scheme == "data"))
        return NavigationVerdict::Load;
    return NavigationVerdict::Refuse;
}

void install_navigation_policy(WebKitWebView* view, std::string own_scheme) {
    g_signal_connect_data(view, "decide-policy", G_CALLBACK(on_decide_policy), new std::string(std::move(own_scheme)),
                          [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace kestrova::shell

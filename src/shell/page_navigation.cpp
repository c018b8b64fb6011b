/*
 * Decides which addresses the view may load, in two stages. Before a request, judge_navigation()
 * goes by the address alone and loads it, hands it to the system's default program or refuses it.
 * When the response arrives, judge_response() also knows the frame and the content type and can
 * stop what the first stage had to let through. Both judges only return a verdict;
 * on_decide_policy() carries it out and logs refusals. The page's own origin is a string owned by
 * the signal connection.
 */
#include "shell/page_navigation.h"

#include <webkit2/webkit2.h>

#include <cctype>

#include "platform/opener.h"
#include "shell/bridge.h"
#include "shell/logging.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::window";
// A data: address can be megabytes long; the log needs only its start.
constexpr std::size_t kLoggedAddress = 200;

// The casts are needed because tolower() is undefined for negative values, which a plain char can
// hold for non-ASCII bytes.
bool has_prefix_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

void log_refused(std::string_view what, std::string_view address) {
    // Cut first, so printable_name() handles 200 bytes at most. An address of exactly 200 bytes is
    // shown whole, without the ellipsis.
    std::string shown = printable_name(address.substr(0, kLoggedAddress));
    if (address.size() > kLoggedAddress) shown += "…";
    log(LogLevel::Warn, kTarget, std::string(what) + " refused: " + shown);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
    const auto* own_origin = static_cast<const std::string*>(user_data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
        const char* mime = webkit_uri_response_get_mime_type(
            webkit_response_policy_decision_get_response(response_decision));
        const bool top = webkit_response_policy_decision_is_main_frame_main_resource(response_decision);
        // A missing address becomes an empty one, which is never the page's own, so a top-frame
        // response without an address is refused.
        const std::string address = uri ? uri : "";
        if (judge_response(address, *own_origin, top, mime ? mime : "") == NavigationVerdict::Refuse) {
            webkit_policy_decision_ignore(decision);
            log_refused(top ? "navigation" : "frame", address);
            return TRUE;
        }
        return FALSE;  // WebKit's own handling: display or download
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    // Both remaining types arrive as a navigation policy decision, so the cast holds for either.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string address = uri ? uri : "";
    switch (judge_navigation(address, *own_origin, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
        // TRUE tells WebKit that the decision has been made, so every branch settles it with use
        // or ignore before returning.
        case NavigationVerdict::Load:
            webkit_policy_decision_use(decision);
            return TRUE;
        case NavigationVerdict::OpenExternally: {
            // The view stays on its present page whether or not the outside program opens; a
            // failure there is only logged.
            webkit_policy_decision_ignore(decision);
            auto opened = platform::open_with_default(address);
            if (!opened) log(LogLevel::Warn, kTarget, opened.error());
            return TRUE;
        }
        case NavigationVerdict::Refuse:
            webkit_policy_decision_ignore(decision);
            log_refused("navigation", address);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

bool is_external_address(std::string_view address) {
    return has_prefix_ci(address, "http://") || has_prefix_ci(address, "https://") ||
           has_prefix_ci(address, "mailto:") || has_prefix_ci(address, "tel:");
}

bool is_own_address(std::string_view address, std::string_view own_origin) {
    // An empty origin is a prefix of everything and would make an address such as "/x" count as
    // own.
    if (own_origin.empty() || !has_prefix_ci(address, own_origin)) return false;
    if (address.size() == own_origin.size()) return true;
    const char next = address[own_origin.size()];
    return next == '/' || next == '?' || next == '#';
}

NavigationVerdict judge_navigation(std::string_view address, std::string_view own_origin, bool new_window) {
    if (is_external_address(address)) return NavigationVerdict::OpenExternally;
    // No second window is made, not even for the page's own addresses.
    if (new_window) return NavigationVerdict::Refuse;
    if (is_own_address(address, own_origin)) return NavigationVerdict::Load;
    // Documents a frame inside the page may hold. WebKit does not say here
    // which frame navigates, so the top frame is stopped when the response
    // arrives (judge_response); about:blank has no response, and frames get
    // their first blank document without asking, so it is refused here.
    if (has_prefix_ci(address, "data:") || has_prefix_ci(address, "blob:") || address == "about:srcdoc")
        return NavigationVerdict::Load;
    // Whatever is left is refused, such as file: addresses, unknown schemes and an empty address.
    return NavigationVerdict::Refuse;
}

NavigationVerdict judge_response(std::string_view address, std::string_view own_origin, bool top_frame,
                                 std::string_view mime) {
    const bool own = is_own_address(address, own_origin);
    // The top frame may show own addresses only, whatever their type. A data: address that
    // judge_navigation() let through is stopped here if it was meant for the top frame.
    if (top_frame) return own ? NavigationVerdict::Load : NavigationVerdict::Refuse;
    // A prefix test, so "text/html; charset=utf-8" counts as a page too; an empty type does not.
    const bool page = has_prefix_ci(mime, "text/html") || has_prefix_ci(mime, "application/xhtml+xml");
    // Inside a frame the page's own HTML is refused, so the program cannot be nested in itself.
    // Own images or other files pass, as do data: and blob: documents.
    return own && page ? NavigationVerdict::Refuse : NavigationVerdict::Load;
}

// The string is copied to the heap because the handler reads it long after this call returns; it
// is deleted with the connection.
void install_navigation_policy(WebKitWebView* view, std::string own_origin) {
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(on_decide_policy), new std::string(std::move(own_origin)),
        [](gpointer p, GClosure*) { delete static_cast<std::string*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace kestrova::shell

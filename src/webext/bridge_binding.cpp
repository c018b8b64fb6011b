// The page's door to the host, built inside the web process.
//
// WebKit loads this library into every web process of the window's context.
// For each frame whose window object is (re)made, it gives that window one
// object, `__kestrovaIpc`, whose `postMessage(text)` returns a Promise. The
// message goes to the host together with what WebKit (never the page) says of
// the frame that owns the object: its id, whether it is the top frame and its
// address. The host answers only the top frame of our own origin; any other
// frame gets the host's refusal text, so a frame's script cannot call the
// host on its own behalf. An opaque-origin frame (data:, sandboxed) cannot
// reach the top window's object either: the same-origin rule keeps it out.
//
// The host names its build when WebKit starts the extension; the extension
// compares it with its own, and for each page announces its build and the
// outcome to the view ("kestrova-hello"). A foreign host gets no door at
// all: the two halves would not read each other's messages the same way.
//
// Runs on the web process's main thread. It must never block: the message
// goes out asynchronously and the Promise settles when the reply arrives.
#include <gio/gunixfdlist.h>
#include <glib.h>
#include <gmodule.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "build_id.h"

namespace {

// Names shared with the host side (shell/ipc.cpp).
constexpr char kMessageName[] = "kestrova-ipc";
constexpr char kGlobalName[] = "__kestrovaIpc";
constexpr char kHelloName[] = "kestrova-hello";

// What the binding knows of its frame, fixed when the window object was made.
// The WebKitFrame itself is not kept: a function may outlive its frame.
struct FrameFacts {
    WebKitWebPage* page;  // referenced
    guint64 frame_id;
    bool main_frame;
    std::string uri;
};

struct PendingCall {
    JSCValue* resolve;
    JSCValue* reject;
};

void free_facts(gpointer p) {
    auto* facts = static_cast<FrameFacts*>(p);
    g_object_unref(facts->page);
    delete facts;
}

void reject_with(JSCValue* reject, const char* text) {
    JSCContext* ctx = jsc_value_get_context(reject);
    // The page reads the host's text as an Error's message, as WebKit's own
    // script-message replies gave it.
    JSCValue* ctor = jsc_context_get_value(ctx, "Error");
    JSCValue* made = jsc_value_constructor_call(ctor, G_TYPE_STRING, text, G_TYPE_NONE);
    JSCValue* ret = jsc_value_function_call(reject, JSC_TYPE_VALUE, made, G_TYPE_NONE);
    g_object_unref(ret);
    g_object_unref(made);
    g_object_unref(ctor);
}

// A large answer comes as a sealed memory file holding its text and a
// closing NUL (see shell/ipc.cpp); the values are built straight from the
// mapped file. Null when the file is not such a text.
JSCValue* value_from_shared_answer(JSCContext* ctx, GUnixFDList* fds) {
    int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0) return nullptr;
    JSCValue* value = nullptr;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const char* text = static_cast<const char*>(map);
            if (text[size - 1] == '\0') value = jsc_value_new_from_json(ctx, text);
            munmap(map, size);
        }
    }
    close(fd);
    return value;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer user_data) {
    auto* call = static_cast<PendingCall*>(user_data);
    GError* error = nullptr;
    WebKitUserMessage* reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    if (!reply) {
        reject_with(call->reject, error ? error->message : "the host did not answer");
        g_clear_error(&error);
    } else {
        GVariant* params = webkit_user_message_get_parameters(reply);
        gboolean ok = FALSE;
        const char* text = "";
        if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(bs)")))
            g_variant_get(params, "(b&s)", &ok, &text);
        else
            text = "the host answered in an unknown form";
        if (ok) {
            JSCContext* ctx = jsc_value_get_context(call->resolve);
            GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
            JSCValue* value = fds && g_unix_fd_list_get_length(fds) == 1 ? value_from_shared_answer(ctx, fds)
                                                                         : jsc_value_new_from_json(ctx, text);
            if (value) {
                JSCValue* ret = jsc_value_function_call(call->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE);
                g_object_unref(ret);
                g_object_unref(value);
            } else {
                // Resolving null here would pass a broken answer off as an
                // empty one.
                jsc_context_clear_exception(ctx);
                reject_with(call->reject, "the host's answer is not JSON");
            }
        } else {
            reject_with(call->reject, text);
        }
        g_object_unref(reply);
    }
    g_object_unref(call->resolve);
    g_object_unref(call->reject);
    delete call;
}

struct Post {
    const FrameFacts* facts;
    JSCValue* message;
};

void executor(JSCValue* resolve, JSCValue* reject, gpointer user_data) {
    auto* post = static_cast<Post*>(user_data);
    const FrameFacts& f = *post->facts;
    // A message that is not text is still sent, without its text, so the
    // host gives the one refusal for it.
    GVariant* text = nullptr;
    if (jsc_value_is_string(post->message)) {
        char* s = jsc_value_to_string(post->message);
        text = g_variant_new_take_string(s);
    }
    GVariant* params = g_variant_new("(tbsm@s)", f.frame_id, f.main_frame, f.uri.c_str(), text);
    WebKitUserMessage* message = webkit_user_message_new(kMessageName, params);
    auto* call = new PendingCall{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
    webkit_web_page_send_message_to_view(f.page, message, nullptr, on_reply, call);
}

JSCValue* post_message(JSCValue* message, gpointer user_data) {
    Post post{static_cast<const FrameFacts*>(user_data), message};
    return jsc_value_new_promise(jsc_value_get_context(message), executor, &post);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
    const char* uri = webkit_frame_get_uri(frame);
    auto* facts = new FrameFacts{WEBKIT_WEB_PAGE(g_object_ref(page)), webkit_frame_get_id(frame),
                                 webkit_frame_is_main_frame(frame) != FALSE, uri ? uri : ""};
    JSCValue* fn = jsc_value_new_function(ctx, "postMessage", G_CALLBACK(post_message), facts, free_facts,
                                          JSC_TYPE_VALUE, 1, JSC_TYPE_VALUE);
    JSCValue* door = jsc_value_new_object(ctx, nullptr, nullptr);
    jsc_value_object_define_property_data(door, "postMessage", JSC_VALUE_PROPERTY_ENUMERABLE, fn);
    JSCValue* global = jsc_context_get_global_object(ctx);
    jsc_value_object_define_property_data(global, kGlobalName, JSC_VALUE_PROPERTY_ENUMERABLE, door);
    g_object_unref(global);
    g_object_unref(door);
    g_object_unref(fn);
    g_object_unref(ctx);
}

// Sent before the page's first load, so the host has it when the load commits.
void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer agreed) {
    GVariant* params = g_variant_new("(sb)", KESTROVA_BUILD_ID, agreed != nullptr);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kHelloName, params), nullptr, nullptr,
                                         nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
    auto* host = const_cast<GVariant*>(data);  // NOLINT(cppcoreguidelines-pro-type-const-cast): GLib's API
    const char* host_build =
        host && g_variant_is_of_type(host, G_VARIANT_TYPE_STRING) ? g_variant_get_string(host, nullptr) : "";
    const bool agreed = g_strcmp0(host_build, KESTROVA_BUILD_ID) == 0;
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), agreed ? extension : nullptr);
    if (agreed)
        g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                         G_CALLBACK(on_window_object_cleared), nullptr);
}

/*
 * Answers HTTPS requests with responses the test has set beforehand, keyed by path, and counts the
 * requests per path. The constructor makes the certificates, starts the thread and waits until run
 * has either a listening port or an error message; the destructor stops the loop and joins. A test
 * registers a Route with set, hands url() and ca_pem() to the client, and reads hits() afterwards.
 * On the server thread, handle counts the request and copies the route under the mutex that set
 * and hits also take. A path without a route gets a 404.
 */
#pragma once
// A loopback HTTPS server for the updater tests: libsoup on 127.0.0.1 with a
// certificate signed by a CA made at test time (openssl), so the updater's
// certificate checks stay on and pass only with that CA.
//
// The server runs its own main loop on a thread of its own; routes may be
// changed between requests from the test thread.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace kestrova::testing {

// One prepared answer. The handler looks at location first, then at stall: a redirect ignores the
// body, and announced_length counts only together with stall.
struct Route {
    unsigned status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location;  // a redirect
    // Sends the first 4 KiB (or the whole body if shorter) and then
    // nothing more, holding the connection open.
    bool stall = false;
    // Announces this length while sending only what stall sends.
    std::uint64_t announced_length = 0;

    Route(unsigned status_code = 200, std::string body_bytes = {}, std::string type = "application/json")
        : status(status_code), body(std::move(body_bytes)), content_type(std::move(type)) {}
    static Route redirect(unsigned status_code, std::string to) {
        Route r(status_code);
        r.location = std::move(to);
        return r;
    }
    // Meant for a temporary, as in Route(200, body).stalling(n). With 0 no length is announced and
    // the answer goes out chunked.
    Route stalling(std::uint64_t announce = 0) && {
        stall = true;
        announced_length = announce;
        return std::move(*this);
    }
};

class UpdateServer {
public:
    // The certificates must exist before the thread starts, because run loads them from the
    // folder. The wait makes port_, ca_pem_ and error_ readable without a lock once construction
    // is over.
    UpdateServer() {
        dir_ = make_dir();
        make_certificates();
        std::promise<void> ready;
        auto started = ready.get_future();
        thread_ = std::thread([this, &ready] { run(ready); });
        started.wait();
        if (!error_.empty()) throw std::runtime_error(error_);
    }

    ~UpdateServer() {
        // The quit is handed to the server's own context. The join then waits until run has
        // released the server, so no handler can use this object while its fields are destroyed.
        // The folder goes last, and the error_code form keeps a failed removal from throwing out
        // of the destructor.
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The path must start with a slash. The host is given as the address because that is the name
    // the certificate carries.
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }
    const std::string& ca_pem() const { return ca_pem_; }

    // Replaces an earlier route for the path and keeps its hit count. A request already being
    // answered works on its own copy.
    void set(const std::string& path, Route route) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }
    // Looking up an unknown path inserts a zero, which is why this is not const. Requests that
    // ended in a 404 are counted too.
    int hits(const std::string& path) {
        std::lock_guard lock(mutex_);
        return hits_[path];
    }

private:
    static std::string make_dir() {
        // mkdtemp overwrites the X characters in place, so the string holds the real folder name
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrova-tls-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        return pattern;
    }

    // The output is thrown away, so the exception names just the command that failed.
    static void sh(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }

    // Three steps: a self-signed CA, a key and signing request for the server, and the server
    // certificate signed by that CA. -nodes leaves the keys without a passphrase, since nobody is
    // there to type one.
    void make_certificates() {
        const std::string d = dir_;
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        sh("openssl req -x509" + ec + " -keyout " + d + "/ca.key -out " + d +
           "/ca.pem -days 2 -subj '/CN=Kestrova Test CA' -addext basicConstraints=critical,CA:TRUE"
           " -addext keyUsage=critical,keyCertSign,cRLSign");
        sh("openssl req" + ec + " -keyout " + d + "/server.key -out " + d +
           "/server.csr -subj /CN=127.0.0.1");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before openssl reads it. Clients compare an address with an IP entry among the
        // alternative names; the common name alone would not do.
        std::ofstream(d + "/ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                         "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n";
        sh("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d +
           "/ca.key -CAcreateserial -days 2 -out " + d + "/server.pem -extfile " + d + "/ext.cnf");
        std::ifstream in(d + "/ca.pem");
        std::ostringstream s;
        s << in.rdbuf();
        ca_pem_ = s.str();
    }

    void run(std::promise<void>& ready) {
        context_ = g_main_context_new();
        // libsoup attaches its sockets to the thread's default context, so this has to come before
        // the server starts to listen.
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        GError* err = nullptr;
        GTlsCertificate* cert = g_tls_certificate_new_from_files((dir_ + "/server.pem").c_str(),
                                                                 (dir_ + "/server.key").c_str(), &err);
        SoupServer* server = nullptr;
        if (cert) {
            server = soup_server_new("tls-certificate", cert, nullptr);
            soup_server_add_handler(server, nullptr, &UpdateServer::handle, this, nullptr);
            GInetAddress* any = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
            // Port 0 lets the system choose a free port, which is read back from the server's own
            // address below.
            GSocketAddress* addr = g_inet_socket_address_new(any, 0);
            if (soup_server_listen(server, addr, SOUP_SERVER_LISTEN_HTTPS, &err)) {
                GSList* uris = soup_server_get_uris(server);
                if (uris) port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            }
            g_object_unref(addr);
            g_object_unref(any);
        }
        if (err) {
            error_ = err->message;
            g_error_free(err);
        }
        // The constructor may return from here on and take the promise with it, so ready must not
        // be touched again. port_ and error_ are written before this point for the same reason:
        // the waiting thread reads them next.
        ready.set_value();
        if (error_.empty()) g_main_loop_run(loop_);
        if (server) {
            soup_server_disconnect(server);
            g_object_unref(server);
        }
        if (cert) g_object_unref(cert);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Runs on the server thread. The lock covers the count and the copy of the route; the response
    // is built from the copy after it is released.
    static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self_p) {
        auto* self = static_cast<UpdateServer*>(self_p);
        Route route;
        {
            std::lock_guard lock(self->mutex_);
            ++self->hits_[path];
            auto it = self->routes_.find(path);
            if (it == self->routes_.end()) {
                soup_server_message_set_status(msg, 404, nullptr);
                return;
            }
            route = it->second;
        }
        if (!route.location.empty()) {
            soup_server_message_set_redirect(msg, route.status, route.location.c_str());
            return;
        }
        soup_server_message_set_status(msg, route.status, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
        if (!route.stall) {
            // A 204 carries no body. The bytes are copied into the message because route is local
            // and gone when libsoup sends them.
            if (route.status != 204)
                soup_server_message_set_response(msg, route.content_type.c_str(), SOUP_MEMORY_COPY,
                                                 route.body.data(), route.body.size());
            return;
        }
        soup_message_headers_set_content_type(headers, route.content_type.c_str(), nullptr);
        if (route.announced_length)
            soup_message_headers_set_content_length(headers, static_cast<goffset>(route.announced_length));
        else
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
        // A body of 10,000 bytes sends 4,096 and one of 100 sends 100. With an announced length
        // above that, the client goes on waiting for the rest.
        const std::size_t first = std::min<std::size_t>(route.body.size(), 4096);
        soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY,
                                 route.body.data(), first);
        // Never completed: the connection stays open with nothing more to read.
    }

    std::string dir_;
    std::string ca_pem_;
    std::thread thread_;
    // Created, used and released by run on the server thread; the destructor borrows both for the
    // quit.
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    guint port_ = 0;
    std::string error_;
    // Guards routes_ and hits_, the two fields that both threads touch while the server runs.
    std::mutex mutex_;
    std::map<std::string, Route> routes_;
    std::map<std::string, int> hits_;
};

}  // namespace kestrova::testing

/*
 * Walks the update endpoints in order until one gives a readable release, then turns it into an
 * offer if it is newer than the running version and has an asset for this system. An empty
 * optional means there is nothing to install; a failure means no usable answer or no fitting
 * asset.
 */
#include "updater/check.h"

#include <nlohmann/json.hpp>

#include "shell/logging.h"
#include "updater/release.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

void log_error(const std::string& message) { shell::log(shell::LogLevel::Error, kCheckLogTarget, message); }
void log_info(const std::string& message) { shell::log(shell::LogLevel::Info, kCheckLogTarget, message); }

}  // namespace

Transport transport_for(const Updater& updater) {
    // With a current version of 1.4.2 the second value is "kestrova-pdv/1.4.2".
    return Transport{updater.ca_pem, "kestrova-pdv/" + updater.current.text()};
}

Result<std::optional<UpdateOffer>> check_for_update(const Updater& updater, RunNotes* notes) {
    const Transport transport = transport_for(updater);
    std::optional<std::string> last_error;
    std::optional<Release> release;
    // Becomes true once any endpoint answers, or fails in a way other than being unreachable; it
    // decides whether the offline line is logged.
    bool reached = false;
    for (const auto& endpoint : updater.endpoints) {
        bool unreachable = false;
        auto answer = fetch_manifest(transport, endpoint, updater.timeout, &unreachable);
        if (!answer) {
            // Said once for the whole walk, below, when no server answered.
            if (!unreachable) log_error("failed to check for updates: " + answer.error());
            reached = reached || !unreachable;
            last_error = answer.error();
            continue;
        }
        reached = true;
        if (notes) notes->server_reached();
        // A 204 settles the matter: later endpoints are not asked.
        if (answer.value().status == 204) return std::optional<UpdateOffer>{};
        if (answer.value().status < 200 || answer.value().status > 299) {
            log_error("update endpoint did not respond with a successful status code");
            continue;
        }
        nlohmann::json manifest;
        try {
            manifest = nlohmann::json::parse(answer.value().body);
        } catch (const nlohmann::json::exception& e) {
            // A body that is not JSON ends the whole walk, whereas valid JSON that read_release
            // rejects moves on to the next endpoint.
            return fail(std::string("error decoding response body: ") + e.what());
        }
        auto read = read_release(manifest);
        if (!read) {
            log_error("failed to deserialize update response: " + read.error());
            last_error = read.error();
            continue;
        }
        release = std::move(read).value();
        break;
    }
    if (!release) {
        // first_unreachable is asked last, so it is consulted only when the line would otherwise
        // be written.
        if (!reached && last_error && (!notes || notes->first_unreachable()))
            log_info("[Updater] Sem conexão com o servidor de atualizações; nova tentativa mais tarde. " +
                     *last_error);
        return fail(last_error.value_or(std::string(texts::kNoValidRelease)));
    }

    // Equal and older versions both give no offer. This comes before the asset choice, so a
    // missing asset is an error only for a newer release.
    if (compare_semver(release->version, updater.current) != std::strong_ordering::greater)
        return std::optional<UpdateOffer>{};
    auto chosen = choose_asset(*release, updater.target, updater.system_key);
    if (!chosen) return fail(chosen.error());
    return std::optional<UpdateOffer>(UpdateOffer{release->version.text(), release->notes, release->date,
                                                  chosen.value().target, chosen.value().asset.url,
                                                  chosen.value().asset.signature, chosen.value().asset.size});
}

}  // namespace kestrova::updater

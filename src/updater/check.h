#pragma once
// The update check: the endpoints in order until one gives a manifest, then
// a strictly newer version (semantic order) for this program's target.
//
//   204 No Content          no update, no further endpoint asked
//   other non-2xx, failure  next endpoint (logged)
//   2xx, not JSON           the check ends with that error at once
//   JSON, not a manifest    next endpoint (logged)
//   none left               the last error, else "Could not fetch a valid release JSON from the remote"
//
// Logging: a server that answered badly (status, manifest, certificate)
// needs a person and is an error line; no server reached at all (no
// network) is normal for a shop and is one info line, written again only
// after a server has answered in between.
//
// Blocking: a worker thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "updater/config.h"
#include "updater/env.h"
#include "updater/http.h"
#include "updater/semver.h"

namespace kestrova::updater {

// The log target of the check's own request errors.
inline constexpr std::string_view kCheckLogTarget = "kestrova_pdv_lib::updater::check";

struct UpdateOffer {
    std::string version;  // semantic-version text
    std::optional<std::string> notes;
    std::optional<std::string> date;
    std::string target;
    std::string download_url;
    std::string signature;
    std::optional<std::uint64_t> size;  // declared by the manifest
};

Transport transport_for(const Updater& updater);

// notes may be null: every unreachable check is then logged.
Result<std::optional<UpdateOffer>> check_for_update(const Updater& updater, RunNotes* notes);

}  // namespace kestrova::updater

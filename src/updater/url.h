#pragma once
// Absolute addresses through libcurl's own parser, so the address checked is
// the address requested.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kestrova::updater {

struct ParsedUrl {
    std::string text;    // normalised ("https://host/path")
    std::string scheme;  // lower case
};

// Fails with curl's reason for a text that is not an absolute URL.
Result<ParsedUrl> parse_url(std::string_view text);
Result<std::string> normalise_url(std::string_view text);

}  // namespace kestrova::updater

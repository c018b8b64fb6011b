#include "updater/texts.h"

namespace kestrova::updater::texts {

std::string invalid_endpoint(std::string_view entry) {
    return std::string(kInvalidEndpointPrefix) + std::string(entry);
}

std::string target_not_found(std::string_view target) {
    return "the platform `" + std::string(target) + "` was not found in the response `platforms` object";
}

std::string fallback_targets_not_found(std::string_view first, std::string_view second) {
    return "None of the fallback platforms `[\"" + std::string(first) + "\", \"" + std::string(second) +
           "\"]` were found in the response `platforms` object";
}

std::string version_not_confirmed(std::string_view version) {
    return "A assinatura não confirma a versão " + std::string(version) + ".";
}

std::string no_permission(std::string_view folder) {
    return "Sem permissão para instalar a atualização em " + std::string(folder) + ".";
}

std::string stalled(long seconds) {
    return "Download da atualização parado por mais de " + std::to_string(seconds) + " s.";
}

}  // namespace kestrova::updater::texts

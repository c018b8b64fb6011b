#pragma once
// Every text of the update commands that the page shows or a test compares,
// in one place. The page shows a failed command's text as it is.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::updater::texts {

// Construction, in the order its checks run.
inline constexpr std::string_view kNoEndpoints = "Nenhum endpoint de atualização foi configurado.";
inline constexpr std::string_view kNoKey = "A chave pública do updater não foi configurada.";
inline constexpr std::string_view kForeignKey =
    "A chave pública do updater não confere com a chave deste programa.";
inline constexpr std::string_view kInvalidEndpointPrefix = "Endpoint inválido: ";
inline constexpr std::string_view kInsecureEndpoint =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Check.
inline constexpr std::string_view kNoValidRelease = "Could not fetch a valid release JSON from the remote";

// Install.
inline constexpr std::string_view kNothingToInstall = "Nenhuma atualização disponível no momento.";
inline constexpr std::string_view kDownloadStatusPrefix = "Download request failed with status: ";
inline constexpr std::string_view kNotAProgram = "Pacote de atualização não é um programa para este sistema.";
inline constexpr std::string_view kTooLarge = "Atualização maior que 512 MiB.";

// Why an offered update cannot be installed here (the check's answer and the
// install's refusal).
inline constexpr std::string_view kPackageManaged =
    "Esta instalação é atualizada pelo gerenciador de pacotes do sistema (apt).";

// Signature verification.
inline constexpr std::string_view kOtherKey = "Assinatura da atualização feita por outra chave.";
inline constexpr std::string_view kBadSignature = "Assinatura da atualização inválida.";
inline constexpr std::string_view kUnreadableSignature = "Assinatura da atualização ilegível.";

std::string invalid_endpoint(std::string_view entry);
std::string target_not_found(std::string_view target);
std::string fallback_targets_not_found(std::string_view first, std::string_view second);
std::string version_not_confirmed(std::string_view version);
std::string no_permission(std::string_view folder);
std::string cannot_write(std::string_view folder, std::string_view system_text);
std::string other_file_system(std::string_view program);
// Sizes in whole megabytes: what is needed rounded up, what is free down.
std::string not_enough_space(std::string_view folder, std::uint64_t needed, std::uint64_t free);
std::string larger_than_declared(std::uint64_t declared);
// "Download da atualização parado por mais de 30 s." for the shipped limit.
std::string stalled(long seconds);

}  // namespace kestrova::updater::texts

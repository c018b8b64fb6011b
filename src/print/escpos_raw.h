#pragma once
// escpos_print_raw: the ticket bytes the page built reach the printer as
// they are, one raw CUPS job per copy. The payload is never logged.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/printing.h"
#include "print/records.h"

namespace kestrova::print {

struct EscposRawArgs {
    std::optional<std::string> printer_name;
    std::optional<std::string> job_name;
    std::optional<std::uint32_t> copies;
    std::string data_base64;
};

Result<EscposRawArgs> read_escpos_raw_args(const RecordCall& call);

inline constexpr const char* kDefaultEscposJobName = "Kestrova PDV (ESC/POS)";
inline constexpr const char* kNoPrinterConfigured =
    "Nenhuma impressora configurada: selecione uma impressora em Configurações → Impressora ou defina uma "
    "impressora padrão do sistema.";

Result<shell::Json> escpos_print_raw(platform::Printing& printing, const RecordCall& call);

}  // namespace kestrova::print

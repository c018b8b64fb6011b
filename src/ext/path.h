#pragma once
// Path bridge: the standard folders, and path text helpers with POSIX
// semantics exactly as Node's path.posix has them (so the page's test double
// can use that module and answer the same).
#include <string>
#include <string_view>
#include <vector>

#include "ext/registry.h"

namespace kestrova::ext::posix_path {

std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(std::string_view path);
std::string basename(std::string_view path, std::string_view suffix = {});
std::string extname(std::string_view path);
bool is_absolute(std::string_view path);

}  // namespace kestrova::ext::posix_path

namespace kestrova::ext {

void register_path(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext

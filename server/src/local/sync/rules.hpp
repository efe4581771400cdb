#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zelko::local::sync {

// "https://zelko.example/" → "https://zelko.example"; nullopt unless http(s) with a host.
std::optional<std::string> clean_central_url(const std::string& text);
// Terminals are numbered per server; the code names the store and the terminal: POSTE-01-01.
std::string terminal_code(std::int64_t store_id, std::int64_t sequence);

}  // namespace zelko::local::sync

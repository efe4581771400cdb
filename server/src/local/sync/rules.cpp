/*
 * Holds the two text rules of activation: tidying and checking the central server's address, and
 * building a terminal's code.
 */
#include "local/sync/rules.hpp"

#include "http/body.hpp"

#include <cstdio>
#include <string_view>

namespace zelko::local::sync {

std::optional<std::string> clean_central_url(const std::string& text) {
  std::string url = http::trim(text);
  while (!url.empty() && url.back() == '/') url.pop_back();
  std::string_view rest = url;
  if (rest.starts_with("https://"))
    rest.remove_prefix(8);
  else if (rest.starts_with("http://"))
    rest.remove_prefix(7);
  else
    return std::nullopt;
  if (rest.empty() || rest.front() == '/' || url.size() > 300) return std::nullopt;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= ' ') return std::nullopt;
  return url;
}

std::string terminal_code(std::int64_t store_id, std::int64_t sequence) {
  char code[48];
  // Two digits is a minimum width, not a limit: store 123 with sequence 4 gives POSTE-123-04.
  std::snprintf(code, sizeof code, "POSTE-%02lld-%02lld", static_cast<long long>(store_id),
                static_cast<long long>(sequence));
  return code;
}

}  // namespace zelko::local::sync

#include "search/rules.hpp"

#include "http/body.hpp"

#include <algorithm>
#include <cctype>

namespace zelko::search {

namespace {

constexpr int kDefaultLimit = 6;
constexpr int kMaxLimit = 50;

}  // namespace

int page_limit(const std::optional<std::string>& text) {
  if (!text) return kDefaultLimit;
  auto v = http::parse_id(*text);
  if (!v) return kDefaultLimit;
  return static_cast<int>(std::min<std::int64_t>(*v, kMaxLimit));
}

std::string fts_prefix_query(std::string_view text) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out += ' ';
    // A one-letter word is taken whole ("vis 8" finds "8 cm", not every number starting with 8):
    // as a prefix it would match most of the catalogue and cost a scan of it.
    std::size_t letters = 0;
    for (char c : word) letters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    out += '"' + word + (letters > 1 ? "\"*" : "\"");
    word.clear();
  };
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Letters, digits and every non-ASCII byte (accented letters) belong to words; the rest,
    // FTS5's own syntax included, separates them.
    if (std::isalnum(u) || u >= 0x80)
      word += c;
    else
      flush();
  }
  flush();
  return out;
}

}  // namespace zelko::search

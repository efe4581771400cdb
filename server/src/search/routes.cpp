#include "search/routes.hpp"

#include "http/body.hpp"

#include <set>

namespace zelko::search {

namespace {

using http::Access;
using http::Method;
using http::Reply;
using http::Request;

constexpr int kDefaultLimit = 6;
constexpr int kMaxLimit = 50;

int parse_limit(const std::optional<std::string>& text) {
  if (!text) return kDefaultLimit;
  auto v = http::parse_id(*text);
  if (!v) return kDefaultLimit;
  return static_cast<int>(std::min<std::int64_t>(*v, kMaxLimit));
}

Result<Reply> products(Request& req) {
  const auto q = http::trim(req.query("q").value_or(""));
  const int limit = parse_limit(req.query("limit"));
  nlohmann::json out = nlohmann::json::array();
  if (q.size() < 2) return Reply::json(out);

  std::set<std::int64_t> seen;
  auto add = [&](db::Statement& s) {
    while (static_cast<int>(out.size()) < limit && s.step()) {
      const auto id = s.get_int(0);
      if (!seen.insert(id).second) continue;
      out.push_back({{"id", std::to_string(id)}, {"name", s.get_text(1)}, {"category", s.get_text(2)}});
    }
  };
  // A scanned or typed code first, then the words of names and codes in catalogue order. Rows are
  // read only until the page is full, so a common prefix costs no more than a rare one.
  db::Statement exact(req.db,
                      "SELECT p.id, p.name, COALESCE(p.category, '') FROM variants v JOIN products p ON p.id = v.product_id"
                      " WHERE v.id IN (SELECT id FROM variants WHERE barcode = ?1"
                      "                UNION SELECT id FROM variants WHERE sku = ?1 COLLATE NOCASE)"
                      " AND v.is_active = 1 AND p.is_active = 1 ORDER BY v.id LIMIT ?2");
  exact.bind_all(q, limit);
  add(exact);
  const auto match = fts_prefix_query(q);
  if (!match.empty() && static_cast<int>(out.size()) < limit) {
    db::Statement words(req.db,
                        "SELECT p.id, p.name, COALESCE(p.category, '') FROM variant_search s"
                        " JOIN variants v ON v.id = s.rowid JOIN products p ON p.id = v.product_id"
                        " WHERE variant_search MATCH ? AND v.is_active = 1 AND p.is_active = 1");
    words.bind(1, match);
    add(words);
  }
  return Reply::json(out);
}

}  // namespace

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
    if (std::isalnum(u) || u >= 0x80) word += c;
    else flush();
  }
  flush();
  return out;
}

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/search/products", products, Access::role("agent")}};
}

}  // namespace zelko::search

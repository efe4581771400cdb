#include "search/routes.hpp"

#include "http/body.hpp"
#include "search/records.hpp"
#include "search/rules.hpp"

namespace zelko::search {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> products(Request& req) {
  const auto q = http::trim(req.query("q").value_or(""));
  nlohmann::json out = nlohmann::json::array();
  if (q.size() < 2) return Reply::json(out);
  // A scanned or typed code first, then the words of names and codes in catalogue order.
  for (const auto& hit : find_products(req.db(), q, fts_prefix_query(q), page_limit(req.query("limit"))))
    out.push_back({{"id", std::to_string(hit.id)}, {"name", hit.name}, {"category", hit.category}});
  return Reply::json(out);
}

}  // namespace

std::vector<http::Route> routes() {
  return {{Method::Get, "/api/v1/search/products", products, Access::at_least(Role::Agent), Mode::Read}};
}

}  // namespace zelko::search

/*
 * Serves the merge request: checks the JSON body field by field, hands the values to
 * merge_variants, and answers with the quantities moved per store. Refusals gather in one
 * BodyReader, so a single answer can name several wrong fields.
 */
#include "stock/merge/routes.hpp"

#include "catalogue/records.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "stock/merge/service.hpp"

namespace zelko::stock::merge {

namespace {

using http::Reply;
using http::Request;

Result<Reply> merge(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  const auto source = http::id_field(req.body, "source_variant_id");
  const auto target = http::id_field(req.body, "target_variant_id");
  if (!source) in.refuse("source_variant_id", "Choisissez la variante à fusionner.");
  if (!target) in.refuse("target_variant_id", "Choisissez la variante à garder.");
  auto factor = in.quantity("factor");
  // A missing factor gets its own message; the test for a positive value applies only to one that
  // could be read.
  if (!in.has("factor"))
    in.refuse("factor", "Le facteur est obligatoire.");
  else if (factor && factor->milli() <= 0)
    in.refuse("factor", "Le facteur doit être supérieur à 0.");
  auto note = in.text("note", 150);
  // Compared only when both ids were read, since either optional may be empty here.
  if (source && target && *source == *target)
    in.refuse("target_variant_id", "Une variante ne fusionne pas avec elle-même.");
  // Must stay ahead of the call below, which dereferences source, target and factor without
  // testing them again.
  if (!in.ok()) return in.error();
  auto moved = merge_variants(req.db(), {*source, *target, *factor, note.value_or(std::nullopt), req.user_id()});
  if (!moved) return moved.error();
  nlohmann::json out = nlohmann::json::array();
  for (const auto& m : moved.value())
    out.push_back({{"store_id", catalogue::id_text(m.store_id)},
                   {"source_qty", m.source_quantity.to_string()},
                   {"target_qty", m.target_quantity.to_string()}});
  return Reply::json({{"moved", out}});
}

}  // namespace

std::vector<http::Route> routes() {
  return {{http::Method::Post, "/api/v1/stock/merge", merge, http::Access::at_least(Role::Manager), http::Mode::Write}};
}

}  // namespace zelko::stock::merge

#include "stock/routes.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "core/json.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "stock/records.hpp"
#include "stores/records.hpp"

namespace zelko::stock {

namespace {

constexpr std::size_t kStreamPiece = 64 * 1024;

using catalogue::id_text;
using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

// Written row by row as the rows are read: 50,000 levels never sit in memory as one document. The
// reply's X-Stock-Version, given back as `since`, asks for the levels moved after it only.
Result<Reply> list_levels(Request& req) {
  std::optional<std::int64_t> store;
  if (auto s = req.query("store_id"); s && !s->empty()) {
    store = http::parse_id(*s);
    if (!store) return field_error("store_id", "Magasin invalide.");
  }
  std::optional<std::int64_t> since;
  if (auto s = req.query("since"); s && !s->empty()) {
    since = *s == "0" ? std::optional<std::int64_t>(0) : http::parse_id(*s);
    if (!since) return field_error("since", "Version du stock invalide.");
  }
  const auto version = stock_version(req.db());
  auto reply = Reply::streamed(
      [&database = req.database(), store, since](const Reply::Write& write) {
        auto lease = database.read();
        std::string out = "[";
        bool first = true;
        bool open = true;
        each_level(*lease, store, since, [&](const LevelRow& l) {
          nlohmann::json row = {
              {"id", id_text(l.id)},
              {"store_id", id_text(l.store_id)},
              {"variant_id", id_text(l.variant_id)},
              {"product", l.product},
              {"variant", l.variant},
              {"quantity", l.quantity.to_string()},
              {"unit", l.unit},
              {"reserved", "0"},
              {"threshold", quantity_json(l.threshold)},
              {"stock_value", format_wide_fixed_point(wide_line_amount(l.cost_price, l.quantity), 2, 2)},
              {"needs_reorder", l.quantity <= l.threshold},
          };
          if (l.sku) row["sku"] = *l.sku;
          if (!first) out += ',';
          first = false;
          out += row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
          if (out.size() >= kStreamPiece) {
            open = write(out);
            out.clear();
          }
          return open;
        });
        out += ']';
        if (open) write(out);
      },
      "application/json; charset=utf-8");
  reply.headers.push_back({"X-Stock-Version", std::to_string(version)});
  return reply;
}

// An entry of goods: the quantity counted in a packaging is converted to stock units.
Result<Reply> restock(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  const auto store = http::id_field(req.body, "store_id");
  const auto variant = http::id_field(req.body, "variant_id");
  if (!store) in.refuse("store_id", "Choisissez le magasin.");
  if (!variant) in.refuse("variant_id", "Choisissez l'article.");
  auto qty = in.quantity("quantity");
  if (!in.has("quantity"))
    in.refuse("quantity", "La quantité est obligatoire.");
  else if (qty && qty->milli() <= 0)
    in.refuse("quantity", "La quantité doit être supérieure à 0.");
  std::optional<std::int64_t> packaging;
  if (req.body.contains("packaging_id") && !req.body["packaging_id"].is_null()) {
    packaging = http::id_field(req.body, "packaging_id");
    if (!packaging) in.refuse("packaging_id", "Conditionnement invalide.");
  }
  auto cost = in.money("unit_cost");
  auto note = in.text("note", 500);
  auto reference = in.text("reference", 80);
  if (!in.ok()) return in.error();
  if (!stores::is_active_store(req.db(), *store)) return Error::not_found("Magasin introuvable.");
  if (!variant_exists(req.db(), *variant)) return Error::not_found("Article introuvable.");
  std::int64_t factor = 1000;
  if (packaging) {
    const auto f = packaging_factor(req.db(), *packaging, *variant);
    if (!f) return Error::not_found("Conditionnement introuvable pour cet article.");
    factor = f->milli();
  }
  // Integers all the way: a packaging's factor times the count, checked, then added to the level checked.
  const auto stock_qty = Quantity::from_wide(static_cast<WideInt>(qty->milli()) * factor / 1000);
  if (!stock_qty) return field_error("quantity", quantity_overflow().message);
  if (auto s = http::check_quantity(*stock_qty); !s) return field_error("quantity", s.error().message);
  std::optional<std::int64_t> unit_cost;
  if (cost && *cost && factor > 0) {
    const auto per_unit = Money::from_wide(static_cast<WideInt>((*cost)->cents()) * 1000 / factor);
    if (!per_unit) return field_error("unit_cost", money_overflow().message);
    unit_cost = per_unit->cents();
  }
  if (auto s = move(req.db(),
                    {*store, *variant, MovementKind::Restock, *stock_qty, unit_cost, reference.value_or(std::nullopt),
                     note.value_or(std::nullopt), req.user_id(), iso_utc(now_seconds())});
      !s)
    return s.error();
  return Reply::json(nlohmann::json::object(), 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/stock", list_levels, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/stock/restock", restock, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::stock

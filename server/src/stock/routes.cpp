#include "stock/routes.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"

namespace zelko::stock {

namespace {

using catalogue::BodyReader;
using catalogue::id_text;
using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> list_levels(Request& req) {
  std::optional<std::int64_t> store;
  if (auto s = req.query("store_id"); s && !s->empty()) {
    store = http::parse_id(*s);
    if (!store) return catalogue::field_error("store_id", "Magasin invalide.");
  }
  db::Statement q(req.db(),
                  "SELECT l.id, l.store_id, l.variant_id, p.name, v.name, v.sku, l.quantity, p.base_unit, l.threshold,"
                  " v.cost_price FROM stock_levels l JOIN variants v ON v.id = l.variant_id"
                  " JOIN products p ON p.id = v.product_id WHERE (?1 IS NULL OR l.store_id = ?1)"
                  " ORDER BY l.store_id, p.name COLLATE NOCASE, v.id");
  q.bind(1, store);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) {
    const auto quantity = Quantity::from_milli(q.get_int(6));
    const auto threshold = q.get_int(8);
    nlohmann::json row = {
        {"id", id_text(q.get_int(0))},
        {"store_id", id_text(q.get_int(1))},
        {"variant_id", id_text(q.get_int(2))},
        {"product", q.get_text(3)},
        {"variant", q.get_text(4)},
        {"quantity", quantity.to_string()},
        {"unit", q.get_text(7)},
        {"reserved", "0"},
        {"threshold", threshold % 1000 == 0 ? nlohmann::json(threshold / 1000)
                                            : nlohmann::json(static_cast<double>(threshold) / 1000.0)},
        {"stock_value", line_amount(Money::from_cents(q.get_int(9)), quantity).to_string()},
        {"needs_reorder", quantity.milli() <= threshold},
    };
    if (auto sku = q.get_optional_text(5)) row["sku"] = *sku;
    out.push_back(std::move(row));
  }
  return Reply::json(out);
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
  if (!in.has("quantity")) in.refuse("quantity", "La quantité est obligatoire.");
  else if (qty && qty->milli() <= 0) in.refuse("quantity", "La quantité doit être supérieure à 0.");
  std::optional<std::int64_t> packaging;
  if (req.body.contains("packaging_id") && !req.body["packaging_id"].is_null()) {
    packaging = http::id_field(req.body, "packaging_id");
    if (!packaging) in.refuse("packaging_id", "Conditionnement invalide.");
  }
  auto cost = in.money("unit_cost");
  auto note = in.text("note", 500);
  auto reference = in.text("reference", 80);
  if (!in.ok()) return in.error();
  db::Statement s(req.db(), "SELECT 1 FROM stores WHERE id = ? AND is_active = 1");
  s.bind(1, *store);
  if (!s.step()) return Error::not_found("Magasin introuvable.");
  db::Statement v(req.db(), "SELECT 1 FROM variants WHERE id = ?");
  v.bind(1, *variant);
  if (!v.step()) return Error::not_found("Article introuvable.");
  std::int64_t factor = 1000;
  if (packaging) {
    db::Statement k(req.db(), "SELECT factor FROM packagings WHERE id = ? AND variant_id = ?");
    k.bind_all(*packaging, *variant);
    if (!k.step()) return Error::not_found("Conditionnement introuvable pour cet article.");
    factor = k.get_int(0);
  }
  __extension__ typedef __int128 wide;
  const auto stock_qty = static_cast<std::int64_t>(static_cast<wide>(qty->milli()) * factor / 1000);
  std::optional<std::int64_t> unit_cost;
  if (cost && *cost) unit_cost = static_cast<std::int64_t>(static_cast<wide>((*cost)->cents()) * 1000 / factor);
  db::Statement(req.db(),
                "INSERT INTO stock_levels (store_id, variant_id, quantity) VALUES (?, ?, ?)"
                " ON CONFLICT (store_id, variant_id) DO UPDATE SET quantity = quantity + excluded.quantity")
      .bind_all(*store, *variant, stock_qty)
      .run();
  const std::int64_t user = req.user_id();
  db::Statement(req.db(),
                "INSERT INTO stock_movements (store_id, variant_id, kind, quantity, unit_cost, reference, note, user_id,"
                " created_at) VALUES (?, ?, 'restock', ?, ?, ?, ?, ?, ?)")
      .bind_all(*store, *variant, stock_qty, unit_cost, reference.value_or(std::nullopt), note.value_or(std::nullopt),
                user, iso_utc(now_seconds()))
      .run();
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

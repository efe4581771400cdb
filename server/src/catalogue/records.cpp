#include "catalogue/records.hpp"

#include "http/body.hpp"

#include <unordered_map>
#include <vector>

namespace zelko::catalogue {

namespace {

constexpr const char* kVariantColumns =
    "v.id, v.product_id, v.name, v.sku, v.barcode, v.description, v.display_price, v.floor_price, v.cost_price,"
    " v.wholesale_price, v.negotiable, v.is_active, v.is_bundle, v.image_url, v.size, v.color";

constexpr const char* kProductColumns =
    "p.id, p.name, p.description, p.category, p.family, p.brand, p.collection, p.unit, p.base_unit,"
    " p.quantity_precision, p.dimension_mode, p.product_type, p.sold_by_weight, p.is_active, p.image_url";

constexpr const char* kPackagingColumns =
    "k.id, k.variant_id, k.name, k.unit_label, k.factor, k.is_base, k.barcode, k.display_price, k.floor_price,"
    " k.cost_price";

nlohmann::json variant_row(const db::Statement& q) {
  return {
      {"id", id_text(q.get_int(0))},
      {"product_id", id_text(q.get_int(1))},
      {"name", q.get_text(2)},
      {"sku", text_or_null(q, 3)},
      {"barcode", text_or_null(q, 4)},
      {"description", text_or_null(q, 5)},
      {"display_price", Money::from_cents(q.get_int(6)).to_string()},
      {"floor_price", Money::from_cents(q.get_int(7)).to_string()},
      {"cost_price", Money::from_cents(q.get_int(8)).to_string()},
      {"wholesale_price", money_or_null(q, 9)},
      {"negotiable", q.get_int(10) != 0},
      {"is_active", q.get_int(11) != 0},
      {"is_bundle", q.get_int(12) != 0},
      {"image_url", text_or_null(q, 13)},
      {"size", text_or_null(q, 14)},
      {"color", text_or_null(q, 15)},
      {"packagings", nlohmann::json::array()},
  };
}

nlohmann::json product_row(const db::Statement& q) {
  return {
      {"id", id_text(q.get_int(0))},
      {"name", q.get_text(1)},
      {"description", text_or_null(q, 2)},
      {"category", text_or_null(q, 3)},
      {"family", text_or_null(q, 4)},
      {"brand", text_or_null(q, 5)},
      {"collection", text_or_null(q, 6)},
      {"unit", text_or_null(q, 7)},
      {"base_unit", q.get_text(8)},
      {"quantity_precision", q.get_int(9)},
      {"dimension_mode", q.get_text(10)},
      {"product_type", q.get_text(11)},
      {"sold_by_weight", q.get_int(12) != 0},
      {"is_active", q.get_int(13) != 0},
      {"image_url", text_or_null(q, 14)},
      {"fitted_vehicle_ids", nlohmann::json::array()},
      {"variants", nlohmann::json::array()},
  };
}

nlohmann::json packaging_row(const db::Statement& q) {
  return {
      {"id", id_text(q.get_int(0))},
      {"name", q.get_text(2)},
      {"unit_label", q.get_text(3)},
      {"factor", Quantity::from_milli(q.get_int(4)).to_string()},
      {"is_base", q.get_int(5) != 0},
      {"barcode", text_or_null(q, 6)},
      {"display_price", money_or_null(q, 7)},
      {"floor_price", money_or_null(q, 8)},
      {"cost_price", money_or_null(q, 9)},
  };
}

}  // namespace

std::optional<std::optional<std::string>> BodyReader::text(const char* name, std::size_t max) {
  if (!has(name)) return std::nullopt;
  const auto& v = body_[name];
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) {
    refuse(name, "Ce champ doit être un texte.");
    return std::nullopt;
  }
  auto t = http::trim(v.get<std::string>());
  if (t.size() > max) {
    refuse(name, "Ce texte dépasse " + std::to_string(max) + " caractères.");
    return std::nullopt;
  }
  if (t.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(t));
}

std::optional<std::string> BodyReader::name(const char* field, const std::string& missing, std::size_t max) {
  if (!has(field)) return std::nullopt;
  auto t = text(field, max);
  if (!t) return std::nullopt;
  if (!*t) {
    refuse(field, missing);
    return std::nullopt;
  }
  return **t;
}

std::optional<std::optional<Money>> BodyReader::money(const char* name, bool allow_negative) {
  if (!has(name)) return std::nullopt;
  const auto& v = body_[name];
  if (v.is_null() || (v.is_string() && http::trim(v.get<std::string>()).empty())) return std::optional<Money>{};
  auto m = v.is_string() ? Money::parse(http::trim(v.get<std::string>())) : Money::from_json(v);
  if (!m) {
    refuse(name, "Montant invalide : un nombre décimal est attendu (ex. 12500 ou 12500.50).");
    return std::nullopt;
  }
  if (!allow_negative && m->is_negative()) {
    refuse(name, "Le montant ne peut pas être négatif.");
    return std::nullopt;
  }
  return std::optional<Money>(*m);
}

std::optional<Quantity> BodyReader::quantity(const char* name) {
  if (!has(name)) return std::nullopt;
  auto q = Quantity::from_json(body_[name]);
  if (!q) refuse(name, "Quantité invalide : un nombre avec 3 décimales au plus est attendu.");
  return q;
}

std::optional<bool> BodyReader::boolean(const char* name) {
  if (!has(name)) return std::nullopt;
  const auto& v = body_[name];
  if (!v.is_boolean()) {
    refuse(name, "Ce champ doit valoir true ou false.");
    return std::nullopt;
  }
  return v.get<bool>();
}

std::optional<std::optional<std::int64_t>> BodyReader::integer(const char* name) {
  if (!has(name)) return std::nullopt;
  const auto& v = body_[name];
  if (v.is_null()) return std::optional<std::int64_t>{};
  if (v.is_number_integer()) return std::optional<std::int64_t>(v.get<std::int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
  }
  if (v.is_string()) {
    const auto t = http::trim(v.get<std::string>());
    if (t.empty()) return std::optional<std::int64_t>{};
    if (auto n = parse_fixed_point(t, 0)) return std::optional<std::int64_t>(*n);
  }
  refuse(name, "Un nombre entier est attendu.");
  return std::nullopt;
}

std::optional<std::string> BodyReader::choice(const char* name, std::initializer_list<const char*> allowed) {
  if (!has(name)) return std::nullopt;
  const auto& v = body_[name];
  if (v.is_string()) {
    for (const char* a : allowed)
      if (v.get_ref<const std::string&>() == a) return v.get<std::string>();
  }
  refuse(name, "Valeur non reconnue.");
  return std::nullopt;
}

void BodyReader::refuse(const std::string& field, const std::string& message) {
  fields_[field].push_back(message);
  if (first_.empty()) first_ = message;
}

Error BodyReader::error() const {
  Error e = Error::bad_input(first_.empty() ? "Données invalides." : first_);
  e.fields = fields_;
  return e;
}

Error field_error(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

nlohmann::json text_or_null(const db::Statement& q, int column) {
  auto v = q.get_optional_text(column);
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

nlohmann::json money_or_null(const db::Statement& q, int column) {
  if (q.is_null(column)) return nullptr;
  return Money::from_cents(q.get_int(column)).to_string();
}

nlohmann::json packagings_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, std::string("SELECT ") + kPackagingColumns +
                          " FROM packagings k WHERE k.variant_id = ? ORDER BY k.position, k.id");
  q.bind(1, variant_id);
  nlohmann::json out = nlohmann::json::array();
  while (q.step()) out.push_back(packaging_row(q));
  return out;
}

std::optional<nlohmann::json> variant_json(db::Connection& db, std::int64_t variant_id) {
  db::Statement q(db, std::string("SELECT ") + kVariantColumns + " FROM variants v WHERE v.id = ?");
  q.bind(1, variant_id);
  if (!q.step()) return std::nullopt;
  auto v = variant_row(q);
  v["packagings"] = packagings_json(db, variant_id);
  return v;
}

std::optional<nlohmann::json> product_json(db::Connection& db, std::int64_t product_id) {
  db::Statement q(db, std::string("SELECT ") + kProductColumns + " FROM products p WHERE p.id = ?");
  q.bind(1, product_id);
  if (!q.step()) return std::nullopt;
  auto p = product_row(q);
  db::Statement vs(db, std::string("SELECT ") + kVariantColumns +
                           " FROM variants v WHERE v.product_id = ? AND v.is_active = 1 ORDER BY v.id");
  vs.bind(1, product_id);
  while (vs.step()) {
    auto v = variant_row(vs);
    v["packagings"] = packagings_json(db, vs.get_int(0));
    p["variants"].push_back(std::move(v));
  }
  db::Statement fs(db,
                   "SELECT DISTINCT f.vehicle_id FROM fitments f JOIN variants v ON v.id = f.variant_id"
                   " WHERE v.product_id = ? AND v.is_active = 1 ORDER BY f.vehicle_id");
  fs.bind(1, product_id);
  while (fs.step()) p["fitted_vehicle_ids"].push_back(id_text(fs.get_int(0)));
  return p;
}

std::string products_list_body(db::Connection& db, const ProductFilter& filter) {
  const std::string where =
      " p.is_active = ?1 AND (?2 IS NULL OR p.product_type = ?2)";
  auto bind = [&](db::Statement& s) {
    s.bind(1, filter.active);
    s.bind(2, filter.product_type);
  };
  nlohmann::json out = nlohmann::json::array();
  std::unordered_map<std::int64_t, std::size_t> product_at;
  {
    db::Statement q(db, std::string("SELECT ") + kProductColumns + " FROM products p WHERE" + where + " ORDER BY p.id");
    bind(q);
    while (q.step()) {
      product_at[q.get_int(0)] = out.size();
      out.push_back(product_row(q));
    }
  }
  if (out.empty()) return out.dump();
  // variant id → (product index, variant index)
  std::unordered_map<std::int64_t, std::pair<std::size_t, std::size_t>> variant_at;
  {
    db::Statement q(db, std::string("SELECT ") + kVariantColumns +
                            " FROM variants v JOIN products p ON p.id = v.product_id"
                            " WHERE v.is_active = 1 AND" + where + " ORDER BY v.product_id, v.id");
    bind(q);
    while (q.step()) {
      const auto pi = product_at.at(q.get_int(1));
      auto& list = out[pi]["variants"];
      variant_at[q.get_int(0)] = {pi, list.size()};
      list.push_back(variant_row(q));
    }
  }
  {
    db::Statement q(db, std::string("SELECT ") + kPackagingColumns +
                            " FROM packagings k JOIN variants v ON v.id = k.variant_id JOIN products p ON p.id = v.product_id"
                            " WHERE v.is_active = 1 AND" + where + " ORDER BY k.variant_id, k.position, k.id");
    bind(q);
    while (q.step()) {
      auto it = variant_at.find(q.get_int(1));
      if (it == variant_at.end()) continue;
      out[it->second.first]["variants"][it->second.second]["packagings"].push_back(packaging_row(q));
    }
  }
  {
    db::Statement q(db,
                    "SELECT DISTINCT v.product_id, f.vehicle_id FROM fitments f JOIN variants v ON v.id = f.variant_id"
                    " JOIN products p ON p.id = v.product_id WHERE v.is_active = 1 AND" + where +
                        " ORDER BY v.product_id, f.vehicle_id");
    bind(q);
    while (q.step()) out[product_at.at(q.get_int(0))]["fitted_vehicle_ids"].push_back(id_text(q.get_int(1)));
  }
  return out.dump();
}

std::string vehicle_label(const std::string& make, const std::string& model, std::optional<std::int64_t> from,
                          std::optional<std::int64_t> to, const std::optional<std::string>& trim) {
  std::string label = make + " " + model;
  if (from && to) label += " (" + std::to_string(*from) + "-" + std::to_string(*to) + ")";
  else if (from) label += " (" + std::to_string(*from) + "+)";
  else if (to) label += " (-" + std::to_string(*to) + ")";
  if (trim && !trim->empty()) label += " " + *trim;
  return label;
}

}  // namespace zelko::catalogue

#include "catalogue/records.hpp"

#include "http/body.hpp"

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

namespace {

// A JSON writer for the product list: at 50 000 variants, building a DOM first costs more than the
// queries themselves.
class ListWriter {
 public:
  std::string out;

  void raw(std::string_view text) { out.append(text); }
  void key(std::string_view k) {
    out += '"';
    out.append(k);
    out += "\":";
  }
  void string(std::string_view text) {
    out += '"';
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (u < 0x20) {
        static const char* hex = "0123456789abcdef";
        out += "\\u00";
        out += hex[u >> 4];
        out += hex[u & 15];
      } else {
        out += c;
      }
    }
    out += '"';
  }
  void text(const db::Statement& q, int column) {
    if (q.is_null(column)) raw("null");
    else string(q.get_text(column));
  }
  void id(std::int64_t v) { string(std::to_string(v)); }
  void money(const db::Statement& q, int column) {
    if (q.is_null(column)) raw("null");
    else string(Money::from_cents(q.get_int(column)).to_string());
  }
  void boolean(const db::Statement& q, int column) { raw(q.get_int(column) != 0 ? "true" : "false"); }
};

}  // namespace

std::string products_list_body(db::Connection& db, const ProductFilter& filter) {
  const std::string where = " p.is_active = ?1 AND (?2 IS NULL OR p.product_type = ?2)";
  auto bind = [&](db::Statement& s) {
    s.bind(1, filter.active);
    s.bind(2, filter.product_type);
  };
  // Four cursors in product order, read side by side: products, their active variants, the
  // packagings of those variants and the vehicles fitted to them.
  db::Statement products(db, std::string("SELECT ") + kProductColumns + " FROM products p WHERE" + where + " ORDER BY p.id");
  db::Statement variants(db, std::string("SELECT ") + kVariantColumns +
                                 " FROM variants v JOIN products p ON p.id = v.product_id"
                                 " WHERE v.is_active = 1 AND" + where + " ORDER BY v.product_id, v.id");
  db::Statement packagings(db, std::string("SELECT ") + kPackagingColumns + ", v.product_id" +
                                   " FROM packagings k JOIN variants v ON v.id = k.variant_id"
                                   " JOIN products p ON p.id = v.product_id"
                                   " WHERE v.is_active = 1 AND" + where + " ORDER BY v.product_id, v.id, k.position, k.id");
  db::Statement fitments(db,
                         "SELECT DISTINCT v.product_id, f.vehicle_id FROM fitments f JOIN variants v ON v.id = f.variant_id"
                         " JOIN products p ON p.id = v.product_id WHERE v.is_active = 1 AND" + where +
                             " ORDER BY v.product_id, f.vehicle_id");
  for (auto* s : {&products, &variants, &packagings, &fitments}) bind(*s);
  bool has_variant = variants.step();
  bool has_packaging = packagings.step();
  bool has_fitment = fitments.step();

  ListWriter w;
  {
    // About 520 bytes a variant: one allocation instead of a string doubled and copied ten times.
    db::Statement count(db, "SELECT COUNT(*) FROM variants v JOIN products p ON p.id = v.product_id WHERE v.is_active = 1 AND" + where);
    bind(count);
    count.step();
    w.out.reserve(4096 + static_cast<std::size_t>(count.get_int(0)) * 640);
  }
  w.raw("[");
  bool first_product = true;
  while (products.step()) {
    const auto pid = products.get_int(0);
    if (!first_product) w.raw(",");
    first_product = false;
    w.raw("{");
    w.key("id"); w.id(pid);
    w.raw(","); w.key("name"); w.string(products.get_text(1));
    const char* texts[] = {"description", "category", "family", "brand", "collection", "unit"};
    for (int i = 0; i < 6; ++i) {
      w.raw(","); w.key(texts[i]); w.text(products, 2 + i);
    }
    w.raw(","); w.key("base_unit"); w.string(products.get_text(8));
    w.raw(","); w.key("quantity_precision"); w.raw(std::to_string(products.get_int(9)));
    w.raw(","); w.key("dimension_mode"); w.string(products.get_text(10));
    w.raw(","); w.key("product_type"); w.string(products.get_text(11));
    w.raw(","); w.key("sold_by_weight"); w.boolean(products, 12);
    w.raw(","); w.key("is_active"); w.boolean(products, 13);
    w.raw(","); w.key("image_url"); w.text(products, 14);
    w.raw(","); w.key("fitted_vehicle_ids"); w.raw("[");
    while (has_fitment && fitments.get_int(0) < pid) has_fitment = fitments.step();
    for (bool first = true; has_fitment && fitments.get_int(0) == pid; first = false) {
      if (!first) w.raw(",");
      w.id(fitments.get_int(1));
      has_fitment = fitments.step();
    }
    w.raw("],"); w.key("variants"); w.raw("[");
    while (has_variant && variants.get_int(1) < pid) has_variant = variants.step();
    for (bool first = true; has_variant && variants.get_int(1) == pid; first = false) {
      const auto vid = variants.get_int(0);
      if (!first) w.raw(",");
      w.raw("{");
      w.key("id"); w.id(vid);
      w.raw(","); w.key("product_id"); w.id(pid);
      w.raw(","); w.key("name"); w.string(variants.get_text(2));
      w.raw(","); w.key("sku"); w.text(variants, 3);
      w.raw(","); w.key("barcode"); w.text(variants, 4);
      w.raw(","); w.key("description"); w.text(variants, 5);
      w.raw(","); w.key("display_price"); w.money(variants, 6);
      w.raw(","); w.key("floor_price"); w.money(variants, 7);
      w.raw(","); w.key("cost_price"); w.money(variants, 8);
      w.raw(","); w.key("wholesale_price"); w.money(variants, 9);
      w.raw(","); w.key("negotiable"); w.boolean(variants, 10);
      w.raw(","); w.key("is_active"); w.boolean(variants, 11);
      w.raw(","); w.key("is_bundle"); w.boolean(variants, 12);
      w.raw(","); w.key("image_url"); w.text(variants, 13);
      w.raw(","); w.key("size"); w.text(variants, 14);
      w.raw(","); w.key("color"); w.text(variants, 15);
      w.raw(","); w.key("packagings"); w.raw("[");
      // Packagings come in (product, variant) order, like the variants.
      auto before = [&] {
        const auto kp = packagings.get_int(10);
        return kp < pid || (kp == pid && packagings.get_int(1) < vid);
      };
      while (has_packaging && before()) has_packaging = packagings.step();
      for (bool firstk = true; has_packaging && packagings.get_int(1) == vid; firstk = false) {
        if (!firstk) w.raw(",");
        w.raw("{");
        w.key("id"); w.id(packagings.get_int(0));
        w.raw(","); w.key("name"); w.string(packagings.get_text(2));
        w.raw(","); w.key("unit_label"); w.string(packagings.get_text(3));
        w.raw(","); w.key("factor"); w.string(Quantity::from_milli(packagings.get_int(4)).to_string());
        w.raw(","); w.key("is_base"); w.boolean(packagings, 5);
        w.raw(","); w.key("barcode"); w.text(packagings, 6);
        w.raw(","); w.key("display_price"); w.money(packagings, 7);
        w.raw(","); w.key("floor_price"); w.money(packagings, 8);
        w.raw(","); w.key("cost_price"); w.money(packagings, 9);
        w.raw("}");
        has_packaging = packagings.step();
      }
      w.raw("]}");
      has_variant = variants.step();
    }
    w.raw("]}");
  }
  w.raw("]");
  return std::move(w.out);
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

#include "pos/handlers.hpp"

#include "core/clock.hpp"

namespace zelko::pos {

std::string now_text() { return iso_utc(now_seconds()); }

std::optional<std::int64_t> caller(const http::Request& req) {
  if (!req.principal) return std::nullopt;
  return req.user_id();
}

Error field_error(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

Status require_object(const http::Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  return ok_status();
}

std::string line_label(db::Connection& db, std::int64_t variant_id, std::optional<std::int64_t> packaging_id) {
  db::Statement q(db, "SELECT p.name AS product, v.name AS variant FROM variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?");
  q.bind(1, variant_id);
  std::string label;
  if (q.step()) {
    label = q.get_text("product");
    const auto variant = q.get_text("variant");
    if (!variant.empty() && variant != "Standard") label += " — " + variant;
  }
  if (packaging_id) {
    db::Statement k(db, "SELECT name FROM packagings WHERE id = ?");
    k.bind(1, *packaging_id);
    if (k.step()) label += " (" + k.get_text("name") + ")";
  }
  return label;
}

catalogue::LineRequest line_request(const SaleRow& sale, std::int64_t variant_id,
                                    std::optional<std::int64_t> packaging_id, Quantity quantity) {
  catalogue::LineRequest r;
  r.variant_id = variant_id;
  r.packaging_id = packaging_id;
  r.quantity = quantity;
  r.wholesale = sale.pricing_mode == "wholesale";
  return r;
}

}  // namespace zelko::pos

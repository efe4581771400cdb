#pragma once

// Catalogue rows ↔ JSON, and the reader of request bodies that gathers field errors.

#include "core/money.hpp"
#include "core/result.hpp"
#include "db/database.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace zelko::catalogue {

// Reads the fields of a JSON object body, collecting one French message per refused field.
// Each reader returns nullopt when the field is absent (a partial PATCH keeps it) or refused.
class BodyReader {
 public:
  explicit BodyReader(const nlohmann::json& body) : body_(body) {}

  bool is_object() const { return body_.is_object(); }
  bool has(const char* name) const { return body_.is_object() && body_.contains(name); }
  // Text: null or blank gives an inner nullopt (cleared).
  std::optional<std::optional<std::string>> text(const char* name, std::size_t max = 200);
  // A text that may not be empty once trimmed.
  std::optional<std::string> name(const char* field, const std::string& missing, std::size_t max = 200);
  // A decimal text (or integer) of money; null or "" gives an inner nullopt.
  std::optional<std::optional<Money>> money(const char* name, bool allow_negative = false);
  std::optional<Quantity> quantity(const char* name);
  std::optional<bool> boolean(const char* name);
  std::optional<std::optional<std::int64_t>> integer(const char* name);
  std::optional<std::string> choice(const char* name, std::initializer_list<const char*> allowed);

  void refuse(const std::string& field, const std::string& message);
  bool ok() const { return first_.empty(); }
  Error error() const;

 private:
  const nlohmann::json& body_;
  nlohmann::json fields_ = nlohmann::json::object();
  std::string first_;
};

Error field_error(const std::string& field, const std::string& message);

inline std::string id_text(std::int64_t id) { return std::to_string(id); }

// The packagings of one variant, in their saved order.
nlohmann::json packagings_json(db::Connection& db, std::int64_t variant_id);
// One variant with its packagings; nullopt when unknown.
std::optional<nlohmann::json> variant_json(db::Connection& db, std::int64_t variant_id);
// One product with its active variants (creation order) and fitted vehicles; nullopt when unknown.
std::optional<nlohmann::json> product_json(db::Connection& db, std::int64_t product_id);

struct ProductFilter {
  std::optional<std::string> product_type;
  bool active = true;
};
// The product list in catalogue order, built with four queries whatever its size.
std::string products_list_body(db::Connection& db, const ProductFilter& filter);

// Make, model, years and trim: "Marque Modèle (2015-2020) 1.6 essence".
std::string vehicle_label(const std::string& make, const std::string& model, std::optional<std::int64_t> from,
                          std::optional<std::int64_t> to, const std::optional<std::string>& trim);

}  // namespace zelko::catalogue

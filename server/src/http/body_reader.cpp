/*
 * Turns a JSON object body into typed values one field at a time, gathering refusals instead of
 * stopping at the first. An empty result means absent or refused, so a caller reads its fields,
 * then tests `ok()` and returns `error()`. Where a field can be cleared, a second optional inside
 * tells "set to nothing" from "not sent". The body is held by reference and must outlive the
 * reader.
 */
#include "http/body_reader.hpp"

#include "http/body.hpp"

namespace zelko {

std::optional<std::optional<std::string>> BodyReader::text(const char* name, std::size_t max) {
  if (!has(name)) return std::nullopt;
  // Needs the `has` test above: on a const JSON value, `[]` requires the key to exist.
  const auto& v = body_[name];
  if (v.is_null()) return std::optional<std::string>{};
  if (!v.is_string()) {
    refuse(name, "Ce champ doit être un texte.");
    return std::nullopt;
  }
  auto t = http::trim(v.get<std::string>());
  // Checked after trimming, so surrounding spaces do not count towards `max`; the field's JSON
  // name decides whether line breaks are allowed.
  if (auto problem = http::text_problem(t, max, "Ce texte", http::lines_of(name))) {
    refuse(name, *problem);
    return std::nullopt;
  }
  if (t.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(t));
}

std::optional<std::string> BodyReader::name(const char* field, const std::string& missing, std::size_t max) {
  if (!has(field)) return std::nullopt;
  auto t = text(field, max);
  if (!t) return std::nullopt;
  // The text was accepted but is null or blank, which `text` reads as cleared; a name cannot be
  // cleared.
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
  // Only strings are trimmed; a JSON number goes through unchanged.
  auto m = http::money_value(v.is_string() ? nlohmann::json(http::trim(v.get<std::string>())) : v,
                             "Montant invalide : un nombre décimal est attendu (ex. 12500 ou 12500.50).");
  if (!m) {
    refuse(name, m.error().message);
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
  auto q = http::quantity_value(body_[name], "Quantité invalide : un nombre avec 3 décimales au plus est attendu.");
  if (!q) {
    refuse(name, q.error().message);
    return std::nullopt;
  }
  return q.value();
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
    if (d == static_cast<double>(static_cast<std::int64_t>(d)))
      return std::optional<std::int64_t>(static_cast<std::int64_t>(d));
  }
  if (v.is_string()) {
    const auto t = http::trim(v.get<std::string>());
    if (t.empty()) return std::optional<std::int64_t>{};
    // Zero decimals allowed, so the result is the integer itself.
    if (auto n = parse_fixed_point(t, 0)) return std::optional<std::int64_t>(*n);
  }
  refuse(name, "Un nombre entier est attendu.");
  return std::nullopt;
}

// Matches exactly, case included; null or a non-string is refused like an unknown value.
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

// A field may gather several messages, while the first of all becomes the general one. `ok()`
// tests that first message, so `message` must not be empty.
void BodyReader::refuse(const std::string& field, const std::string& message) {
  fields_[field].push_back(message);
  if (first_.empty()) first_ = message;
}

Error BodyReader::error() const {
  Error e = Error::bad_input(first_.empty() ? "Données invalides." : first_);
  e.fields = fields_;
  return e;
}

// For a single refusal outside a reader: the same message serves as the general one and the
// field's.
Error field_error(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

}  // namespace zelko

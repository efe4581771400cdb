/*
 * Reads and writes the one company row, the tenant row with id 1, for the settings routes and for
 * the loyalty and production settings. The readers turn stored columns into JSON or small structs,
 * converting hundredths to Money and file ids to URLs, and each has an answer for the time before
 * the row exists. Module states are computed on reading from the business type and the stored
 * overrides. The writers set one column per statement and take values as already checked.
 */
#include "tenant/records.hpp"

#include "core/json.hpp"
#include "core/money.hpp"
#include "tenant/rules.hpp"

namespace zelko::tenant {

namespace {

// No id gives no URL, which the profile then shows as null for an image that was not uploaded.
std::optional<std::string> file_url(const std::optional<std::int64_t>& id) {
  if (!id) return std::nullopt;
  return "/api/v1/files/" + std::to_string(*id);
}

}  // namespace

std::map<std::string, bool> read_overrides(const std::string& stored) {
  std::map<std::string, bool> out;
  // With exceptions switched off, malformed text parses to a discarded value, which is not an
  // object, so the result is an empty map and not a throw.
  auto j = nlohmann::json::parse(stored, nullptr, false);
  if (j.is_object())
    for (const auto& [k, v] : j.items())
      if (v.is_boolean()) out[k] = v.get<bool>();
  // An entry that is not a boolean is dropped on its own: {"a": true, "b": 1} yields only a.
  return out;
}

std::map<std::string, bool> company_capabilities(db::Connection& db) {
  db::Statement t(db, "SELECT business_type, feature_overrides FROM tenant WHERE id = 1");
  // Before the company exists the states come from an empty business type with no overrides, so
  // the caller still gets a map.
  if (!t.step()) return capabilities("", {});
  return capabilities(t.get_text("business_type"), read_overrides(t.get_text("feature_overrides")));
}

std::optional<nlohmann::json> profile_json(db::Connection& db) {
  db::Statement t(db, "SELECT * FROM tenant WHERE id = 1");
  if (!t.step()) return std::nullopt;
  // Parsed once and used twice below: raw as the company's own choices, and combined with the
  // business type as the resulting states.
  const auto overrides = read_overrides(t.get_text("feature_overrides"));
  // Started as arrays so that an empty catalogue is sent as [] and not as null.
  nlohmann::json types = nlohmann::json::array(), catalog = nlohmann::json::array(), docs = nlohmann::json::array();
  for (const auto& b : business_types()) types.push_back({{"code", b.key}, {"label", b.label}});
  for (const auto& c : capability_catalog()) catalog.push_back({{"key", c.key}, {"label", c.label}});
  for (const auto& d : document_types())
    docs.push_back({{"key", d.key}, {"label", d.label}, {"default", d.default_format}});
  // Text that does not parse, or parses to something other than an object, is replaced by {} in
  // the reply, so the client can rely on an object.
  auto formats = nlohmann::json::parse(t.get_text("document_formats"), nullptr, false);
  // Columns hold hundredths: a stored 100000 is read as 1 000 GNF before it becomes text.
  const auto money = [&](const char* column) { return Money::from_cents(t.get_int(column)).to_string(); };
  return nlohmann::json({
      {"name", t.get_text("name")},
      {"legal_name", text_or_null(t.get_optional_text("legal_name"))},
      {"sector", text_or_null(t.get_optional_text("sector"))},
      {"description", text_or_null(t.get_optional_text("description"))},
      {"website", text_or_null(t.get_optional_text("website"))},
      {"country", t.get_text("country")},
      {"nif", text_or_null(t.get_optional_text("nif"))},
      {"rccm", text_or_null(t.get_optional_text("rccm"))},
      {"currency", t.get_text("currency")},
      {"business_type", t.get_text("business_type")},
      {"available_business_types", types},
      {"capability_catalog", catalog},
      {"capabilities", capabilities(t.get_text("business_type"), overrides)},
      {"feature_overrides", overrides},
      {"vat_enabled", t.get_bool("vat_enabled")},
      {"vat_rate", t.get_text("vat_rate")},
      {"invoice_footer", text_or_null(t.get_optional_text("invoice_footer"))},
      {"debt_acknowledgment_enabled", t.get_bool("debt_acknowledgment_enabled")},
      {"debt_acknowledgment_text", text_or_null(t.get_optional_text("debt_acknowledgment_text"))},
      {"whatsapp_default_opt_in", t.get_bool("whatsapp_default_opt_in")},
      {"ingredient_cost_method", t.get_text("ingredient_cost_method")},
      {"order_invoicing", t.get_text("order_invoicing")},
      {"invoice_deliver_default", t.get_bool("invoice_deliver_default")},
      {"loyalty_gnf_per_point", money("loyalty_gnf_per_point")},
      {"loyalty_point_value_gnf", money("loyalty_point_value_gnf")},
      {"production_bonus_rate", money("production_bonus_rate")},
      {"distribution_bonus_rate", money("distribution_bonus_rate")},
      {"delivery_bonus_rate", money("delivery_bonus_rate")},
      {"distribution_recruiter_multiplier",
       multiplier_text(static_cast<int>(t.get_int("recruiter_multiplier_halves")))},
      {"document_type_catalog", docs},
      {"document_formats", formats.is_object() ? formats : nlohmann::json::object()},
      {"logo_url", text_or_null(file_url(t.get_optional_int("logo_file_id")))},
      {"stamp_url", text_or_null(file_url(t.get_optional_int("stamp_file_id")))},
      {"signature_url", text_or_null(file_url(t.get_optional_int("signature_file_id")))},
  });
}

std::optional<nlohmann::json> fiscal_json(db::Connection& db) {
  db::Statement t(
      db,
      "SELECT vat_enabled, vat_rate, invoice_deliver_default, debt_acknowledgment_enabled FROM tenant WHERE id = 1");
  if (!t.step()) return std::nullopt;
  return nlohmann::json({{"vat_enabled", t.get_bool("vat_enabled")},
                         {"vat_rate", t.get_text("vat_rate")},
                         {"invoice_deliver_default", t.get_bool("invoice_deliver_default")},
                         {"debt_acknowledgment_enabled", t.get_bool("debt_acknowledgment_enabled")}});
}

// Opens no transaction of its own, so the changes hold together only through the caller's. If a
// column appears twice the later value wins, and with no tenant row the updates match nothing.
void apply_changes(db::Connection& db, const std::vector<Change>& changes) {
  for (const auto& c : changes) {
    // An SQL parameter can stand for a value but not for a column name, hence the concatenation.
    // The column must therefore be a constant from the code, while the value is bound.
    db::Statement q(db, std::string("UPDATE tenant SET ") + c.column + " = ? WHERE id = 1");
    std::visit(
        [&](const auto& v) {
          // A nullptr has no type to bind by, so an empty optional stands in for it and clears the
          // column.
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
            q.bind(1, std::optional<std::string>{});
          else
            q.bind(1, v);
        },
        c.value);
    q.run();
  }
}

void set_image(db::Connection& db, const char* column, std::int64_t file_id) {
  db::Statement(db, std::string("UPDATE tenant SET ") + column + " = ? WHERE id = 1").bind(1, file_id).run();
}

LoyaltyRates loyalty_rates(db::Connection& db) {
  db::Statement t(db, "SELECT loyalty_gnf_per_point, loyalty_point_value_gnf FROM tenant WHERE id = 1");
  // The struct's own defaults answer here: 1 000 GNF to earn a point, 50 GNF for its value.
  if (!t.step()) return {};
  return {t.get_money("loyalty_gnf_per_point"), t.get_money("loyalty_point_value_gnf")};
}

ProductionSettings production_settings(db::Connection& db) {
  db::Statement t(db, "SELECT ingredient_cost_method, production_bonus_rate FROM tenant WHERE id = 1");
  // Without a row, materials are valued by weighted average, from the struct's initializer.
  if (!t.step()) return {};
  return {t.get_text("ingredient_cost_method"), t.get_money("production_bonus_rate")};
}

}  // namespace zelko::tenant

#include "tenant/routes.hpp"

#include "core/json.hpp"
#include "core/money.hpp"
#include "files/records.hpp"
#include "http/body.hpp"
#include "tenant/records.hpp"
#include "tenant/rules.hpp"

#include <algorithm>
#include <tuple>
#include <variant>

namespace zelko::tenant {

namespace {

using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

std::optional<std::string> file_url(const std::optional<std::int64_t>& id) {
  if (!id) return std::nullopt;
  return "/api/v1/files/" + std::to_string(*id);
}

Result<Reply> get_profile(Request& req) {
  db::Statement t(req.db(), "SELECT * FROM tenant WHERE id = 1");
  if (!t.step()) return Error::not_found("Entreprise introuvable.");
  const auto overrides = read_overrides(t.get_text("feature_overrides"));
  nlohmann::json types = nlohmann::json::array(), catalog = nlohmann::json::array(), docs = nlohmann::json::array();
  for (const auto& b : business_types()) types.push_back({{"code", b.key}, {"label", b.label}});
  for (const auto& c : capability_catalog()) catalog.push_back({{"key", c.key}, {"label", c.label}});
  for (const auto& d : document_types())
    docs.push_back({{"key", d.key}, {"label", d.label}, {"default", d.default_format}});
  auto formats = nlohmann::json::parse(t.get_text("document_formats"), nullptr, false);
  const auto money = [&](const char* column) { return Money::from_cents(t.get_int(column)).to_string(); };
  return Reply::json({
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

Result<Reply> get_fiscal(Request& req) {
  db::Statement t(
      req.db(),
      "SELECT vat_enabled, vat_rate, invoice_deliver_default, debt_acknowledgment_enabled FROM tenant WHERE id = 1");
  if (!t.step()) return Error::not_found("Entreprise introuvable.");
  return Reply::json({{"vat_enabled", t.get_bool("vat_enabled")},
                      {"vat_rate", t.get_text("vat_rate")},
                      {"invoice_deliver_default", t.get_bool("invoice_deliver_default")},
                      {"debt_acknowledgment_enabled", t.get_bool("debt_acknowledgment_enabled")}});
}

// One column to set, with its checked value. The column names are ours, never the caller's.
struct Change {
  const char* column;
  std::variant<std::nullptr_t, std::string, std::int64_t, bool> value;
};

Error invalid(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

Result<std::vector<Change>> read_changes(const nlohmann::json& body) {
  std::vector<Change> out;
  // Free texts: null or blank clears (the name excepted).
  for (auto [field, column, max] : {std::tuple{"name", "name", 120}, std::tuple{"legal_name", "legal_name", 200},
                                    std::tuple{"sector", "sector", 120}, std::tuple{"description", "description", 2000},
                                    std::tuple{"invoice_footer", "invoice_footer", 2000},
                                    std::tuple{"debt_acknowledgment_text", "debt_acknowledgment_text", 4000}}) {
    auto it = body.find(field);
    if (it == body.end()) continue;
    if (!it->is_null() && !it->is_string())
      return invalid(field, std::string("Le champ ") + field + " doit être un texte.");
    const auto text = it->is_string() ? http::trim(it->get<std::string>()) : std::string{};
    // Several-line texts keep their line breaks; names stay on one line.
    if (auto problem = http::text_problem(text, max, std::string("Le champ ") + field, http::lines_of(field)))
      return invalid(field, *problem);
    if (std::string_view(field) == "name" && text.empty()) return invalid(field, "Le nom commercial est obligatoire.");
    out.push_back({column, text.empty() ? decltype(Change::value){nullptr} : decltype(Change::value){text}});
  }
  if (auto it = body.find("website"); it != body.end()) {
    const auto text = it->is_string() ? http::trim(it->get<std::string>()) : std::string{};
    if (!it->is_null() && !text.empty() && !valid_website(text))
      return invalid("website", "Le site web doit être une adresse http:// ou https://.");
    out.push_back({"website", text.empty() ? decltype(Change::value){nullptr} : text});
  }
  if (auto it = body.find("currency"); it != body.end()) {
    if (!it->is_string() || !valid_currency(it->get<std::string>()))
      return invalid("currency", "La devise est un code ISO de trois lettres majuscules (ex. GNF).");
    out.push_back({"currency", it->get<std::string>()});
  }
  if (auto it = body.find("business_type"); it != body.end()) {
    const auto code = it->is_string() ? it->get<std::string>() : std::string{};
    const auto& types = business_types();
    if (std::none_of(types.begin(), types.end(), [&](const KeyLabel& t) { return t.key == code; }))
      return invalid("business_type", "Type d'activité inconnu.");
    out.push_back({"business_type", code});
  }
  for (auto [field, a, b] : {std::tuple{"ingredient_cost_method", "weighted_average", "last_purchase"},
                             std::tuple{"order_invoicing", "per_delivery", "grouped"}}) {
    auto it = body.find(field);
    if (it == body.end()) continue;
    const auto code = it->is_string() ? it->get<std::string>() : std::string{};
    if (code != a && code != b) return invalid(field, std::string("Valeur inconnue pour ") + field + ".");
    out.push_back({field, code});
  }
  for (const char* field :
       {"vat_enabled", "debt_acknowledgment_enabled", "whatsapp_default_opt_in", "invoice_deliver_default"}) {
    auto it = body.find(field);
    if (it == body.end()) continue;
    if (!it->is_boolean()) return invalid(field, std::string("Le champ ") + field + " doit valoir true ou false.");
    out.push_back({field, it->get<bool>()});
  }
  if (auto it = body.find("vat_rate"); it != body.end()) {
    const auto rate = it->is_string() ? vat_rate(it->get<std::string>()) : std::nullopt;
    if (!rate) return invalid("vat_rate", "Le taux de TVA doit être compris entre 0 et 100.");
    out.push_back({"vat_rate", *rate});
  }
  for (const char* field : {"loyalty_gnf_per_point", "loyalty_point_value_gnf", "production_bonus_rate",
                            "distribution_bonus_rate", "delivery_bonus_rate"}) {
    auto it = body.find(field);
    if (it == body.end()) continue;
    const auto amount = http::money_value(*it, std::string("Montant invalide pour ") + field + ".");
    if (!amount) return invalid(field, amount.error().message);
    if (amount->is_negative()) return invalid(field, std::string("Montant invalide pour ") + field + ".");
    // Earning a point costs something: zero would give points for nothing.
    if (std::string_view(field) == "loyalty_gnf_per_point" && amount->is_zero())
      return invalid(field, "Le montant pour gagner 1 point doit être supérieur à zéro.");
    out.push_back({field, amount->cents()});
  }
  if (auto it = body.find("distribution_recruiter_multiplier"); it != body.end()) {
    const auto halves = it->is_string() ? multiplier_halves(it->get<std::string>()) : std::nullopt;
    if (!halves) return invalid("distribution_recruiter_multiplier", "Le multiplicateur va de 1 à 10, par pas de 0,5.");
    out.push_back({"recruiter_multiplier_halves", static_cast<std::int64_t>(*halves)});
  }
  if (auto it = body.find("feature_overrides"); it != body.end()) {
    if (!it->is_object()) return invalid("feature_overrides", "Les réglages des modules doivent être un objet.");
    const auto& catalog = capability_catalog();
    for (const auto& [key, on] : it->items()) {
      if (std::none_of(catalog.begin(), catalog.end(), [&name = key](const KeyLabel& c) { return c.key == name; }) ||
          !on.is_boolean())
        return invalid("feature_overrides", "Module inconnu ou réglage invalide : " + key + ".");
    }
    out.push_back({"feature_overrides", it->dump()});
  }
  if (auto it = body.find("document_formats"); it != body.end()) {
    if (!it->is_object()) return invalid("document_formats", "Les formats des documents doivent être un objet.");
    const auto& docs = document_types();
    for (const auto& [key, format] : it->items()) {
      if (std::none_of(docs.begin(), docs.end(), [&name = key](const DocumentType& d) { return d.key == name; }) ||
          !(format == "A4" || format == "A5"))
        return invalid("document_formats", "Document inconnu ou format invalide : " + key + ".");
    }
    out.push_back({"document_formats", it->dump()});
  }
  return out;
}

Result<Reply> patch_profile(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  auto changes = read_changes(req.body);
  if (!changes) return changes.error();
  auto& db = req.db();
  for (const auto& c : changes.value()) {
    db::Statement q(db, std::string("UPDATE tenant SET ") + c.column + " = ? WHERE id = 1");
    std::visit(
        [&](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::nullptr_t>)
            q.bind(1, std::optional<std::string>{});
          else
            q.bind(1, v);
        },
        c.value);
    q.run();
  }
  return get_profile(req);
}

Result<Reply> upload_image(Request& req) {
  const auto kind = req.param("kind");
  const char* column = kind == "logo"        ? "logo_file_id"
                       : kind == "stamp"     ? "stamp_file_id"
                       : kind == "signature" ? "signature_file_id"
                                             : nullptr;
  if (!column) return Error::not_found("Image inconnue : logo, stamp ou signature.");
  auto image = files::uploaded_image(req.header("Content-Type"), req.upload);
  if (!image) return image.error();
  auto& db = req.db();
  const auto id = files::store_file(db, image.value().bytes, image.value().content_type);
  db::Statement(db, std::string("UPDATE tenant SET ") + column + " = ? WHERE id = 1").bind(1, id).run();
  return Reply::json({{"url", "/api/v1/files/" + std::to_string(id)}});
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/tenant/profile", get_profile, Access::signed_in(), Mode::Read},
      {Method::Patch, "/api/v1/tenant/profile", patch_profile, Access::with_permission("settings.manage"), Mode::Write},
      {Method::Post, "/api/v1/tenant/{kind}/image", upload_image, Access::with_permission("settings.manage"),
       Mode::Write},
      {Method::Get, "/api/v1/tenant/fiscal", get_fiscal, Access::signed_in(), Mode::Read},
  };
}

}  // namespace zelko::tenant

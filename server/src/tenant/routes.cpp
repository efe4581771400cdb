/*
 * Serves the company settings over HTTP: the full profile, its fiscal part, partial updates and
 * image uploads. An update goes through read_changes, which checks the whole body and turns it
 * into a list of column changes; apply_changes writes them only if no field was refused, and the
 * reply is the profile read again. An upload stores the file first, then points the matching
 * column at its id. Reading asks for a signed-in user, changing for the settings.manage
 * permission.
 */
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

Result<Reply> get_profile(Request& req) {
  auto profile = profile_json(req.db());
  if (!profile) return Error::not_found("Entreprise introuvable.");
  return Reply::json(*profile);
}

Result<Reply> get_fiscal(Request& req) {
  auto fiscal = fiscal_json(req.db());
  if (!fiscal) return Error::not_found("Entreprise introuvable.");
  return Reply::json(*fiscal);
}

// The message is given twice, as the error's general text and against the field, so a form can
// show it beside the input.
Error invalid(const std::string& field, const std::string& message) {
  return Error::bad_input(message).field(field, message);
}

// Touches no database: it stops at the first invalid field and returns that error, so a body with
// one bad value produces no change at all. Keys it does not look for are ignored.
Result<std::vector<Change>> read_changes(const nlohmann::json& body) {
  // Change keeps a bare pointer to the column name, so the names pushed here are string literals,
  // which outlive the list. A key taken from the body would not do.
  std::vector<Change> out;
  // Free texts: null or blank clears (the name excepted).
  for (auto [field, column, max] : {std::tuple{"name", "name", 120}, std::tuple{"legal_name", "legal_name", 200},
                                    std::tuple{"sector", "sector", 120}, std::tuple{"description", "description", 2000},
                                    std::tuple{"invoice_footer", "invoice_footer", 2000},
                                    std::tuple{"debt_acknowledgment_text", "debt_acknowledgment_text", 4000}}) {
    auto it = body.find(field);
    // Absent and null differ: an absent field leaves its column as it is, a null one goes on and
    // clears it.
    if (it == body.end()) continue;
    if (!it->is_null() && !it->is_string())
      return invalid(field, std::string("Le champ ") + field + " doit être un texte.");
    const auto text = it->is_string() ? http::trim(it->get<std::string>()) : std::string{};
    // Several-line texts keep their line breaks; names stay on one line.
    if (auto problem = http::text_problem(text, max, std::string("Le champ ") + field, http::lines_of(field)))
      return invalid(field, *problem);
    // The string_view makes this compare characters, where two const char* would compare
    // addresses. A null or blank name has become empty text by now and is refused here.
    if (std::string_view(field) == "name" && text.empty()) return invalid(field, "Le nom commercial est obligatoire.");
    // Both arms are converted to the variant because a conditional expression needs one common
    // type, and nullptr and a string have none that fits.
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
    // A value that is not a string becomes empty text and is then judged by the same lookup as an
    // unknown code.
    const auto code = it->is_string() ? it->get<std::string>() : std::string{};
    const auto& types = business_types();
    if (std::none_of(types.begin(), types.end(), [&](const KeyLabel& t) { return t.key == code; }))
      return invalid("business_type", "Type d'activité inconnu.");
    out.push_back({"business_type", code});
  }
  // The field name doubles as the column name in this loop, so a new entry needs a column spelled
  // exactly like its JSON key.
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
    // The rate has to arrive as text: a bare JSON number 18 is refused. What gets stored is the
    // text vat_rate returns, not the one sent.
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
    // Zero passes for the bonus rates and for the point's value; only the amount that earns a
    // point must be above it.
    if (amount->is_negative()) return invalid(field, std::string("Montant invalide pour ") + field + ".");
    // Earning a point costs something: zero would give points for nothing.
    if (std::string_view(field) == "loyalty_gnf_per_point" && amount->is_zero())
      return invalid(field, "Le montant pour gagner 1 point doit être supérieur à zéro.");
    // Stored in the hundredths the column expects, so 1 000 GNF is written as 100000, which
    // profile_json turns back.
    out.push_back({field, amount->cents()});
  }
  if (auto it = body.find("distribution_recruiter_multiplier"); it != body.end()) {
    const auto halves = it->is_string() ? multiplier_halves(it->get<std::string>()) : std::nullopt;
    if (!halves) return invalid("distribution_recruiter_multiplier", "Le multiplicateur va de 1 à 10, par pas de 0,5.");
    // Counting halves keeps the steps of 0.5 in an integer column: a multiplier of 2.5 is stored
    // as 5, and the range 1 to 10 becomes 2 to 20.
    out.push_back({"recruiter_multiplier_halves", static_cast<std::int64_t>(*halves)});
  }
  if (auto it = body.find("feature_overrides"); it != body.end()) {
    if (!it->is_object()) return invalid("feature_overrides", "Les réglages des modules doivent être un objet.");
    const auto& catalog = capability_catalog();
    for (const auto& [key, on] : it->items()) {
      // The key is renamed in the capture because a lambda could not capture a structured binding
      // directly before C++20. One unknown module or one value that is not a boolean refuses the
      // whole object.
      if (std::none_of(catalog.begin(), catalog.end(), [&name = key](const KeyLabel& c) { return c.key == name; }) ||
          !on.is_boolean())
        return invalid("feature_overrides", "Module inconnu ou réglage invalide : " + key + ".");
    }
    // The object replaces the stored one and is not merged with it: a module left out loses its
    // override, and {} removes them all.
    out.push_back({"feature_overrides", it->dump()});
  }
  if (auto it = body.find("document_formats"); it != body.end()) {
    if (!it->is_object()) return invalid("document_formats", "Les formats des documents doivent être un objet.");
    const auto& docs = document_types();
    for (const auto& [key, format] : it->items()) {
      // A JSON value that is not a string compares unequal to both formats, so a number or null is
      // refused here without a separate type check.
      if (std::none_of(docs.begin(), docs.end(), [&name = key](const DocumentType& d) { return d.key == name; }) ||
          !(format == "A4" || format == "A5"))
        return invalid("document_formats", "Document inconnu ou format invalide : " + key + ".");
    }
    // Replaces the stored formats as a whole, so a client changing one document has to send the
    // others it wants kept.
    out.push_back({"document_formats", it->dump()});
  }
  return out;
}

Result<Reply> patch_profile(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  // Finishing the checks before the first write keeps a refusal from leaving some columns changed.
  auto changes = read_changes(req.body);
  if (!changes) return changes.error();
  apply_changes(req.db(), changes.value());
  // Reads back over the same connection, so the reply shows the new values and the module states
  // that follow from them. An empty object changes nothing and simply returns the profile.
  return get_profile(req);
}

Result<Reply> upload_image(Request& req) {
  const auto kind = req.param("kind");
  // The path segment only selects among three fixed column names and never reaches the SQL itself;
  // anything else stays null and is answered as not found.
  const char* column = kind == "logo"        ? "logo_file_id"
                       : kind == "stamp"     ? "stamp_file_id"
                       : kind == "signature" ? "signature_file_id"
                                             : nullptr;
  if (!column) return Error::not_found("Image inconnue : logo, stamp ou signature.");
  // The image is checked before anything is stored, so a refused upload leaves both the files and
  // the company row as they were.
  auto image = files::uploaded_image(req.header("Content-Type"), req.upload);
  if (!image) return image.error();
  auto& db = req.db();
  // The file goes in first because its id is the value the column receives.
  const auto id = files::store_file(db, image.value().bytes, image.value().content_type);
  set_image(db, column, id);
  // The same URL form as file_url in records.cpp, so the client gets here what the profile will
  // show later; change the two together.
  return Reply::json({{"url", "/api/v1/files/" + std::to_string(id)}});
}

}  // namespace

std::vector<http::Route> routes() {
  // The {kind} segment is what upload_image reads with req.param. Routes that change data are
  // declared Mode::Write, those that only read Mode::Read.
  return {
      {Method::Get, "/api/v1/tenant/profile", get_profile, Access::signed_in(), Mode::Read},
      {Method::Patch, "/api/v1/tenant/profile", patch_profile, Access::with_permission("settings.manage"), Mode::Write},
      {Method::Post, "/api/v1/tenant/{kind}/image", upload_image, Access::with_permission("settings.manage"),
       Mode::Write},
      {Method::Get, "/api/v1/tenant/fiscal", get_fiscal, Access::signed_in(), Mode::Read},
  };
}

}  // namespace zelko::tenant

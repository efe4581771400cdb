#include "expenses/service.hpp"

#include "catalogue/records.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"
#include "http/body_reader.hpp"
#include "treasury/rules.hpp"
#include "treasury/service.hpp"

#include <array>
#include <utility>

namespace zelko::expenses {

namespace {

// The categories a new company starts with, and their SYSCOHADA charge accounts.
constexpr std::array<std::pair<const char*, const char*>, 13> kDefaults{{
    {"Loyer", "622"},
    {"Électricité", "6052"},
    {"Eau", "6051"},
    {"Carburant", "6053"},
    {"Transport", "618"},
    {"Fournitures de bureau", "6055"},
    {"Téléphone et internet", "628"},
    {"Entretien et réparations", "624"},
    {"Publicité", "627"},
    {"Frais bancaires", "631"},
    {"Impôts et taxes", "641"},
    {"Salaires", "661"},
    {"Divers", "658"},
}};

bool is_charge_account(const std::string& text) {
  if (text.empty() || text.front() != '6') return false;
  return text.find_first_not_of("0123456789") == std::string::npos;
}

std::optional<std::string> read_date(BodyReader& in, const char* field) {
  auto text = in.text(field, 10);
  if (!text || !*text) return std::nullopt;
  if (!treasury::is_iso_date(**text)) {
    in.refuse(field, "Date invalide : AAAA-MM-JJ attendu.");
    return std::nullopt;
  }
  return **text;
}

}  // namespace

Result<CategoryInput> read_category(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto name = in.name("name", "Le nom de la catégorie est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom de la catégorie est obligatoire.");
  auto account = in.text("syscohada_account", 20);
  if (!in.ok()) return in.error();
  auto number = account.value_or(std::nullopt);
  if (number && !is_charge_account(*number)) {
    const std::string text = "Compte de charge SYSCOHADA (classe 6) attendu.";
    return Error::invalid(text).field("syscohada_account", text);
  }
  return CategoryInput{*name, number};
}

Result<CategoryRow> add_category(db::Connection& db, const CategoryInput& category) {
  if (category_name_taken(db, category.name))
    return Error::conflict("Cette catégorie existe déjà.").field("name", "Cette catégorie existe déjà.");
  const auto id = insert_category(db, category.name, category.syscohada_account);
  return *load_category(db, id);
}

CategoryRow category_for(db::Connection& db, const std::string& name) {
  if (auto found = category_named(db, name)) return *found;
  return *load_category(db, insert_category(db, name, std::nullopt));
}

int seed_default_categories(db::Connection& db) {
  int added = 0;
  for (const auto& [name, account] : kDefaults) {
    if (category_name_taken(db, name)) continue;
    insert_category(db, name, std::string(account));
    ++added;
  }
  return added;
}

Result<ExpenseInput> read_expense(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  ExpenseInput out;
  auto category = http::id_field(body, "category_id");
  if (!category) in.refuse("category_id", "Choisissez la catégorie.");
  auto amount = in.money("amount");
  if (!in.has("amount") || (amount && (!*amount || !(**amount > Money()))))
    in.refuse("amount", "Le montant doit être supérieur à 0.");
  out.expense_date = read_date(in, "expense_date");
  if (in.has("account_id") && !body["account_id"].is_null() && body["account_id"] != "") {
    out.account_id = http::id_field(body, "account_id");
    if (!out.account_id) in.refuse("account_id", "Identifiant invalide.");
  }
  if (in.has("method") && !body["method"].is_null() && body["method"] != "") {
    if (body["method"].is_string()) out.method = method_of(body["method"].get_ref<const std::string&>());
    if (!out.method) in.refuse("method", "Valeur non reconnue.");
  }
  auto description = in.text("description", 500);
  auto reference = in.text("reference", 120);
  if (!in.ok()) return in.error();
  out.category_id = *category;
  out.amount = **amount;
  out.description = description.value_or(std::nullopt);
  out.reference = reference.value_or(std::nullopt);
  return out;
}

Result<ExpenseRow> add_expense(db::Connection& db, const ExpenseInput& in, std::optional<std::int64_t> user) {
  auto category = load_category(db, in.category_id);
  if (!category) return Error::not_found("Catégorie de dépense introuvable.");
  if (!category->is_active)
    return Error::invalid("La catégorie « " + category->name + " » est inactive.")
        .field("category_id", "La catégorie « " + category->name + " » est inactive.");
  ExpenseRow e;
  e.expense_date = in.expense_date.value_or(treasury::today());
  e.category_id = category->id;
  e.description = in.description;
  e.amount = in.amount;
  e.method = in.method;
  e.reference = in.reference;
  e.account_id = in.account_id;
  e.user_id = user;
  e.created_at = iso_utc(now_seconds());
  const auto id = insert_expense(db, e);
  treasury::Posting out;
  out.account_id = in.account_id;
  out.direction = treasury::Direction::Out;
  out.amount = in.amount;
  out.piece = treasury::PieceType::Expense;
  out.note = category->name + (in.description ? " — " + *in.description : std::string());
  out.reference = in.reference;
  out.date = e.expense_date;
  out.links.user_id = user;
  out.links.expense_id = id;
  auto entry = treasury::post(db, out);
  if (!entry) return entry.error();
  if (*entry) set_ledger_entry(db, id, **entry);
  return *load_expense(db, id);
}

Result<ExpenseFilter> read_expense_filter(const std::optional<std::string>& date_from,
                                          const std::optional<std::string>& date_to,
                                          const std::optional<std::string>& category_id) {
  ExpenseFilter f;
  for (auto [value, target] : {std::pair{&date_from, &f.date_from}, std::pair{&date_to, &f.date_to}}) {
    if (!*value || (*value)->empty()) continue;
    if (!treasury::is_iso_date(**value)) return Error::bad_input("Date invalide : AAAA-MM-JJ attendu.");
    *target = **value;
  }
  if (category_id && !category_id->empty()) {
    f.category_id = http::parse_id(*category_id);
    if (!f.category_id) return Error::bad_input("Catégorie invalide.");
  }
  return f;
}

}  // namespace zelko::expenses

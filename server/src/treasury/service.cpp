#include "treasury/service.hpp"

#include "core/clock.hpp"
#include "http/body_reader.hpp"
#include "pos/rules.hpp"

namespace zelko::treasury {

Result<NewAccount> read_account(const nlohmann::json& body) {
  if (!body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(body);
  auto name = in.name("name", "Le nom du compte est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom du compte est obligatoire.");
  std::optional<AccountKind> kind;
  if (!in.has("kind")) {
    in.refuse("kind", "Choisissez la nature du compte.");
  } else {
    if (body["kind"].is_string()) kind = account_kind_of(body["kind"].get_ref<const std::string&>());
    if (!kind) in.refuse("kind", "Valeur non reconnue.");
  }
  auto currency = in.text("currency_code", 3);
  std::string code = currency && *currency ? **currency : "GNF";
  for (auto& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (code.size() != 3 || code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
    in.refuse("currency_code", "Code devise de 3 lettres attendu.");
  auto opening = in.money("opening_balance", true);
  std::optional<pos::PaymentMethod> method;
  if (body.contains("payment_method_key") && !body["payment_method_key"].is_null() &&
      body["payment_method_key"] != "") {
    const auto& v = body["payment_method_key"];
    if (v.is_string()) method = pos::payment_method_of(v.get_ref<const std::string&>());
    // Credit and credit notes bring no money into an account.
    if (!method || !pos::is_treasury_method(*method)) {
      method.reset();
      in.refuse("payment_method_key", "Valeur non reconnue.");
    }
  }
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  return NewAccount{*name, *kind, code, opening && *opening ? **opening : Money(), method, note.value_or(std::nullopt)};
}

Result<std::int64_t> open_account(db::Connection& db, const NewAccount& account) {
  if (account.payment_method) {
    if (auto owner = method_owner(db, *account.payment_method)) {
      const auto text = "Le compte « " + *owner + " » encaisse déjà ce moyen de paiement.";
      return Error::conflict(text).field("payment_method_key", text);
    }
  }
  return insert_account(db, account, iso_utc(now_seconds()));
}

}  // namespace zelko::treasury

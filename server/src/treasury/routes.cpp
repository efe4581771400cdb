#include "treasury/routes.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"
#include "treasury/records.hpp"

namespace zelko::treasury {

namespace {

using catalogue::BodyReader;
using catalogue::id_text;
using http::Access;
using http::Method;
using http::Mode;
using http::Reply;
using http::Request;

Result<Reply> list_accounts(Request& req) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& a : all_accounts(req.db()))
    out.push_back({{"id", id_text(a.id)},
                   {"name", a.name},
                   {"kind", a.kind},
                   {"currency_code", a.currency_code},
                   {"current_balance", money_json(a.current_balance)},
                   {"opening_balance", money_json(a.opening_balance)},
                   {"payment_method_key", text_or_null(a.payment_method_key)},
                   {"note", text_or_null(a.note)},
                   {"is_active", a.is_active}});
  return Reply::json(out);
}

Result<Reply> create_account(Request& req) {
  if (!req.body.is_object()) return Error::bad_input("Le corps de la requête doit être un objet JSON.");
  BodyReader in(req.body);
  auto name = in.name("name", "Le nom du compte est obligatoire.", 120);
  if (!in.has("name")) in.refuse("name", "Le nom du compte est obligatoire.");
  auto kind = in.choice("kind", {"cash", "mobile_money", "bank", "fx_vault", "other"});
  if (!in.has("kind")) in.refuse("kind", "Choisissez la nature du compte.");
  auto currency = in.text("currency_code", 3);
  std::string code = currency && *currency ? **currency : "GNF";
  for (auto& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (code.size() != 3 || code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
    in.refuse("currency_code", "Code devise de 3 lettres attendu.");
  auto opening = in.money("opening_balance", true);
  std::optional<std::string> method;
  if (req.body.contains("payment_method_key") && !req.body["payment_method_key"].is_null() &&
      req.body["payment_method_key"] != "")
    method = in.choice("payment_method_key", {"cash", "orange_money", "mtn_momo", "card"});
  auto note = in.text("note", 500);
  if (!in.ok()) return in.error();
  if (method) {
    if (auto owner = method_owner(req.db(), *method)) {
      const auto text = "Le compte « " + *owner + " » encaisse déjà ce moyen de paiement.";
      return Error::conflict(text).field("payment_method_key", text);
    }
  }
  NewAccount account{*name, *kind, code, opening && *opening ? **opening : Money(), method,
                     note.value_or(std::nullopt)};
  return Reply::json({{"id", id_text(insert_account(req.db(), account, iso_utc(now_seconds())))}}, 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/treasury/accounts", list_accounts, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/treasury/accounts", create_account, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::treasury

#include "treasury/routes.hpp"

#include "catalogue/records.hpp"
#include "core/json.hpp"
#include "core/clock.hpp"
#include "http/body.hpp"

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
  db::Statement q(req.db(),
                  "SELECT id, name, kind, currency_code, current_balance, opening_balance, payment_method_key, note,"
                  " is_active FROM treasury_accounts ORDER BY is_active DESC, name COLLATE NOCASE, id");
  nlohmann::json out = nlohmann::json::array();
  while (q.step())
    out.push_back({{"id", id_text(q.get_int("id"))},
                   {"name", q.get_text("name")},
                   {"kind", q.get_text("kind")},
                   {"currency_code", q.get_text("currency_code")},
                   {"current_balance", q.get_money("current_balance").to_string()},
                   {"opening_balance", q.get_money("opening_balance").to_string()},
                   {"payment_method_key", text_or_null(q.get_optional_text("payment_method_key"))},
                   {"note", text_or_null(q.get_optional_text("note"))},
                   {"is_active", q.get_bool("is_active")}});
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
    db::Statement dup(req.db(), "SELECT name FROM treasury_accounts WHERE payment_method_key = ?");
    dup.bind(1, *method);
    if (dup.step()) {
      const auto text = "Le compte « " + dup.get_text("name") + " » encaisse déjà ce moyen de paiement.";
      return Error::conflict(text).field("payment_method_key", text);
    }
  }
  const auto balance = opening && *opening ? (*opening)->cents() : std::int64_t{0};
  db::Statement(req.db(),
                "INSERT INTO treasury_accounts (name, kind, currency_code, opening_balance, current_balance,"
                " payment_method_key, note, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
      .bind_all(*name, *kind, code, balance, balance, method, note.value_or(std::nullopt), iso_utc(now_seconds()))
      .run();
  return Reply::json({{"id", id_text(req.db().last_insert_id())}}, 201);
}

}  // namespace

std::vector<http::Route> routes() {
  return {
      {Method::Get, "/api/v1/treasury/accounts", list_accounts, Access::at_least(Role::Agent), Mode::Read},
      {Method::Post, "/api/v1/treasury/accounts", create_account, Access::at_least(Role::Manager), Mode::Write},
  };
}

}  // namespace zelko::treasury

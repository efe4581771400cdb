/*
 * Builds a working shop through HTTP calls and gives tests short helpers to sell in it. The
 * constructor creates articles first, because the packaging and stock calls need the variant ids
 * those answers return, then one account per payment method. Helpers used for building go through
 * must, which throws on an unexpected status, while get, post, patch, del and pay return the
 * Answer so that a test can check a refusal. new_sale, add and pay take a sale from draft to
 * payment; stock_of and balance_of then read its effects.
 */
#pragma once

// A shop ready to sell, built through the API: two articles and a carton, stock, one treasury account
// per register method, a cashier and a manager with PINs; a sale opens its seller's cash session if none is.

#include "support/api.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zelko::test {

struct PosShop {
  // Must stay the first member: the initialisers of token and store read it, and members are
  // initialised in the order they are declared.
  Provisioned p;
  std::string token = p.admin().access;
  std::string store = p.store_ids().front();
  std::string water, soap, rice, carton;
  std::map<std::string, std::string> accounts;  // payment method → account id

  explicit PosShop(std::map<std::string, std::string> env = {})
      : p({"Magasin Centre", "Dépôt Matoto"}, std::move(env)) {
    water = variant({{"name", "Eau minérale 1,5 L"}, {"category", "Boissons"}, {"base_unit", "bouteille"}},
                    {{"display_price", "1000"}, {"floor_price", "800"}, {"wholesale_price", "900"}});
    soap = variant({{"name", "Savon"}, {"category", "Hygiène"}}, {{"display_price", "2500"}, {"floor_price", "2000"}});
    rice = variant({{"name", "Riz local"},
                    {"category", "Céréales"},
                    {"base_unit", "kg"},
                    {"sold_by_weight", true},
                    {"quantity_precision", 3}},
                   {{"display_price", "12500"}, {"floor_price", "11000"}});
    // The carton has its own price: 12 bottles at 1000 would make 12000, the carton sells at
    // 11000, so a total shows which price was applied. The extra braces make "packagings" an array
    // holding one object.
    auto packs = p.api().put("/api/v1/catalogue/variants/" + water + "/packagings",
                             {{"packagings",
                               {{{"name", "Carton"},
                                 {"unit_label", "carton"},
                                 {"factor", "12"},
                                 {"is_base", false},
                                 {"display_price", "11000"}}}}},
                             token);
    must(packs.status == 200, "conditionnement", packs);
    carton = packs.body[0]["id"];
    for (const auto& [variant_id, qty] : {std::pair{water, 100}, std::pair{soap, 50}, std::pair{rice, 40}}) {
      auto a = p.api().post("/api/v1/stock/restock",
                            {{"store_id", store}, {"variant_id", variant_id}, {"quantity", qty}}, token);
      must(a.status == 201, "stock", a);
    }
    // Two methods share the kind "mobile_money", so accounts is keyed by method, which is also
    // what each account is tied to through payment_method_key.
    for (const auto& [method, kind] : {std::pair{"cash", "cash"}, std::pair{"orange_money", "mobile_money"},
                                       std::pair{"mtn_momo", "mobile_money"}, std::pair{"card", "bank"}}) {
      auto a = p.api().post("/api/v1/treasury/accounts",
                            {{"name", std::string("Compte ") + method}, {"kind", kind}, {"payment_method_key", method}},
                            token);
      must(a.status == 201, "compte", a);
      accounts[method] = a.body["id"];
    }
  }

  // Throws rather than using a gtest check, so that a half-built shop stops the test at once with
  // the server's own answer in the message.
  static void must(bool ok, const std::string& what, const Answer& a) {
    if (!ok) throw std::runtime_error(what + " : " + std::to_string(a.status) + " " + a.body.dump());
  }

  // Creates a product holding this single variant and returns the variant's id, not the product's:
  // stock, packagings and sale lines all refer to variants. Both arguments are copies, so adding
  // "variants" leaves the caller's object alone.
  std::string variant(nlohmann::json product, nlohmann::json variant) {
    product["variants"] = nlohmann::json::array({variant});
    auto a = p.api().post("/api/v1/catalogue/products", product, token);
    must(a.status == 201, "produit", a);
    return a.body["variants"][0]["id"];
  }

  // `who` is an access token, not a user name; empty means the admin's.
  Answer get(const std::string& path, const std::string& who = {}) {
    return p.api().get(path, who.empty() ? token : who);
  }
  Answer post(const std::string& path, const nlohmann::json& body, const std::string& who = {}) {
    return p.api().post(path, body, who.empty() ? token : who);
  }
  Answer patch(const std::string& path, const nlohmann::json& body, const std::string& who = {}) {
    return p.api().patch(path, body, who.empty() ? token : who);
  }
  Answer del(const std::string& path, const std::string& who = {}) {
    return p.api().del(path, who.empty() ? token : who);
  }

  // The register takes money only into the caller's open session: a sale begins with one.
  void ensure_session(const std::string& who = {}) {
    // Sessions belong to the caller, so the check and the opening must use the same `who`. Any
    // status but 200 is taken as no open session.
    if (get("/api/v1/pos/cash-sessions/current", who).status == 200) return;
    auto a = post("/api/v1/pos/cash-sessions", {{"store_id", store}, {"opening_float", "0"}}, who);
    must(a.status == 201, "session de caisse", a);
  }

  std::string new_sale(const std::string& who = {}) {
    ensure_session(who);
    auto a = post("/api/v1/pos/sales", {{"store_id", store}, {"channel", "pos_cashier"}}, who);
    must(a.status == 201, "vente", a);
    return a.body["id"];
  }
  // The quantity is raw JSON, so a test can send "1.5" as text or 1 as a number. The packaging is
  // sent as null; a carton line needs its own post.
  nlohmann::json add(const std::string& sale, const std::string& variant_id, nlohmann::json quantity,
                     const std::string& who = {}) {
    auto a = post("/api/v1/pos/sales/" + sale + "/items",
                  {{"variant_id", variant_id}, {"quantity", quantity}, {"packaging_id", nullptr}}, who);
    must(a.status == 200, "ligne", a);
    return a.body;
  }
  // The caller picks the idempotency key, so a test can send the same payment twice under one key
  // or two payments under different keys.
  Answer pay(const std::string& sale, const std::string& method, const std::string& amount, const std::string& key,
             const std::string& who = {}) {
    return post("/api/v1/pos/sales/" + sale + "/payments",
                {{"method", method}, {"amount", amount}, {"idempotency_key", key}}, who);
  }
  // Returns text whether the server sends the quantity as a string or a number, and "absent" when
  // the store has no row for the variant, which a test can tell from a zero.
  std::string stock_of(const std::string& variant_id) {
    auto a = get("/api/v1/stock/?store_id=" + store);
    for (const auto& row : a.body)
      if (row.value("variant_id", "") == variant_id)
        return row["quantity"].is_string() ? row["quantity"].get<std::string>() : row["quantity"].dump();
    return "absent";
  }
  std::string balance_of(const std::string& method) {
    auto a = get("/api/v1/treasury/accounts");
    for (const auto& row : a.body)
      if (row["id"] == accounts[method]) return row["current_balance"];
    return "absent";
  }
};

}  // namespace zelko::test

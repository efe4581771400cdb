// Treasury accounts: what an account may be, and one account per payment method it collects.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Provisioned;

namespace {

const std::string kAccounts = "/api/v1/treasury/accounts";

}  // namespace

// Posts bodies that each break a rule, as an admin so that rights are not the reason for the
// refusal, and checks that the message appears both at the top of the reply and under the field at
// fault. The closing list shows that nothing was stored.
TEST(TreasuryHttp, RefusedAccountsChangeNothing) {
  Provisioned p;
  const auto admin = p.admin().access;
  struct Case {
    const char* name;
    json body;
    const char* field;
    const char* message;
  };
  const json named = {{"name", "Coffre"}, {"kind", "cash"}};
  // Copies the valid body and sets one key, so a case built this way has a single fault. It can
  // add or replace a key but not remove one, which is why the cases with a missing field write
  // their own body.
  auto with = [&](const char* key, json value) {
    json b = named;
    b[key] = std::move(value);
    return b;
  };
  // With both name and kind missing, the top message is the one for the name.
  const std::vector<Case> cases = {
      {"no name, no kind", json::object(), "name", "Le nom du compte est obligatoire."},
      {"blank name", with("name", "   "), "name", "Le nom du compte est obligatoire."},
      {"no kind", {{"name", "Coffre"}}, "kind", "Choisissez la nature du compte."},
      {"unknown kind", with("kind", "vault"), "kind", "Valeur non reconnue."},
      {"kind not a text", with("kind", 3), "kind", "Valeur non reconnue."},
      {"currency of two letters", with("currency_code", "GN"), "currency_code", "Code devise de 3 lettres attendu."},
      {"currency with a digit", with("currency_code", "G1F"), "currency_code", "Code devise de 3 lettres attendu."},
      // Credit and credit notes bring no money into an account.
      {"credit collected", with("payment_method_key", "credit"), "payment_method_key", "Valeur non reconnue."},
      {"credit note collected", with("payment_method_key", "credit_note"), "payment_method_key",
       "Valeur non reconnue."},
      {"unknown method", with("payment_method_key", "cheque"), "payment_method_key", "Valeur non reconnue."},
  };
  for (const auto& c : cases) {
    const auto r = p.api().post(kAccounts, c.body, admin);
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_EQ(r.message(), c.message) << c.name;
    // The reply is const, and indexing a const json with a missing key is undefined behaviour, so
    // the presence of "errors" is checked first.
    ASSERT_TRUE(r.body.contains("errors")) << c.name;
    EXPECT_EQ(r.body["errors"]["json"][c.field][0], c.message) << c.name;
  }
  // A body that is valid JSON but not an object is refused with 400 as well.
  EXPECT_EQ(p.api().post(kAccounts, json::array(), admin).status, 400);
  EXPECT_EQ(p.api().get(kAccounts, admin).body, json::array());
}

// Creates one account with values to normalise and one with defaults, tries to reuse a payment
// method, then reads the whole list back as a cashier.
TEST(TreasuryHttp, AccountsAreStoredAsSentOnePerCollectedMethod) {
  Provisioned p;
  const auto admin = p.admin().access;
  // Three values change on the way in: " usd " is trimmed and upper-cased to "USD", "-500.5"
  // becomes "-500.50", and an empty payment method is stored as null. A negative opening balance
  // is accepted.
  const auto vault = p.api().post(kAccounts,
                                  {{"name", "Coffre devises"},
                                   {"kind", "fx_vault"},
                                   {"currency_code", " usd "},
                                   {"opening_balance", "-500.5"},
                                   {"payment_method_key", ""},
                                   {"note", "Au bureau"}},
                                  admin);
  ASSERT_EQ(vault.status, 201) << vault.body;
  // Only the name, kind and method are sent, so the list below shows the defaults: GNF, a balance
  // of 0.00, no note, and active.
  const auto orange = p.api().post(
      kAccounts, {{"name", "Orange Money"}, {"kind", "mobile_money"}, {"payment_method_key", "orange_money"}}, admin);
  ASSERT_EQ(orange.status, 201) << orange.body;

  // Name and kind are valid here; only the method clashes. The reply is 409 rather than 400, and
  // its message names the account that already holds the method.
  const auto taken = p.api().post(
      kAccounts, {{"name", "Autre"}, {"kind", "mobile_money"}, {"payment_method_key", "orange_money"}}, admin);
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.body["errors"]["json"]["payment_method_key"][0],
            "Le compte « Orange Money » encaisse déjà ce moyen de paiement.");

  auto cashier = p.user("cashier", "+224620000003");
  const auto list = p.api().get(kAccounts, cashier.access);
  ASSERT_EQ(list.status, 200);
  // The whole array is compared, so an added field, another order or a stored "Autre" account
  // would fail the test. Each current balance equals the opening one because nothing has been
  // posted.
  EXPECT_EQ(list.body, json::array({
                           {{"id", vault.body["id"]},
                            {"name", "Coffre devises"},
                            {"kind", "fx_vault"},
                            {"currency_code", "USD"},
                            {"current_balance", "-500.50"},
                            {"opening_balance", "-500.50"},
                            {"payment_method_key", nullptr},
                            {"note", "Au bureau"},
                            {"is_active", true}},
                           {{"id", orange.body["id"]},
                            {"name", "Orange Money"},
                            {"kind", "mobile_money"},
                            {"currency_code", "GNF"},
                            {"current_balance", "0.00"},
                            {"opening_balance", "0.00"},
                            {"payment_method_key", "orange_money"},
                            {"note", nullptr},
                            {"is_active", true}},
                       }));
  // The body has the two required fields, so the 403 comes from the role: a cashier reads the
  // accounts but may not create one.
  EXPECT_EQ(p.api().post(kAccounts, {{"name", "X"}, {"kind", "cash"}}, cashier.access).status, 403);
}

// Trying a promo code on an amount: an accepted code gives its discount, each refusal is a 422 in
// French, an unknown code a 404, and no try ever counts a use.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Provisioned;

namespace {

// Gives a creation body with every field present and the optional limits null. `extra` is merged
// last and replaces values key by key, so {"max_uses", 2} changes that one null and leaves the
// rest as it was.
json code(const std::string& text, const std::string& type, const std::string& value, json extra = json::object()) {
  json body = {{"code", text},        {"discount_type", type}, {"value", value},         {"min_amount", "0"},
               {"max_uses", nullptr}, {"valid_from", nullptr}, {"valid_until", nullptr}, {"description", nullptr}};
  body.update(extra);
  return body;
}

}  // namespace

TEST(PromoSimulator, AcceptsOrRefusesAndNeverCountsAUse) {
  Provisioned p;
  const auto token = p.admin().access;
  // An ASSERT inside this lambda leaves only the lambda: a code that fails to be created is
  // reported, and the test still goes on.
  const auto make = [&](const json& body) {
    auto a = p.api().post("/api/v1/promotions/codes", body, token);
    ASSERT_EQ(a.status, 201) << a.body.dump();
  };
  make(code("DIX", "percentage", "10"));
  make(code("FIXE", "fixed", "50000"));
  make(code("FERME", "percentage", "10"));
  make(code("PLUSTARD", "percentage", "10", {{"valid_from", "2999-01-01T00:00"}}));
  make(code("FINI", "percentage", "10", {{"valid_until", "2020-01-01T00:00"}}));
  make(code("EPUISE", "percentage", "10", {{"max_uses", 2}}));
  make(code("GROS", "fixed", "1000", {{"min_amount", "25000"}}));
  // Deactivation is addressed by id, so the list is read to find the id the server gave FERME.
  for (const auto& c : p.api().get("/api/v1/promotions/codes", token).body) {
    if (c["code"] != "FERME") continue;
    const auto closed =
        p.api().post("/api/v1/promotions/codes/" + c["id"].get<std::string>() + "/deactivate", json::object(), token);
    ASSERT_EQ(closed.status, 200);
  }
  // Trying a code leaves its count alone, so EPUISE is brought to its limit of 2 straight in the
  // database.
  p.write_beside([](zelko::db::Connection& db) {
    zelko::db::Statement(db, "UPDATE promo_codes SET used_count = 2 WHERE code = 'EPUISE'").run();
  });
  const auto uses = [&] {
    std::map<std::string, json> out;
    for (const auto& c : p.api().get("/api/v1/promotions/codes", token).body) out[c["code"]] = c["used_count"];
    return out;
  };
  // Taken after EPUISE is set to 2 and before the first try, so the comparison at the end sees
  // only what the tries did.
  const auto before = uses();

  // 10 % of 25000 is 2500, and "dix" finds DIX whatever the case. FIXE is worth 50000 but takes at
  // most the amount, 30000, leaving 0.00. The minimum of GROS is inclusive: 24999.99 is refused,
  // 25000 passes.
  struct Case {
    std::string code, amount;
    int status;
    json reply;  // the whole reply of an accepted code, the message of a refusal
  } cases[] = {
      {"dix", "25000", 200, {{"discount", "2500.00"}, {"final_amount", "22500.00"}, {"message", nullptr}}},
      {"FIXE", "30000", 200, {{"discount", "30000.00"}, {"final_amount", "0.00"}, {"message", nullptr}}},
      {"FERME", "30000", 422, "Ce code n'est plus actif."},
      {"PLUSTARD", "30000", 422, "Ce code n'est pas encore valable."},
      {"FINI", "30000", 422, "Ce code a expiré."},
      {"EPUISE", "30000", 422, "Ce code a atteint son nombre d'utilisations."},
      {"GROS", "24999.99", 422, "Montant minimum non atteint : 25 000 GNF."},
      {"GROS", "25000", 200, {{"discount", "1000.00"}, {"final_amount", "24000.00"}, {"message", nullptr}}},
      {"INCONNU", "30000", 404, "Code promo inconnu."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code + " on " + c.amount);
    auto a = p.api().post("/api/v1/promotions/apply", {{"code", c.code}, {"amount", c.amount}}, token);
    EXPECT_EQ(a.status, c.status) << a.body.dump();
    // An accepted reply is compared whole, so an added or missing field fails; a refusal is
    // compared on its message alone.
    if (c.status == 200) {
      EXPECT_EQ(a.body, c.reply);
    } else {
      EXPECT_EQ(a.body["message"], c.reply);
    }
  }
  EXPECT_EQ(uses(), before);
}

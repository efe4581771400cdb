// What the product sheet relies on: one active variant per name in a product, a product turned
// stock-only losing its sale prices, and a deletion that says whether it only deactivated.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;

namespace {

// Joined into product() and priced() calls at run time, so each path in the tests starts after the
// version prefix.
const std::string kBase = "/api/v1/catalogue";

// Members are built in declaration order: p must come first, since token and store are read from
// the shop it has just provisioned.
struct Shop {
  Provisioned p{{"Magasin Centre"}, {{"ZELKO_TEST_CONTROLS", "1"}}};
  std::string token = p.admin().access;
  std::string store = p.store_ids().front();

  Answer get(const std::string& path) { return p.api().get(path, token); }
  Answer post(const std::string& path, const json& body) { return p.api().post(path, body, token); }
  Answer patch(const std::string& path, const json& body) { return p.api().patch(path, body, token); }
  Answer del(const std::string& path) { return p.api().del(path, token); }

  // {product id, first variant id}
  std::pair<std::string, std::string> product(json product, json variant) {
    // The product goes out with exactly one variant, which is why variants[0] of the answer is
    // known to be the one passed in.
    product["variants"] = json::array({variant});
    auto a = post(kBase + "/products", product);
    // An ASSERT macro cannot be used in a function that returns a value, so a failed setup throws;
    // GoogleTest then fails the running test with this text.
    if (a.status != 201) throw std::runtime_error("produit : " + a.body.dump());
    return {a.body["id"], a.body["variants"][0]["id"]};
  }
  std::string variant(const std::string& product_id, json body) {
    auto a = post(kBase + "/products/" + product_id + "/variants", body);
    if (a.status != 201) throw std::runtime_error("variante : " + a.body.dump());
    return a.body["id"];
  }
  // Stock gives the variant a history: its deletion only deactivates it.
  void restock(const std::string& variant_id) {
    // Five units are enough: the tests depend on the movement existing, not on its size.
    auto a = post("/api/v1/stock/restock", {{"store_id", store}, {"variant_id", variant_id}, {"quantity", 5}});
    if (a.status != 201) throw std::runtime_error("stock : " + a.body.dump());
  }
  // Inactive variants are included, so comparing two of these answers also catches a change to a
  // deactivated one.
  json variants_of(const std::string& product_id) {
    return get(kBase + "/products/" + product_id + "/variants?include_inactive=true").body;
  }
};

const json kPrices = {{"display_price", "1000"}, {"floor_price", "800"}};

// Works on its own copy. update() overwrites equal keys, so a price already set in v would be
// replaced by the one in kPrices.
json priced(json v) {
  v.update(kPrices);
  return v;
}

}  // namespace

// The cases run in order on one product and build on each other: an accepted one changes the names
// that the next ones meet.
TEST(CatalogueSheet, ActiveVariantsOfAProductHaveDistinctNames) {
  Shop s;
  auto [pid, standard] = s.product({{"name", "Peinture"}}, priced({{"name", "Standard"}}));
  const auto blanc = s.variant(pid, priced({{"name", "Blanc"}}));
  // An old variant, deactivated: its name is free while it stays so.
  const auto rouge = s.variant(pid, priced({{"name", "Rouge"}}));
  // Without this movement the deletion below would remove "Rouge" outright, and there would be no
  // inactive name to reuse or bring back.
  s.restock(rouge);
  ASSERT_EQ(s.del(kBase + "/variants/" + rouge).body["mode"], "deactivated");
  auto [other_pid, other] = s.product({{"name", "Vernis"}}, priced({{"name", "Incolore"}}));

  // Names are compared trimmed and without case: "  BLANC " meets "Blanc", and the refusal cites
  // the stored spelling. A body without a name counts as "Standard". A variant is not compared
  // with itself, so "Blanc" may become "BLANC" and then be sent again unchanged with a new price.
  struct Case {
    const char* what;
    std::string method, path;
    json body;
    int status;
    // Null marks an accepted case, for which the checks on the refusal are skipped.
    const char* existing;  // the name the refusal cites
  } cases[] = {
      {"ajout, casse et blancs", "POST", kBase + "/products/" + pid + "/variants", priced({{"name", "  BLANC "}}), 409,
       "Blanc"},
      {"ajout du nom d'une variante désactivée", "POST", kBase + "/products/" + pid + "/variants",
       priced({{"name", "rouge"}}), 201, nullptr},
      {"ajout sans nom devant « Standard »", "POST", kBase + "/products/" + pid + "/variants", kPrices, 409,
       "Standard"},
      {"même nom dans un autre produit", "POST", kBase + "/products/" + other_pid + "/variants",
       priced({{"name", "Blanc"}}), 201, nullptr},
      {"renommage vers un nom pris", "PATCH", kBase + "/variants/" + blanc, {{"name", "standard"}}, 409, "Standard"},
      {"renommage de sa propre casse", "PATCH", kBase + "/variants/" + blanc, {{"name", "BLANC"}}, 200, nullptr},
      {"même nom renvoyé avec les prix",
       "PATCH",
       kBase + "/variants/" + blanc,
       {{"name", "BLANC"}, {"display_price", "1200"}},
       200,
       nullptr},
  };
  for (const auto& c : cases) {
    // Read again for each case, because the accepted ones before it have already changed the
    // product.
    const auto before = s.variants_of(pid);
    Answer a = c.method == "POST" ? s.post(c.path, c.body) : s.patch(c.path, c.body);
    EXPECT_EQ(a.status, c.status) << c.what << " " << a.body.dump();
    if (c.existing) {
      EXPECT_EQ(a.message(), std::string("Ce produit a déjà une variante « ") + c.existing + " ».") << c.what;
      EXPECT_TRUE(a.body["errors"]["json"].contains("name")) << c.what;
      // A refusal must leave all the variants as they were, inactive ones included.
      EXPECT_EQ(s.variants_of(pid), before) << c.what;
    }
  }

  // The old "Rouge" comes back only once the new one is gone or renamed.
  auto back = s.patch(kBase + "/variants/" + rouge, {{"is_active", true}});
  // The table added an active "rouge", so the old "Rouge" cannot return under its own name; the
  // message cites the active one, in lower case.
  EXPECT_EQ(back.status, 409) << back.body.dump();
  EXPECT_EQ(back.message(), "Ce produit a déjà une variante « rouge ».");
  // Name and state change in one request, so the check has to look at the name the variant will
  // have, not the one it had.
  auto renamed_back = s.patch(kBase + "/variants/" + rouge, {{"is_active", true}, {"name", "Rouge ancien"}});
  EXPECT_EQ(renamed_back.status, 200) << renamed_back.body.dump();
  EXPECT_EQ(renamed_back.body["name"], "Rouge ancien");
  EXPECT_EQ(renamed_back.body["is_active"], true);
}

// The type change alone must clear the sale prices of variants and packagings, while the cost
// prices stay.
TEST(CatalogueSheet, TurningAProductStockOnlyZeroesItsSalePricesTogether) {
  Shop s;
  auto [pid, first] =
      s.product({{"name", "Ciment"}}, {{"display_price", "95000"}, {"floor_price", "90000"}, {"cost_price", "80000"}});
  const auto second = s.variant(pid, {{"name", "Sac 50 kg"}, {"display_price", "150000"}, {"floor_price", "0"}});
  // The pallet gets prices of its own, distinct from 40 x 95000 = 3800000, so there is something
  // stored to clear.
  auto packs = s.p.api().put(kBase + "/variants/" + first + "/packagings",
                             {{"packagings",
                               {{{"name", "Palette"},
                                 {"unit_label", "palette"},
                                 {"factor", "40"},
                                 {"is_base", false},
                                 {"display_price", "3600000"},
                                 {"floor_price", "3500000"},
                                 {"cost_price", "3200000"}}}}},
                             s.token);
  ASSERT_EQ(packs.status, 200) << packs.body.dump();

  auto turned = s.patch(kBase + "/products/" + pid, {{"product_type", "raw_material"}});
  ASSERT_EQ(turned.status, 200) << turned.body.dump();
  EXPECT_EQ(turned.body["product_type"], "raw_material");
  // Guards the loop and the indexes below: an empty list would let the price checks pass without
  // running.
  ASSERT_EQ(turned.body["variants"].size(), 2u);
  for (const auto& v : turned.body["variants"]) {
    EXPECT_EQ(v["display_price"], "0.00") << v.dump();
    EXPECT_EQ(v["floor_price"], "0.00") << v.dump();
  }
  EXPECT_EQ(turned.body["variants"][0]["cost_price"], "80000.00");
  const auto& palette = turned.body["variants"][0]["packagings"][0];
  // A packaging loses its own price and answers null, where a variant answers "0.00".
  EXPECT_EQ(palette["display_price"], nullptr);
  EXPECT_EQ(palette["floor_price"], nullptr);
  EXPECT_EQ(palette["cost_price"], "3200000.00");
  // A second read shows that the change was stored and not merely put in the answer.
  EXPECT_EQ(s.get(kBase + "/products/" + pid).body, turned.body);

  // Prices typed on a stock-only product are still refused.
  auto typed = s.patch(kBase + "/variants/" + second, {{"display_price", "500"}});
  EXPECT_EQ(typed.status, 400) << typed.body.dump();

  // Back to a sold type, the prices stay at 0 until typed.
  auto sold = s.patch(kBase + "/products/" + pid, {{"product_type", "finished_good"}});
  ASSERT_EQ(sold.status, 200) << sold.body.dump();
  // The earlier 150000 does not come back with the type.
  EXPECT_EQ(sold.body["variants"][1]["display_price"], "0.00");
  // The same body was refused with 400 above; only the product type has changed since.
  auto priced_again = s.patch(kBase + "/variants/" + second, {{"display_price", "500"}});
  EXPECT_EQ(priced_again.status, 200) << priced_again.body.dump();
}

TEST(CatalogueSheet, ProductDeletionSaysWhetherItRemovedOrDeactivated) {
  Shop s;
  // Both products are created alike, so the restock of the second is what separates the two
  // outcomes.
  auto [unused, unused_variant] = s.product({{"name", "Neuf"}}, kPrices);
  auto [used, used_variant] = s.product({{"name", "Vendu"}}, kPrices);
  s.restock(used_variant);

  auto removed = s.del(kBase + "/products/" + unused);
  EXPECT_EQ(removed.status, 200) << removed.body.dump();
  // The whole body is compared, so an extra key in the answer would fail too.
  EXPECT_EQ(removed.body, json({{"mode", "deleted"}}));
  EXPECT_EQ(s.get(kBase + "/products/" + unused).status, 404);

  auto kept = s.del(kBase + "/products/" + used);
  EXPECT_EQ(kept.status, 200) << kept.body.dump();
  EXPECT_EQ(kept.body, json({{"mode", "deactivated"}}));
  auto after = s.get(kBase + "/products/" + used);
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body["is_active"], false);
  // The variant stays attached to the deactivated product and can still be read through it.
  EXPECT_EQ(after.body["variants"].size(), 1u);
}

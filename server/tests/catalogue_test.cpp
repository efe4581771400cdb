// The catalogue over HTTP: line prices, partial edits, refused inputs, packs, popularity, merge and move,
// photos.
#include "support/upload.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;

namespace {

const std::string kBase = "/api/v1/catalogue";

// The order of the two names matters: the tests take store_ids()[0] as the centre and [1] as the
// depot. The token is a plain member read at each call, so a test can replace it midway.
struct Shop {
  Provisioned p{{"Magasin Centre", "Dépôt Matoto"}, {{"ZELKO_TEST_CONTROLS", "1"}}};
  std::string token = p.admin().access;

  Answer get(const std::string& path) { return p.api().get(path, token); }
  Answer post(const std::string& path, const json& body) { return p.api().post(path, body, token); }

  // A product with its first variant; returns {product id, variant id}.
  std::pair<std::string, std::string> product(json product, json variant) {
    // A single variant is sent, so variants[0] in the answer is its id. Left without a name, it is
    // called "Standard", which later tests rely on.
    product["variants"] = json::array({variant});
    auto a = post(kBase + "/products", product);
    // Setup failures throw, because an ASSERT macro needs a function returning void; the exception
    // fails the test with the server's answer.
    if (a.status != 201) throw std::runtime_error("produit : " + a.body.dump());
    return {a.body["id"], a.body["variants"][0]["id"]};
  }
};

// Prices one line as the admin and folds the HTTP status into the returned body, so a table case
// can check both from one value. The body must be an object, or adding the key throws.
json price(Shop& s, json line) {
  auto a = s.post("/api/v1/test/price-line", line);
  json out = a.body;
  out["status"] = a.status;
  return out;
}

}  // namespace

// The order of the parts matters: the first table needs a shop without promotions, the second
// needs them created, and the floor checks at the end use negotiated prices with other users.
TEST(CatalogueHttp, PricesOneLineThroughTheWholeChain) {
  Shop s;
  // Display 1000, wholesale 900 and floor 800 all differ, so the price in an answer tells which
  // rule chose it. Precision 0 makes 1.5 bottles a refused quantity.
  auto [water_id, water] =
      s.product({{"name", "Eau minérale 1,5 L"},
                 {"category", "Boissons"},
                 {"family", "Eaux"},
                 {"brand", "Source"},
                 {"base_unit", "bouteille"},
                 {"quantity_precision", 0}},
                {{"name", "Standard"}, {"display_price", "1000"}, {"floor_price", "800"}, {"wholesale_price", "900"}});
  // Has no wholesale price and no tier, for the fallback to the display price, and no family yet:
  // that comes with a patch further down.
  auto [rice_id, rice] =
      s.product({{"name", "Riz local"}, {"category", "Céréales"}, {"base_unit", "kg"}, {"sold_by_weight", true}},
                {{"display_price", "12500"}, {"floor_price", "11000"}});
  // Matches no category, family or brand promotion below, so only the offers open to all products
  // can reach it.
  auto [plain_id, plain] =
      s.product({{"name", "Savon"}, {"category", "Hygiène"}}, {{"display_price", "2500"}, {"floor_price", "0"}});
  // The pack has no price and takes 6 x 1000 = 6000 from the variant. The carton has its own
  // 11000, which differs from 12 x 1000 = 12000, so the two rules cannot be confused.
  auto packs = s.p.api().put("/api/v1/catalogue/variants/" + water + "/packagings",
                             {{"packagings",
                               {{{"name", "Pack"}, {"unit_label", "pack"}, {"factor", "6"}, {"is_base", false}},
                                {{"name", "Carton"},
                                 {"unit_label", "carton"},
                                 {"factor", "12"},
                                 {"is_base", false},
                                 {"display_price", "11000"},
                                 {"floor_price", "10000"}}}}},
                             s.token);
  ASSERT_EQ(packs.status, 200) << packs.body.dump();
  // Relies on the answer keeping the order in which the packagings were sent.
  const std::string pack = packs.body[0]["id"], carton = packs.body[1]["id"];
  // The tier with the highest min_quantity not above the quantity gives the unit price: 9 stays at
  // the wholesale 900, 10 and 49 get 850, 50 gets 820.
  auto tiers = s.p.api().put(
      "/api/v1/distribution/variants/" + water + "/tiers",
      {{"tiers", {{{"min_quantity", 10}, {"unit_price", "850"}}, {{"min_quantity", 50}, {"unit_price", "820"}}}}},
      s.token);
  ASSERT_EQ(tiers.status, 200) << tiers.body.dump();
  // Prices sent as "850" come back with two decimals, while the minimum quantity stays a number.
  EXPECT_EQ(tiers.body,
            json::parse(R"([{"min_quantity":10,"unit_price":"850.00"},{"min_quantity":50,"unit_price":"820.00"}])"));

  // Each case is one line and the price expected for it. The refused ones are a fraction of an
  // item sold whole (400) and a packaging that belongs to another variant (404).
  struct Case {
    const char* name;
    // Quantities may be numbers or decimal strings: "1.25" kg of rice at 12500 gives 15625.
    json line;
    int status;
    // Price of one unit as sold, so of one pack or carton when a packaging is given. Null marks a
    // refused line.
    const char* unit;
    // Unit price times quantity. It can fall as the quantity grows: 49 x 850 = 41650, but 50 x 820
    // = 41000.
    const char* total;
  } cases[] = {
      {"détail", {{"variant_id", water}, {"quantity", 3}}, 200, "1000.00", "3000.00"},
      {"pack sans prix propre",
       {{"variant_id", water}, {"quantity", 2}, {"packaging_id", pack}},
       200,
       "6000.00",
       "12000.00"},
      {"carton à prix propre",
       {{"variant_id", water}, {"quantity", 1}, {"packaging_id", carton}},
       200,
       "11000.00",
       "11000.00"},
      {"gros sous les paliers",
       {{"variant_id", water}, {"quantity", 9}, {"wholesale", true}},
       200,
       "900.00",
       "8100.00"},
      {"gros au palier 10", {{"variant_id", water}, {"quantity", 10}, {"wholesale", true}}, 200, "850.00", "8500.00"},
      {"gros à 49", {{"variant_id", water}, {"quantity", 49}, {"wholesale", true}}, 200, "850.00", "41650.00"},
      {"gros au palier 50", {{"variant_id", water}, {"quantity", 50}, {"wholesale", true}}, 200, "820.00", "41000.00"},
      {"gros sans palier ni prix de gros",
       {{"variant_id", rice}, {"quantity", 2}, {"wholesale", true}},
       200,
       "12500.00",
       "25000.00"},
      {"au poids", {{"variant_id", rice}, {"quantity", "1.25"}}, 200, "12500.00", "15625.00"},
      {"fraction d'un article à l'unité", {{"variant_id", water}, {"quantity", "1.5"}}, 400, nullptr, nullptr},
      {"conditionnement d'une autre variante",
       {{"variant_id", rice}, {"quantity", 1}, {"packaging_id", pack}},
       404,
       nullptr,
       nullptr},
      {"prix négocié au-dessus du plancher",
       {{"variant_id", water}, {"quantity", 1}, {"negotiated_price", "850"}},
       200,
       "850.00",
       "850.00"},
      {"plancher du carton",
       {{"variant_id", water}, {"quantity", 1}, {"packaging_id", carton}, {"negotiated_price", "10000"}},
       200,
       "10000.00",
       "10000.00"},
  };
  for (const auto& c : cases) {
    auto r = price(s, c.line);
    // Stops the test at the first wrong status, as the fields read next would not be in the
    // answer.
    ASSERT_EQ(r["status"], c.status) << c.name << " " << r.dump();
    // A refused line has no prices; comparing against the null pointers would be meaningless.
    if (!c.unit) continue;
    EXPECT_EQ(r["unit_price"], c.unit) << c.name;
    EXPECT_EQ(r["line_total"], c.total) << c.name;
  }

  // Promotions: one per scope, an expired one and a deactivated one.
  struct Promo {
    // The category is given as "boissons" while the product says "Boissons": the match ignores
    // case, as the carton case below shows.
    json body;
    // A promotion is created active, so stopping one takes a second call with the id just
    // returned.
    bool deactivate;
  } promos[] = {
      {{{"name", "Expirée -50%"},
        {"discount_type", "percentage"},
        {"value", "50"},
        {"scope", "all"},
        {"valid_from", "2020-01-01T00:00"},
        {"valid_until", "2020-01-31T23:59"}},
       false},
      {{{"name", "Arrêtée -60%"}, {"discount_type", "percentage"}, {"value", "60"}, {"scope", "all"}}, true},
      {{{"name", "Boissons -10%"},
        {"discount_type", "percentage"},
        {"value", "10"},
        {"scope", "category"},
        {"scope_value", "boissons"}},
       false},
      {{{"name", "Céréales -500"},
        {"discount_type", "fixed"},
        {"value", "500"},
        {"scope", "family"},
        {"scope_value", "Riz"}},
       false},
      {{{"name", "Marque Source -150"},
        {"discount_type", "fixed"},
        {"value", "150"},
        {"scope", "brand"},
        {"scope_value", "Source"}},
       false},
      {{{"name", "Tout -2%"}, {"discount_type", "percentage"}, {"value", "2"}, {"scope", "all"}}, false},
  };
  // The expired -50% and the stopped -60% would beat the other offers on these products, so either
  // one leaking into today's prices would show at once.
  for (const auto& pr : promos) {
    auto a = s.post("/api/v1/promotions/", pr.body);
    ASSERT_EQ(a.status, 201) << a.body.dump();
    if (pr.deactivate) {
      ASSERT_EQ(s.post("/api/v1/promotions/" + a.body["id"].get<std::string>() + "/deactivate", json::object()).status,
                200);
    }
  }
  // Set after the family promotion was created: the scope is matched when a line is priced, not
  // when the promotion is stored.
  ASSERT_EQ(s.p.api().patch(kBase + "/products/" + rice_id, {{"family", "Riz"}}, s.token).status, 200);
  // The offer that takes the most off one unit wins and offers do not add up. Water at 1000 could
  // lose 100, 150 or 20, so the brand's 150 wins; the carton at 11000 loses 1100 by percentage,
  // which beats 150. The "at" field prices a line as of another day: soap at 2500 falls to 1250
  // inside the expired window.
  struct PromoCase {
    const char* name;
    json line;
    const char* unit;
    // Null when no promotion is expected, as for a wholesale line, which keeps its tier price of
    // 850.
    const char* promotion;
  } promo_cases[] = {
      // Boissons -10% (100) beats the brand's 150? No: 150 off is the better offer.
      {"marque et catégorie : la meilleure", {{"variant_id", water}, {"quantity", 1}}, "850.00", "Marque Source -150"},
      {"famille, montant fixe", {{"variant_id", rice}, {"quantity", 1}}, "12000.00", "Céréales -500"},
      {"tous les produits", {{"variant_id", plain}, {"quantity", 1}}, "2450.00", "Tout -2%"},
      {"carton : -10 % de 11 000",
       {{"variant_id", water}, {"quantity", 1}, {"packaging_id", carton}},
       "9900.00",
       "Boissons -10%"},
      {"expirée, le jour de sa validité",
       {{"variant_id", plain}, {"quantity", 1}, {"at", "2020-01-15T12:00"}},
       "1250.00",
       "Expirée -50%"},
      {"gros : pas de promotion", {{"variant_id", water}, {"quantity", 10}, {"wholesale", true}}, "850.00", nullptr},
  };
  for (const auto& c : promo_cases) {
    auto r = price(s, c.line);
    // The name and the whole answer are printed, since the loop gives no other hint of which case
    // stopped it.
    ASSERT_EQ(r["status"], 200) << c.name << r.dump();
    EXPECT_EQ(r["unit_price"], c.unit) << c.name;
    // The expected null is spelled out because a json string cannot be built from a null pointer.
    EXPECT_EQ(r["promotion_name"], c.promotion ? json(c.promotion) : json(nullptr)) << c.name;
  }

  // The floor: refused under it without approval, with the register's text; a manager approves.
  auto cashier = s.p.user("cashier", "+224620000011");
  // 700 is also under the floor of 800, yet the message speaks of the missing right: that check
  // comes before the floor.
  auto under = s.p.api().post("/api/v1/test/price-line",
                              {{"variant_id", water}, {"quantity", 1}, {"negotiated_price", "700"}}, cashier.access);
  EXPECT_EQ(under.status, 403);
  EXPECT_EQ(under.message(), "Vous n'avez pas le droit de modifier le prix d'une ligne.");
  // The manager sends the same 700 and passes with no further approval.
  auto manager = s.p.user("manager", "+224620000012");
  auto floor = s.p.api().post("/api/v1/test/price-line",
                              {{"variant_id", water}, {"quantity", 1}, {"negotiated_price", "700"}}, manager.access);
  EXPECT_EQ(floor.status, 200) << floor.body.dump();
  // A cashier granted "pos.discount" negotiates, down to the floor only.
  s.p.seed([&](zelko::db::Connection& db) {
    // The override is written straight to the table. The API gives ids as strings, hence the
    // conversion before binding the user as the first parameter.
    zelko::db::Statement(
        db, "INSERT INTO user_permission_overrides (user_id, permission, granted) VALUES (?, 'pos.discount', 1)")
        .bind(1, static_cast<std::int64_t>(std::stoll(cashier.id)))
        .run();
  });
  // Signs in again so that the requests below use a session opened after the right was granted.
  auto granted = s.p.sign_in(cashier.phone, cashier.password).body["access_token"].get<std::string>();
  // Same line as the first refusal. The right to negotiate is now there, so the floor is what
  // stops it and the message changes.
  auto refused = s.p.api().post("/api/v1/test/price-line",
                                {{"variant_id", water}, {"quantity", 1}, {"negotiated_price", "700"}}, granted);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.message(),
            "Le prix proposé (700 GNF) est sous le prix plancher. PIN d'un gérant ou d'un admin requis.");
  // The floor itself is allowed: 800 passes where 700 did not.
  EXPECT_EQ(s.p.api()
                .post("/api/v1/test/price-line", {{"variant_id", water}, {"quantity", 1}, {"negotiated_price", "800"}},
                      granted)
                .status,
            200);
}

// Whole bodies are compared rather than single fields, so a patch that reset something it was not
// sent would fail whichever field it touched.
TEST(CatalogueHttp, PartialPatchKeepsWhatItWasNotSent) {
  Shop s;
  // Many fields are filled in, because an empty one could be reset without the comparison
  // noticing.
  auto [pid, vid] = s.product({{"name", "Peinture acrylique"},
                               {"description", "Mate"},
                               {"category", "Peinture"},
                               {"brand", "Couleurs"},
                               {"unit", "pot"},
                               {"base_unit", "pot"}},
                              {{"name", "Blanc 10 L"},
                               {"sku", "PEI-BLANC-10L"},
                               {"barcode", "6111000000012"},
                               {"display_price", "250000"},
                               {"floor_price", "230000"},
                               {"cost_price", "180000"},
                               {"wholesale_price", "240000"},
                               {"negotiable", false}});
  auto before = s.get(kBase + "/products/" + pid).body;
  auto a = s.p.api().patch(kBase + "/products/" + pid, {{"name", "Peinture acrylique mate"}}, s.token);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  // Built from the earlier answer with one key changed, so a field added to the answer later is
  // covered without touching this test.
  auto expected = before;
  expected["name"] = "Peinture acrylique mate";
  EXPECT_EQ(a.body, expected);

  auto v = s.p.api().patch(kBase + "/variants/" + vid, {{"display_price", "260000"}}, s.token);
  ASSERT_EQ(v.status, 200) << v.body.dump();
  // The variant patch answers with the variant alone, in the same shape as inside its product,
  // which makes this comparison possible.
  auto variant_before = before["variants"][0];
  // Sent as "260000" and answered with two decimals.
  variant_before["display_price"] = "260000.00";
  EXPECT_EQ(v.body, variant_before);
  // null clears a field the body names; the rest stays.
  auto cleared =
      s.p.api().patch(kBase + "/variants/" + vid, {{"wholesale_price", nullptr}, {"barcode", nullptr}}, s.token);
  EXPECT_EQ(cleared.body["wholesale_price"], nullptr);
  EXPECT_EQ(cleared.body["barcode"], nullptr);
  // The SKU and the negotiable flag were not in the body, so clearing the two named fields must
  // not reach them.
  EXPECT_EQ(cleared.body["sku"], "PEI-BLANC-10L");
  EXPECT_EQ(cleared.body["negotiable"], false);
  // Search follows the renamed product.
  EXPECT_EQ(s.get("/api/v1/search/products?q=mate").body.size(), 1u);

  auto weighed = s.p.api().patch(kBase + "/products/" + pid, {{"sold_by_weight", true}}, s.token);
  // The precision was not sent: it follows from selling by weight, which needs three decimals.
  EXPECT_EQ(weighed.body["quantity_precision"], 3);
  EXPECT_EQ(weighed.body["category"], "Peinture");
}

// All the refusals run against one shop, and a single comparison at the end shows that none of
// them left a trace.
TEST(CatalogueHttp, RefusedInputsChangeNothing) {
  Shop s;
  auto [pid, vid] = s.product({{"name", "Ciment 50 kg"}, {"category", "Matériaux"}},
                              {{"display_price", "95000"}, {"floor_price", "90000"}});
  // Zero prices are accepted on a raw material; the cases below show that any other amount sent is
  // refused.
  auto [raw_id, raw] =
      s.product({{"name", "Sable"}, {"product_type", "raw_material"}}, {{"display_price", "0"}, {"floor_price", "0"}});
  // A valid packaging must exist first, so that a refused PUT which had already dropped the old
  // list would show in the snapshot.
  ASSERT_EQ(s.p.api()
                .put("/api/v1/catalogue/variants/" + vid + "/packagings",
                     {{"packagings",
                       {{{"name", "Palette"}, {"unit_label", "palette"}, {"factor", "40"}, {"is_base", false}}}}},
                     s.token)
                .status,
            200);
  // Stored for the same reason: the refused tier must leave this one in place.
  ASSERT_EQ(s.p.api()
                .put("/api/v1/distribution/variants/" + vid + "/tiers",
                     {{"tiers", {{{"min_quantity", 20}, {"unit_price", "92000"}}}}}, s.token)
                .status,
            200);

  // Reads back what the refused requests could have altered. The copy vid = vid is there because a
  // structured binding cannot be captured by the default & before C++20.
  auto snapshot = [&, vid = vid] {
    return json{{"products", s.get(kBase + "/products").body},
                {"stock_only", s.get(kBase + "/products?product_type=raw_material").body},
                {"tiers", s.get("/api/v1/distribution/variants/" + vid + "/tiers").body},
                {"promotions", s.get("/api/v1/promotions/").body},
                {"codes", s.get("/api/v1/promotions/codes").body}};
  };
  const auto before = snapshot();
  // Some bodies pair the bad field with a good one, such as a new name next to precision 1: the
  // good half must not be saved either.
  struct Case {
    const char* name;
    // An empty or unknown method falls through to POST in the loop below, so a new case needs
    // "PUT" or "PATCH" spelled exactly.
    std::string method, path;
    json body;
    // Path of the refused field as the key of the error. List entries count from 0, as in
    // "packagings.0.factor", while a price in a new product is reported as
    // "variants.display_price" with no index.
    const char* field;
  } cases[] = {
      {"facteur 0",
       "PUT",
       "/api/v1/catalogue/variants/" + vid + "/packagings",
       {{"packagings", {{{"name", "Sac"}, {"unit_label", "sac"}, {"factor", "0"}, {"is_base", true}}}}},
       "packagings.0.factor"},
      {"facteur négatif",
       "PUT",
       "/api/v1/catalogue/variants/" + vid + "/packagings",
       {{"packagings", {{{"name", "Sac"}, {"unit_label", "sac"}, {"factor", "-2"}, {"is_base", true}}}}},
       "packagings.0.factor"},
      {"palier sans prix",
       "PUT",
       "/api/v1/distribution/variants/" + vid + "/tiers",
       {{"tiers", {{{"min_quantity", 10}, {"unit_price", ""}}}}},
       "tiers.0.unit_price"},
      {"pourcentage au-dessus de 100",
       "POST",
       "/api/v1/promotions/",
       {{"name", "Trop"}, {"discount_type", "percentage"}, {"value", "100.01"}, {"scope", "all"}},
       "value"},
      {"code à plus de 100 %",
       "POST",
       "/api/v1/promotions/codes",
       {{"code", "TROP"}, {"discount_type", "percentage"}, {"value", "150"}, {"min_amount", "0"}},
       "value"},
      {"prix de vente d'une matière première",
       "PATCH",
       "/api/v1/catalogue/variants/" + raw,
       {{"display_price", "500"}},
       "display_price"},
      {"plancher d'une matière première",
       "PATCH",
       "/api/v1/catalogue/variants/" + raw,
       {{"floor_price", "100"}},
       "floor_price"},
      {"précision 1",
       "PATCH",
       kBase + "/products/" + pid,
       {{"quantity_precision", 1}, {"name", "Autre"}},
       "quantity_precision"},
      {"nom vide", "PATCH", kBase + "/products/" + pid, {{"name", "  "}}, "name"},
      {"montant illisible",
       "PATCH",
       "/api/v1/catalogue/variants/" + vid,
       {{"display_price", "12,5"}, {"name", "X"}},
       "display_price"},
      {"nouvelle matière première à prix",
       "POST",
       kBase + "/products",
       {{"name", "Gravier"},
        {"product_type", "raw_material"},
        {"variants", {{{"display_price", "10"}, {"floor_price", "0"}}}}},
       "variants.display_price"},
  };
  for (const auto& c : cases) {
    Answer a = c.method == "PUT"     ? s.p.api().put(c.path, c.body, s.token)
               : c.method == "PATCH" ? s.p.api().patch(c.path, c.body, s.token)
                                     : s.post(c.path, c.body);
    EXPECT_EQ(a.status, 400) << c.name << " " << a.body.dump();
    // The error must sit under the exact path, so that a form can show it beside the right input.
    EXPECT_TRUE(a.body["errors"]["json"].contains(c.field)) << c.name << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  // A difference here says that some case wrote data, not which one; running the cases one at a
  // time finds it.
  EXPECT_EQ(snapshot(), before);
}

// Builds the chain A contains B contains C, then tries to close it from different points.
TEST(CatalogueHttp, PacksRefuseToContainThemselves) {
  Shop s;
  auto [a_id, a] = s.product({{"name", "Kit A"}}, {{"display_price", "5000"}, {"floor_price", "0"}});
  auto [b_id, b] = s.product({{"name", "Kit B"}}, {{"display_price", "3000"}, {"floor_price", "0"}});
  auto [c_id, c] = s.product({{"name", "Pièce C"}}, {{"display_price", "1000"}, {"floor_price", "0"}});
  // Puts two of part into pack. The pack is in the path and the part in the body, so swapping the
  // arguments reverses the direction of the link.
  auto add = [&](const std::string& pack, const std::string& part) {
    return s.post(kBase + "/variants/" + pack + "/bundle-items", {{"component_variant_id", part}, {"quantity", 2}});
  };
  // These two links must exist, or the loops tried next would be legal.
  ASSERT_EQ(add(a, b).status, 201);
  ASSERT_EQ(add(b, c).status, 201);
  EXPECT_EQ(add(a, a).status, 400);
  // Closes A, B, C, A. No direct link joins C and A, so finding this loop takes a walk down
  // through B.
  auto indirect = add(c, a);
  EXPECT_EQ(indirect.status, 400);
  EXPECT_TRUE(indirect.body["errors"]["json"].contains("component_variant_id"));
  // The shorter loop: A already holds B directly.
  EXPECT_EQ(add(b, a).status, 400);
  EXPECT_EQ(s.post(kBase + "/variants/" + c + "/bundle-items", {{"component_variant_id", b}, {"quantity", 0}}).status,
            400);

  auto items = s.get(kBase + "/variants/" + a + "/bundle-items").body;
  // The refused attempt to put A into itself left no row behind.
  ASSERT_EQ(items.size(), 1u);
  // The component is labelled with its product name and its variant name; "Standard" is the name
  // given to a variant sent without one.
  EXPECT_EQ(items[0]["component_name"], "Kit B — Standard");
  EXPECT_EQ(items[0]["quantity"], 2);
  EXPECT_EQ(items[0]["component_display_price"], "3000.00");
  // The flag follows the content: A holds a part and is a pack, while C is only a part of one.
  EXPECT_TRUE(s.get(kBase + "/products/" + a_id).body["variants"][0]["is_bundle"].get<bool>());
  EXPECT_FALSE(s.get(kBase + "/products/" + c_id).body["variants"][0]["is_bundle"].get<bool>());
  // Part of a pack: kept as inactive rather than deleted.
  EXPECT_EQ(s.p.api().del(kBase + "/variants/" + c, s.token).body["mode"], "deactivated");
  // B was the last item of A, so once it is taken out A must stop being a pack, as the next check
  // expects.
  ASSERT_EQ(
      s.p.api().del(kBase + "/variants/" + a + "/bundle-items/" + items[0]["id"].get<std::string>(), s.token).status,
      204);
  EXPECT_FALSE(s.get(kBase + "/products/" + a_id).body["variants"][0]["is_bundle"].get<bool>());
}

// The word "popularity" sits where a product id goes in the path, so this route must be matched
// before the one that takes an id.
TEST(CatalogueHttp, PopularityIsNotAProductId) {
  Shop s;
  auto [rice_id, rice] = s.product({{"name", "Riz"}}, {{"display_price", "12000"}, {"floor_price", "0"}});
  auto [oil_id, oil] = s.product({{"name", "Huile"}}, {{"display_price", "18000"}, {"floor_price", "0"}});
  const auto centre = s.p.store_ids()[0], depot = s.p.store_ids()[1];
  // The counts as the sales keep them (their own test is in register_reads_test.cpp).
  s.p.seed([&, oil = oil_id, rice = rice_id](zelko::db::Connection& db) {
    // The API hands out ids as strings and the table holds integers, hence the two conversions.
    auto count = [&](const std::string& store, const std::string& product, std::int64_t n) {
      zelko::db::Statement(db, "INSERT INTO product_popularity (store_id, product_id, sales_count) VALUES (?, ?, ?)")
          .bind_all(static_cast<std::int64_t>(std::stoll(store)), static_cast<std::int64_t>(std::stoll(product)), n)
          .run();
    };
    // Chosen so that the order flips: oil leads in the centre with 2 against 1, but rice leads
    // over both stores with 1 + 2 = 3 against 2.
    count(centre, oil, 2);
    count(centre, rice, 1);
    count(depot, rice, 2);
  });
  // Shop::get reads the member at each call, so replacing it here is enough for the reads below to
  // use the new session.
  s.token = s.p.sign_in(s.p.admin().phone, s.p.admin().password).body["access_token"];
  auto a = s.get(kBase + "/products/popularity?store_id=" + centre);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  // The array is compared in order, so this also checks that the best seller comes first.
  EXPECT_EQ(a.body, json::parse(R"([{"product_id":")" + oil_id + R"(","sales_count":2},{"product_id":")" + rice_id +
                                R"(","sales_count":1}])"));
  EXPECT_EQ(s.get(kBase + "/products/popularity?store_id=" + depot).body[0]["sales_count"], 2);
  // An unknown store is an error, not an empty list.
  EXPECT_EQ(s.get(kBase + "/products/popularity?store_id=999").status, 404);
  // Ordinary ids still reach the product route, and a word that is neither an id nor a known route
  // gives 404.
  EXPECT_EQ(s.get(kBase + "/products/" + rice_id).body["name"], "Riz");
  EXPECT_EQ(s.get(kBase + "/products/popular").status, 404);
  // Every store at once: the counts add up.
  EXPECT_EQ(s.get(kBase + "/products/popularity").body,
            json::parse(R"([{"product_id":")" + rice_id + R"(","sales_count":3},{"product_id":")" + oil_id +
                        R"(","sales_count":2}])"));
}

// The steps share their data: the merge gives the bag its history, its result is the reference for
// the failed merge, and the variants left over serve the move.
TEST(CatalogueHttp, DeleteKeepsHistoryMergeAndMoveRunWhole) {
  Shop s;
  const auto centre = s.p.store_ids()[0], depot = s.p.store_ids()[1];
  // The stock units matter here: sacks for this product and for "Ciment gris", kilograms for the
  // bulk one.
  auto [bag_id, bag] =
      s.product({{"name", "Ciment sac"}, {"base_unit", "sac"}}, {{"display_price", "95000"}, {"floor_price", "0"}});
  auto [bulk_id, bulk] =
      s.product({{"name", "Ciment vrac"}, {"base_unit", "kg"}}, {{"display_price", "2000"}, {"floor_price", "0"}});
  auto [other_id, other] =
      s.product({{"name", "Ciment gris"}, {"base_unit", "sac"}}, {{"display_price", "90000"}, {"floor_price", "0"}});
  // Stock goes into both stores so that the merge has two places to convert, one with a whole
  // quantity and one with a fraction.
  ASSERT_EQ(s.post("/api/v1/stock/restock", {{"store_id", centre}, {"variant_id", bag}, {"quantity", 3}}).status, 201);
  ASSERT_EQ(s.post("/api/v1/stock/restock", {{"store_id", depot}, {"variant_id", bag}, {"quantity", "1.5"}}).status,
            201);

  // Merge 1 sac = 50 kg into the bulk variant.
  auto m = s.post("/api/v1/stock/merge",
                  {{"source_variant_id", bag}, {"target_variant_id", bulk}, {"factor", "50"}, {"note", nullptr}});
  ASSERT_EQ(m.status, 200) << m.body.dump();
  ASSERT_EQ(m.body["moved"].size(), 2u);
  // One entry per store that held stock, converted by the factor: 3 x 50 = 150 in the centre and
  // 1.5 x 50 = 75 in the depot.
  EXPECT_EQ(m.body["moved"][0]["target_qty"], "150");
  EXPECT_EQ(m.body["moved"][1]["target_qty"], "75");
  // Kept until after the failed merge below, where it is the state the depot must still be in.
  auto stock = s.get("/api/v1/stock/?store_id=" + depot).body;
  // Both variants are called "Standard", so the key adds the product name; an object also makes
  // the check independent of row order.
  json depot_rows = json::object();
  for (const auto& r : stock)
    depot_rows[r["variant"].get<std::string>() + "@" + r["product"].get<std::string>()] = r["quantity"];
  // The source row is not removed by the merge: it stays with a quantity of 0.
  EXPECT_EQ(depot_rows, json({{"Standard@Ciment sac", "0"}, {"Standard@Ciment vrac", "75"}}));
  // The source has history: deleting it keeps it inactive; a fresh variant is removed.
  EXPECT_EQ(s.p.api().del(kBase + "/variants/" + bag, s.token).body["mode"], "deactivated");
  // This variant never gets stock, so nothing holds it back and its deletion is complete.
  auto fresh = s.post(kBase + "/products/" + other_id + "/variants",
                      {{"name", "Neuf"}, {"display_price", "1"}, {"floor_price", "0"}});
  ASSERT_EQ(fresh.status, 201);
  EXPECT_EQ(s.p.api().del(kBase + "/variants/" + fresh.body["id"].get<std::string>(), s.token).body["mode"], "deleted");
  auto inactive = s.get(kBase + "/products/" + bag_id + "/variants?include_inactive=true").body;
  // The merged bag is still listed when inactive variants are asked for.
  ASSERT_EQ(inactive.size(), 1u);
  EXPECT_FALSE(inactive[0]["is_active"].get<bool>());

  // A failed merge (unknown target) changes nothing.
  auto bad =
      s.post("/api/v1/stock/merge", {{"source_variant_id", bulk}, {"target_variant_id", "9999"}, {"factor", "1"}});
  EXPECT_EQ(bad.status, 404);
  // Compared as a whole with the depot's stock from after the first merge, row order included.
  EXPECT_EQ(s.get("/api/v1/stock/?store_id=" + depot).body, stock);

  // Move: the stock units must match; the product left empty is deactivated.
  auto wrong = s.post(kBase + "/variants/" + bulk + "/move", {{"target_product_id", other_id}, {"new_name", nullptr}});
  // Kilograms cannot move into a product counted in sacks. The merge above crossed units because
  // it was given a factor; a move has none.
  EXPECT_EQ(wrong.status, 400);
  // Same unit as the target, and the only variant of its product, so moving it leaves that product
  // empty.
  auto [bag2_id, bag2] =
      s.product({{"name", "Ciment blanc"}, {"base_unit", "sac"}}, {{"display_price", "99000"}, {"floor_price", "0"}});
  // The target already has a "Standard" variant, as this one is called too, so the move gives it a
  // new name.
  auto moved = s.post(kBase + "/variants/" + bag2 + "/move", {{"target_product_id", other_id}, {"new_name", "Blanc"}});
  ASSERT_EQ(moved.status, 200) << moved.body.dump();
  EXPECT_EQ(moved.body["product_id"], other_id);
  EXPECT_FALSE(s.get(kBase + "/products/" + bag2_id).body["is_active"].get<bool>());
  auto target = s.get(kBase + "/products/" + other_id).body;
  // The target's own variant and the moved one; "Neuf" was deleted earlier and does not count.
  ASSERT_EQ(target["variants"].size(), 2u);
  EXPECT_EQ(target["variants"][1]["name"], "Blanc");
}

// Several independent blocks share one shop. The early ones count products and depend on what was
// created before them, so a product added higher up would change their expected sizes.
TEST(CatalogueHttp, ReadsOfTheRegisterAndWhoMayWrite) {
  Shop s;
  auto cashier = s.p.user("cashier", "+224620000021");
  auto [pid, vid] = s.product({{"name", "Filtre à huile"}, {"category", "Pièces"}},
                              {{"display_price", "45000"}, {"floor_price", "40000"}});
  // The null note does not appear in the label read below, which is built from make, model, years
  // and trim.
  ASSERT_EQ(s.post(kBase + "/variants/" + vid + "/fitments", {{"make", "Marque"},
                                                              {"model", "Modèle"},
                                                              {"year_from", 2015},
                                                              {"year_to", 2020},
                                                              {"trim", "1.6"},
                                                              {"note", nullptr}})
                .status,
            201);
  auto vehicles = s.p.api().get(kBase + "/vehicles", cashier.access);
  ASSERT_EQ(vehicles.status, 200);
  EXPECT_EQ(vehicles.body[0]["label"], "Marque Modèle (2015-2020) 1.6");
  // The product was created without a type and is still found by this filter, so finished_good is
  // what it gets by default.
  auto list = s.p.api().get(kBase + "/products?product_type=finished_good", cashier.access);
  ASSERT_EQ(list.status, 200);
  // The product refers to vehicles by the same ids that the vehicle list gives.
  EXPECT_EQ(list.body[0]["fitted_vehicle_ids"], json::array({vehicles.body[0]["id"]}));
  // A variant without packagings answers an empty array rather than null.
  EXPECT_EQ(list.body[0]["variants"][0]["packagings"], json::array());
  // The list and the single product say the same thing, packagings, nulls and escapes included.
  auto [other_id, other] =
      s.product({{"name", "Huile \"moteur\" 5W40"}, {"description", "Vidange\n\tà 10 000 km"}, {"category", nullptr}},
                {{"display_price", "1"}, {"floor_price", "0"}});
  // The answer is not looked at here; the count of two variants further down depends on this call
  // having worked.
  s.post(kBase + "/products/" + other_id + "/variants",
         {{"name", "Bidon 4 L"}, {"display_price", "2"}, {"floor_price", "0"}});
  // One packaging has a display price but no floor, the other has neither, so the comparison below
  // covers null and filled prices side by side.
  ASSERT_EQ(s.p.api()
                .put(kBase + "/variants/" + other + "/packagings",
                     {{"packagings",
                       {{{"name", "Carton"},
                         {"unit_label", "carton"},
                         {"factor", "2.5"},
                         {"is_base", false},
                         {"display_price", "3"}},
                        {{"name", "Palette"}, {"unit_label", "palette"}, {"factor", "40"}, {"is_base", false}}}}},
                     s.token)
                .status,
            200);
  auto all = s.get(kBase + "/products").body;
  ASSERT_EQ(all.size(), 2u);
  // Each list entry must equal the product read by its id, so a field added to one answer has to
  // be added to the other.
  for (const auto& product : all)
    EXPECT_EQ(product, s.get(kBase + "/products/" + product["id"].get<std::string>()).body);
  EXPECT_EQ(all[1]["variants"].size(), 2u);
  // The factor keeps its fraction and comes back as a string, without the two fixed decimals that
  // prices have.
  EXPECT_EQ(all[1]["variants"][0]["packagings"][0]["factor"], "2.5");
  EXPECT_EQ(s.get(kBase + "/products?is_active=false").body, json::array());
  // The vehicle leads back to the parts that fit it. This one was created without an SKU, and null
  // is what the answer gives.
  EXPECT_EQ(s.p.api()
                .get(kBase + "/vehicles/" + vehicles.body[0]["id"].get<std::string>() + "/parts", cashier.access)
                .body[0]["sku"],
            nullptr);

  // Cashiers read; only the back office writes.
  EXPECT_EQ(s.p.api()
                .post(kBase + "/products", {{"name", "X"}, {"variants", {{{"display_price", "1"}}}}}, cashier.access)
                .status,
            403);
  EXPECT_EQ(s.p.api().patch(kBase + "/variants/" + vid, {{"display_price", "1"}}, cashier.access).status, 403);
  // The body would not do for a promotion, yet the answer is 403: the right is checked before the
  // content.
  EXPECT_EQ(s.p.api().post("/api/v1/promotions/", {{"name", "X"}}, cashier.access).status, 403);
  // Sent without a token, hence 401; a known user lacking the right gets 403.
  EXPECT_EQ(s.p.api().get(kBase + "/products").status, 401);

  // Reference lists: unknown lists are not routes; names are unique per list.
  EXPECT_EQ(s.post(kBase + "/brands", {{"name", "Atlas"}, {"description", nullptr}}).status, 201);
  // Differs from the stored brand by case alone and is still a duplicate.
  EXPECT_EQ(s.post(kBase + "/brands", {{"name", "atlas"}, {"description", nullptr}}).status, 409);
  EXPECT_EQ(s.get(kBase + "/brands").body[0]["name"], "Atlas");
  EXPECT_EQ(s.get(kBase + "/colours").status, 404);

  // Treasury accounts, one per collected payment method; expense categories.
  for (auto [name, method] : {std::pair{"Caisse", "cash"}, std::pair{"Orange Money", "orange_money"}}) {
    // Both accounts are of kind "cash" and differ by payment method, so the kind may repeat where
    // the method may not.
    ASSERT_EQ(s.post("/api/v1/treasury/accounts", {{"name", name},
                                                   {"kind", "cash"},
                                                   {"currency_code", "GNF"},
                                                   {"opening_balance", "0"},
                                                   {"payment_method_key", method},
                                                   {"note", nullptr}})
                  .status,
              201);
  }
  // The name is new, so the conflict can only come from the payment method; the message names the
  // account that already holds it.
  const auto taken = s.post("/api/v1/treasury/accounts", {{"name", "Deux"},
                                                          {"kind", "cash"},
                                                          {"currency_code", "GNF"},
                                                          {"opening_balance", "0"},
                                                          {"payment_method_key", "cash"},
                                                          {"note", nullptr}});
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(taken.body["message"], "Le compte « Caisse » encaisse déjà ce moyen de paiement.");
  auto accounts = s.p.api().get("/api/v1/treasury/accounts", cashier.access).body;
  // The refused third account was not stored.
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]["payment_method_key"], "cash");
  EXPECT_EQ(s.post("/api/v1/expenses/categories", {{"name", "Transport"}, {"syscohada_account", nullptr}}).body["name"],
            "Transport");
  EXPECT_EQ(s.p.api().get("/api/v1/expenses/categories", cashier.access).body.size(), 1u);

  // A promo code is tried, never used up by the try.
  ASSERT_EQ(s.post("/api/v1/promotions/codes", {{"code", "bienvenue"},
                                                {"discount_type", "percentage"},
                                                {"value", "10"},
                                                {"min_amount", "10000"},
                                                {"max_uses", 1},
                                                {"valid_from", nullptr},
                                                {"valid_until", nullptr},
                                                {"description", nullptr}})
                .status,
            201);
  // Tried twice because the code allows one use: if a try counted, the second would be refused. 10
  // % of 25000 is 2500, which leaves 22500. The code was created in lower case and is found in
  // capitals.
  for (int i = 0; i < 2; ++i) {
    auto t = s.post("/api/v1/promotions/apply", {{"code", "BIENVENUE"}, {"amount", "25000"}});
    EXPECT_EQ(t.body, json({{"discount", "2500.00"}, {"final_amount", "22500.00"}, {"message", nullptr}}));
  }
  EXPECT_EQ(s.get("/api/v1/promotions/codes").body[0]["used_count"], 0);
  // 5000 is under the code's minimum of 10000: the code exists but does not apply, so the status
  // is 422, where an unknown code gives 404.
  const auto under = s.post("/api/v1/promotions/apply", {{"code", "BIENVENUE"}, {"amount", "5000"}});
  EXPECT_EQ(under.status, 422);
  EXPECT_EQ(under.body["message"], "Montant minimum non atteint : 10 000 GNF.");
  EXPECT_EQ(s.post("/api/v1/promotions/apply", {{"code", "INCONNU"}, {"amount", "5000"}}).status, 404);
}

TEST(CatalogueHttp, PhotosArePngJpegOrWebpAndTakeTheirFileAlongWhenTheyGo) {
  Shop s;
  auto [pid, vid] = s.product({{"name", "Casque moto"}}, {{"display_price", "150000"}, {"floor_price", "0"}});
  // The length is given because the bytes are not plain text. Only the signature is real and the
  // rest is filler, so the upload is judged on its first bytes and not by decoding the image.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(32, 'j');
  // Sized by hand: the NULs of the RIFF length would end a plain literal.
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(16, 'w');
  // The default name ends in .png even for the JPEG and WebP bytes, so the type served back cannot
  // have come from the file name.
  auto upload = [&](const std::string& path, const std::string& bytes, const std::string& filename = "photo.png") {
    return zelko::test::upload(s.p, path, filename, bytes, s.token);
  };
  // Uses the raw HTTP client because the test needs the response header and the exact bytes, not a
  // parsed JSON body. A missing response throws, since there would be nothing to dereference.
  auto served = [&](const std::string& url) {
    auto res = s.p.server().client()->Get(url, httplib::Headers{{"Authorization", "Bearer " + s.token}});
    if (!res) throw std::runtime_error("pas de réponse pour " + url);
    return *res;
  };
  const auto photo = kBase + "/products/" + pid + "/image";

  // Each kind comes back with its own type; a new photo replaces the last, whose file goes.
  struct Kind {
    // The bytes to send and the Content-Type expected when they are served.
    std::string bytes, type;
  } kinds[] = {{png, "image/png"}, {jpeg, "image/jpeg"}, {webp, "image/webp"}};
  // URL of the photo in place; empty until the first upload.
  std::string current;
  for (const auto& k : kinds) {
    auto a = upload(photo, k.bytes);
    ASSERT_EQ(a.status, 200) << k.type << " " << a.body.dump();
    // Each upload gets a URL of its own: the previous one must answer 404 while this one is
    // served.
    const std::string url = a.body["image_url"];
    EXPECT_EQ(s.get(kBase + "/products/" + pid).body["image_url"], url);
    const auto back = served(url);
    EXPECT_EQ(back.status, 200);
    EXPECT_EQ(back.get_header_value("Content-Type"), k.type);
    // The file is returned byte for byte, not converted or compressed again.
    EXPECT_EQ(back.body, k.bytes);
    // Nothing was replaced on the first round, so there is no old file to look for.
    if (!current.empty()) {
      EXPECT_EQ(served(current).status, 404) << "l'ancienne photo reste";
    }
    // After the loop this holds the WebP photo, which the checks after the refusals expect to find
    // untouched.
    current = url;
  }

  // The kind is read from the bytes, never from the name; a refused photo changes nothing.
  struct Refused {
    // The oversized case begins with a valid PNG signature and measures 72 + 1048576 bytes, so its
    // size alone gets it refused. The two unknown targets send a good image, so their 404 comes
    // from the path.
    const char* name;
    std::string path, bytes, filename;
    int status;
  } refused[] = {
      {"SVG", photo, "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", "photo.svg", 400},
      {"texte nommé .png", photo, "pas une image du tout", "photo.png", 400},
      {"GIF", photo, "GIF89a" + std::string(16, 'g'), "photo.gif", 400},
      {"plus de 1 Mo", photo, png + std::string(1024 * 1024, 'x'), "photo.png", 400},
      {"fichier vide", photo, "", "photo.png", 400},
      {"produit inconnu", kBase + "/products/99999/image", png, "photo.png", 404},
      {"variante inconnue", kBase + "/variants/99999/image", png, "photo.png", 404},
  };
  for (const auto& r : refused) {
    auto a = upload(r.path, r.bytes, r.filename);
    EXPECT_EQ(a.status, r.status) << r.name << " " << a.body.dump();
    // A 404 concerns the product or variant, not the upload, so an error on "file" is expected for
    // the 400 cases only.
    if (r.status == 400) {
      EXPECT_TRUE(a.body["errors"]["json"].contains("file")) << r.name;
    }
  }
  auto cashier = s.p.user("cashier", "+224620000041");
  // The image is valid and the product exists: the cashier's role is the reason for this refusal.
  EXPECT_EQ(zelko::test::upload(s.p, photo, "photo.png", png, cashier.access).status, 403);
  EXPECT_EQ(s.get(kBase + "/products/" + pid).body["image_url"], current);
  // Checks the file as well as the stored URL: a refused upload must not have overwritten or
  // removed it.
  EXPECT_EQ(served(current).body, webp);

  // A variant's photo goes with the variant, and every photo of a product with the product.
  auto first = upload(kBase + "/variants/" + vid + "/image", jpeg, "v.jpg");
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(s.get(kBase + "/products/" + pid).body["variants"][0]["image_url"], first.body["image_url"]);
  // A second variant with its own photo, never stocked, so that deleting it removes it entirely
  // instead of deactivating it.
  auto red = s.post(kBase + "/products/" + pid + "/variants",
                    {{"name", "Rouge"}, {"display_price", "1"}, {"floor_price", "0"}});
  ASSERT_EQ(red.status, 201);
  auto red_photo = upload(kBase + "/variants/" + red.body["id"].get<std::string>() + "/image", png);
  ASSERT_EQ(red_photo.status, 200);
  EXPECT_EQ(s.p.api().del(kBase + "/variants/" + red.body["id"].get<std::string>(), s.token).body["mode"], "deleted");
  // The URL comes from the upload's answer, as the deleted variant can no longer be asked for it.
  EXPECT_EQ(served(red_photo.body["image_url"]).status, 404);
  // Deleting one variant must leave the photo of its sibling in place.
  EXPECT_EQ(served(first.body["image_url"]).status, 200);
  // The product has no history either, so it is deleted along with its remaining variant; both
  // their files must then be gone.
  EXPECT_EQ(s.p.api().del(kBase + "/products/" + pid, s.token).body["mode"], "deleted");
  EXPECT_EQ(served(current).status, 404);
  EXPECT_EQ(served(first.body["image_url"]).status, 404);
}

// Editing the catalogue once it has been sold from: packagings keep their ids, codes stay unique,
// refused changes leave everything as it was.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <functional>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::PosShop;

namespace {

// Builds one row as the till's form would send it: factor and price travel as strings, and no id
// key is set, so the server can tie a row to a stored packaging only by its name. That gap is what
// the id tests below rely on.
json packaging(const std::string& name, const std::string& factor, const std::string& price) {
  return {{"name", name}, {"unit_label", name}, {"factor", factor}, {"is_base", false}, {"display_price", price}};
}

// Name → id of the reply's packagings.
std::map<std::string, std::string> ids_by_name(const json& list) {
  // A name repeated in the list keeps the id of its last row. The tests then read the map with
  // operator[], which yields an empty string for a missing name, so a later std::stoll on it
  // throws instead of comparing a false id.
  std::map<std::string, std::string> out;
  for (const auto& k : list) out[k["name"]] = k["id"];
  return out;
}

// Adds to the shared shop the steps these tests repeat. The helpers return the raw answer where a
// test wants to judge the status, and check it themselves with must where the step is mere
// preparation.
struct Shop : PosShop {
  // The list replaces the variant's whole set, so a packaging left out is a packaging removed.
  // Callers wrap a single row in json::array because braces around one json value may be taken as
  // a copy of that value and not as an array holding it.
  Answer put_packagings(const std::string& variant_id, json list) {
    return p.api().put("/api/v1/catalogue/variants/" + variant_id + "/packagings", {{"packagings", std::move(list)}},
                       token);
  }
  // Quantity 1 counts packagings, not base units, so the line's unit price can be compared
  // directly with the price given to the packaging.
  Answer add_packaged(const std::string& sale, const std::string& variant_id, const std::string& packaging_id) {
    return post("/api/v1/pos/sales/" + sale + "/items",
                {{"variant_id", variant_id}, {"quantity", 1}, {"packaging_id", packaging_id}});
  }
  void open_drawer() {
    auto opened = post("/api/v1/pos/cash-sessions", {{"store_id", store}, {"opening_float", "50000"}});
    must(opened.status == 201, "session", opened);
  }
  // Pays in cash first, then checks out. Amount has to match what the sale holds at that moment,
  // and each call in the tests passes a key of its own so that two payments are not mistaken for
  // one.
  void sell(const std::string& sale, const std::string& amount, const std::string& key) {
    auto paid = pay(sale, "cash", amount, key);
    must(paid.status == 200, "paiement", paid);
    auto done = post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}});
    must(done.status == 200, "encaissement", done);
  }
  // Finds the owner by walking every listed product, since the fixture is asked only for variant
  // ids. An unknown variant gives "absent", which then shows up in the request path. The loop
  // header reads the data member body directly, which keeps a returned temporary alive for the
  // loop; indexing it there with operator[] would lose that before C++23.
  std::string product_of(const std::string& variant_id) {
    for (const auto& product : get("/api/v1/catalogue/products").body)
      for (const auto& v : product["variants"])
        if (v["id"] == variant_id) return product["id"];
    return "absent";
  }
  // The product list as the till reads it: every packaging it offers.
  std::vector<std::string> listed_packagings(const std::string& variant_id) {
    // Names come out in the order of the listing, so a comparison also checks order. A variant
    // that is not listed gives the same empty result as one without packagings.
    std::vector<std::string> out;
    for (const auto& product : get("/api/v1/catalogue/products").body)
      for (const auto& v : product["variants"])
        if (v["id"] == variant_id)
          for (const auto& k : v["packagings"]) out.push_back(k["name"]);
    return out;
  }
};

}  // namespace

TEST(CatalogueEdits, PackagingsSavedAgainAfterASaleKeepTheirIdsAndPriceTheirOwnPackaging) {
  Shop s;
  s.open_drawer();
  // The carton is in a paid sale and in an open one.
  const auto paid = s.new_sale();
  // One carton at the fixture's price makes the 11000 paid just below. This sale is finished
  // before the edits, to show what a closed sale keeps.
  ASSERT_EQ(s.add_packaged(paid, s.water, s.carton).status, 200);
  s.sell(paid, "11000", "k-paid");
  const auto open = s.new_sale();
  // This line is entered at the old price and the sale stays open across both edits, which is the
  // case where a changed or hidden packaging could hurt a customer at the till.
  ASSERT_EQ(s.add_packaged(open, s.water, s.carton).status, 200);

  // The body carries no ids: " CARTON " is the carton of before, the pack is new.
  auto saved = s.put_packagings(s.water, {packaging("Pack de 6", "6", "5800"), packaging(" CARTON ", "12", "11500")});
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  auto ids = ids_by_name(saved.body);
  // Matched after trimming and without regard to case: the key "CARTON" shows the new spelling was
  // stored, while the id is still the one from before the save.
  EXPECT_EQ(ids["CARTON"], s.carton);
  const auto pack = ids["Pack de 6"];
  // Ids travel as strings, so they are compared as numbers: as text "10" would sort before "9".
  EXPECT_GT(std::stoll(pack), std::stoll(s.carton));
  auto line = s.add_packaged(open, s.water, s.carton);
  ASSERT_EQ(line.status, 200) << line.body.dump();
  // The first line of the sale, entered at 11000, now reads 11500 after the same carton is added
  // again: the new price applies to the line and not just to the added unit.
  EXPECT_EQ(line.body["items"][0]["unit_price"], "11500.00");

  // Left out of the list, the sold carton is hidden, never deleted: gone from every list, refused
  // for a new line, still named by the lines that hold it, and the open sale still pays.
  saved = s.put_packagings(s.water, json::array({packaging("Pack de 6", "6", "5800")}));
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  // The whole map is compared, so a leftover row would fail here as well as a new id for the pack.
  EXPECT_EQ(ids_by_name(saved.body), (std::map<std::string, std::string>{{"Pack de 6", pack}}));
  // The reply to a save has to equal a fresh read, so a client may show it without asking again.
  EXPECT_EQ(s.get("/api/v1/catalogue/variants/" + s.water + "/packagings").body, saved.body);
  EXPECT_EQ(s.listed_packagings(s.water), std::vector<std::string>{"Pack de 6"});
  const auto other = s.new_sale();
  auto refused = s.add_packaged(other, s.water, s.carton);
  EXPECT_EQ(refused.status, 404);
  EXPECT_EQ(refused.message(), "Conditionnement introuvable pour cet article.");
  // The 404 must come before anything is written: a refused line leaves the new sale empty.
  EXPECT_TRUE(s.get("/api/v1/pos/sales/" + other).body["items"].empty());
  auto kept = s.get("/api/v1/pos/sales/" + paid);
  EXPECT_EQ(kept.body["items"][0]["packaging_id"], s.carton);
  // The label still says "Carton" although the packaging was renamed "CARTON" by the first save,
  // so a sold line shows the name it was sold under and not the current one.
  EXPECT_EQ(kept.body["items"][0]["label"], "Eau minérale 1,5 L (Carton)");
  // 23000 is two cartons at 11500. Had the first one kept its old price, the sale would come to
  // 11000 + 11500 = 22500.
  s.sell(open, "23000", "k-open");
  // Named again, it comes back under its own id.
  saved = s.put_packagings(s.water, {packaging("Pack de 6", "6", "5800"), packaging("carton", "12", "11000")});
  // Hidden rows take part in the name match too; without that, naming the carton again would
  // create a second one and split its history over two ids.
  EXPECT_EQ(ids_by_name(saved.body)["carton"], s.carton);
}

TEST(CatalogueEdits, AnIdReadBeforeASaveNeverPricesAnotherPackaging) {
  Shop s;
  auto first = s.put_packagings(s.soap, json::array({packaging("Pack de 6", "6", "6000")}));
  ASSERT_EQ(first.status, 200);
  const auto pack = first.body[0]["id"].get<std::string>();
  // The new carton is put first on purpose: the pack moves from row 0 to row 1. A save that
  // matched rows by position would hand the pack's id to the carton, and a till still holding that
  // id would charge 24000 for a pack.
  auto second =
      s.put_packagings(s.soap, {packaging("Carton de 24", "24", "24000"), packaging("Pack de 6", "6", "6000")});
  ASSERT_EQ(second.status, 200);
  EXPECT_EQ(ids_by_name(second.body)["Pack de 6"], pack);
  const auto sale = s.new_sale();
  auto line = s.add_packaged(sale, s.soap, pack);
  ASSERT_EQ(line.status, 200) << line.body.dump();
  // 6000 and the pack's label together prove the old id still leads to the pack, in price as well
  // as in name.
  EXPECT_EQ(line.body["items"][0]["unit_price"], "6000.00");
  EXPECT_EQ(line.body["items"][0]["label"], "Savon (Pack de 6)");

  // An unsold packaging left out is deleted; its id is never handed out again.
  const auto carton = ids_by_name(second.body)["Carton de 24"];
  // The pack stays in the list because the open sale holds it; only the carton, which no sale has
  // used, is left out.
  ASSERT_EQ(s.put_packagings(s.soap, json::array({packaging("Pack de 6", "6", "6000")})).status, 200);
  auto again =
      s.put_packagings(s.soap, {packaging("Pack de 6", "6", "6000"), packaging("Carton de 24", "24", "24000")});
  const auto new_carton = ids_by_name(again.body)["Carton de 24"];
  // Greater, not merely different: the carton comes back under the same name, but its deleted row
  // left nothing to match, so it gets a fresh id.
  EXPECT_GT(std::stoll(new_carton), std::stoll(carton));
  // The old id is refused even though a packaging of the same name, factor and price exists again:
  // a line is found by id, with no fallback to the name.
  EXPECT_EQ(s.add_packaged(sale, s.soap, carton).status, 404);
}

TEST(CatalogueEdits, AnArticleInAnOpenSaleIsNotDeletedAndOneSoldIsDeactivated) {
  Shop s;
  const auto soap_product = s.product_of(s.soap);
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 1);
  const std::string in_cart =
      "Cet article est dans une vente en cours : terminez ou annulez la vente, ou retirez-le du panier, avant de le supprimer.";
  // Deleting the product would take its variant along, so both routes must meet the same refusal;
  // guarding only the variant route would leave a way round it.
  for (const auto& path : {"/api/v1/catalogue/variants/" + s.soap, "/api/v1/catalogue/products/" + soap_product}) {
    auto a = s.del(path);
    EXPECT_EQ(a.status, 409) << path << " " << a.body.dump();
    EXPECT_EQ(a.message(), in_cart) << path;
  }
  // The refusal must not have emptied the cart on its way.
  EXPECT_EQ(s.get("/api/v1/pos/sales/" + sale).body["items"].size(), 1u);
  // Cancelling ends the sale in progress, which is what lifts the 409; the same delete succeeds
  // just after.
  ASSERT_EQ(s.post("/api/v1/pos/sales/" + sale + "/cancel", json::object()).status, 200);
  // The cancelled sale keeps its line: the variant has history, so it is deactivated.
  auto removed = s.del("/api/v1/catalogue/variants/" + s.soap);
  EXPECT_EQ(removed.status, 200) << removed.body.dump();
  EXPECT_EQ(removed.body["mode"], "deactivated");
}

namespace {

// One call to replay, kept as data so that a table row can hold it.
struct Request {
  std::string method, path;
  json body;
};

// Whatever is neither POST nor PATCH goes out as PUT, so a row with another method needs its own
// branch here first. PUT goes through the raw client, which is why the token is passed by hand.
Answer send(PosShop& s, const Request& r) {
  if (r.method == "POST") return s.post(r.path, r.body);
  if (r.method == "PATCH") return s.patch(r.path, r.body);
  return s.p.api().put(r.path, r.body, s.token);
}

}  // namespace

TEST(CatalogueEdits, ClashesAndBadValuesAreRefusedInFrenchAndChangeNothing) {
  PosShop s;
  // The variant the clashes aim at: its SKU, barcode, name and its prices, 5000 shown and 4000
  // floor, are the values the rows below collide with.
  auto shirt = s.post("/api/v1/catalogue/products", {{"name", "T-shirt coton"},
                                                     {"variants",
                                                      {{{"name", "Bleu"},
                                                        {"sku", "TS-BLEU"},
                                                        {"barcode", "6111000000029"},
                                                        {"display_price", "5000"},
                                                        {"floor_price", "4000"}}}}});
  ASSERT_EQ(shirt.status, 201);
  const std::string shirt_id = shirt.body["id"], blue = shirt.body["variants"][0]["id"];
  const auto red = s.variant({{"name", "Polo"}}, {{"name", "Rouge"}, {"sku", "PO-R"}});
  // "BLEU" differs from the shirt's "Bleu" only by case, so that moving this variant under the
  // shirt clashes even when no new name is given.
  const auto shirt_blue = s.variant({{"name", "Chemise"}}, {{"name", "BLEU"}});
  const std::string variants = "/api/v1/catalogue/variants/";
  // Everything the refused requests could have touched, read through the API. The products are
  // read twice, the second time with is_active=false, so that a row created or switched to
  // inactive is noticed too.
  auto snapshot = [&] {
    return json{s.get("/api/v1/catalogue/products").body, s.get("/api/v1/catalogue/products?is_active=false").body,
                s.get("/api/v1/catalogue/brands").body, s.get("/api/v1/catalogue/units").body,
                s.get(variants + blue + "/packagings").body};
  };
  const std::string floor = "Le prix plancher ne peut pas dépasser le prix affiché.";
  // SKUs clash whatever their case or outer blanks: " ts-bleu " meets TS-BLEU, and the message
  // quotes it trimmed but as typed. The grid quotes the SKU it built instead: prefix "po" and
  // colour "r" give PO-R. Price rows are checked against the stored half when only one is sent: a
  // floor of 5000.01 exceeds the stored price 5000, and a price of 3999 falls under the stored
  // floor 4000.
  struct Case {
    Request request;
    int status;
    // The field the form should mark. A price sent alone still blames floor_price, a row of a list
    // is named by its index from 0 ("packagings.1.name" is the second), and a move without
    // new_name blames new_name, since giving one is the way out.
    std::string message, field;
  } cases[] = {
      {{"POST", "/api/v1/catalogue/products/" + shirt_id + "/variants", {{"name", "Vert"}, {"sku", " ts-bleu "}}},
       409,
       "Le SKU « ts-bleu » est déjà celui de « T-shirt coton — Bleu ».",
       "sku"},
      {{"PATCH", variants + red, {{"barcode", "6111000000029"}}},
       409,
       "Le code-barres « 6111000000029 » est déjà celui de « T-shirt coton — Bleu ».",
       "barcode"},
      {{"POST", "/api/v1/catalogue/products", {{"name", "Copie"}, {"variants", {{{"sku", "Ts-Bleu"}}}}}},
       409,
       "Le SKU « Ts-Bleu » est déjà celui de « T-shirt coton — Bleu ».",
       "sku"},
      {{"POST", "/api/v1/catalogue/products/" + shirt_id + "/variant-grid", {{"colors", {"r"}}, {"sku_prefix", "po"}}},
       409,
       "Le SKU « PO-R » est déjà celui de « Polo — Rouge ».",
       "sku"},
      {{"PATCH", variants + blue, {{"floor_price", "5000.01"}}}, 400, floor, "floor_price"},
      {{"PATCH", variants + blue, {{"display_price", "3999"}}}, 400, floor, "floor_price"},
      {{"POST",
        "/api/v1/catalogue/products/" + shirt_id + "/variants",
        {{"name", "Vert"}, {"display_price", "100"}, {"floor_price", "200"}}},
       400,
       floor,
       "floor_price"},
      {{"PUT",
        variants + blue + "/packagings",
        {{"packagings",
          {{{"name", "Lot"}, {"factor", "3"}, {"is_base", true}},
           {{"name", "Colis"}, {"factor", "10"}, {"is_base", true}}}}}},
       400,
       "Un seul conditionnement peut être la référence (unité de base).",
       "packagings.1.is_base"},
      {{"PUT",
        variants + blue + "/packagings",
        {{"packagings", {{{"name", "Lot de 3"}, {"factor", "3"}}, {{"name", " LOT DE 3 "}, {"factor", "4"}}}}}},
       400,
       "Deux conditionnements portent le nom « LOT DE 3 ».",
       "packagings.1.name"},
      {{"PUT",
        variants + blue + "/packagings",
        {{"packagings", {{{"name", "Lot"}, {"factor", "3"}, {"display_price", "100"}, {"floor_price", "150"}}}}}},
       400,
       floor,
       "packagings.0.floor_price"},
      {{"POST", "/api/v1/catalogue/brands", {{"name", std::string(81, 'm')}}},
       400,
       "Ce texte dépasse 80 caractères.",
       "name"},
      {{"POST", "/api/v1/catalogue/units", {{"name", std::string(31, 'u')}}},
       400,
       "Ce texte dépasse 30 caractères.",
       "name"},
      {{"POST", variants + red + "/move", {{"target_product_id", shirt_id}, {"new_name", " bleu "}}},
       409,
       "Le produit de destination a déjà une variante « Bleu » : donnez-lui un autre nom.",
       "new_name"},
      {{"POST", variants + shirt_blue + "/move", {{"target_product_id", shirt_id}}},
       409,
       "Le produit de destination a déjà une variante « Bleu » : donnez-lui un autre nom.",
       "new_name"},
  };
  for (const auto& c : cases) {
    // Taken anew for each row, so a change is blamed on the request that made it and not on those
    // after it.
    const auto before = snapshot();
    auto a = send(s, c.request);
    EXPECT_EQ(a.status, c.status) << c.request.path << " " << a.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.request.path;
    // The field is one flat key: "packagings.1.is_base" is looked up whole, dots included, not as
    // a path into nested objects.
    EXPECT_TRUE(a.body["errors"]["json"].contains(c.field)) << c.request.path << " " << a.body.dump();
    EXPECT_EQ(snapshot(), before) << c.request.path << " " << c.request.body.dump();
  }
  // At their caps the names are taken.
  EXPECT_EQ(s.post("/api/v1/catalogue/brands", {{"name", std::string(80, 'm')}}).status, 201);
  EXPECT_EQ(s.post("/api/v1/catalogue/units", {{"name", std::string(30, 'u')}}).status, 201);
}

TEST(CatalogueEdits, TheGridSkipsACombinationThatExistsWhateverItsCase) {
  PosShop s;
  auto shirt = s.post("/api/v1/catalogue/products",
                      {{"name", "T-shirt coton"}, {"variants", {{{"name", "Standard"}, {"display_price", "5000"}}}}});
  ASSERT_EQ(shirt.status, 201);
  const std::string grid = "/api/v1/catalogue/products/" + shirt.body["id"].get<std::string>() + "/variant-grid";
  // "NOIR" repeats "noir" within the same request and is dropped, so three colours give two
  // variants, named with the first spelling.
  auto first = s.post(grid, {{"sizes", {"XXL"}},
                             {"colors", {"noir", "NOIR", "Écru"}},
                             {"sku_prefix", "TS-COT"},
                             {"display_price", "5000"},
                             {"floor_price", "4000"}});
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["created"], (json{"XXL / noir", "XXL / Écru"}));
  auto again = s.post(grid, {{"sizes", {"xxl"}},
                             {"colors", {"Noir", "écru", "Gris"}},
                             {"sku_prefix", "TS-COT"},
                             {"display_price", "5000"},
                             {"floor_price", "4000"}});
  ASSERT_EQ(again.status, 200) << again.body.dump();
  // Braces round a lone string literal build an array of one, which is the shape of the reply.
  EXPECT_EQ(again.body["created"], (json{"xxl / Gris"}));
  // Skipped names are written as this request spelled them, not as the variants were stored.
  // "écru" meeting "Écru" shows that accented letters are compared without case too.
  EXPECT_EQ(again.body["skipped"], (json{"xxl / Noir", "xxl / écru"}));
  // The starting "Standard" variant has no SKU, so nulls are passed over and only the grid's own
  // are left. "Écru" gives ECRU: the SKU loses the accent that the name keeps.
  std::vector<std::string> skus;
  for (const auto& v : s.get("/api/v1/catalogue/products/" + shirt.body["id"].get<std::string>() + "/variants").body)
    if (!v["sku"].is_null()) skus.push_back(v["sku"]);
  EXPECT_EQ(skus, (std::vector<std::string>{"TS-COT-XXL-NOIR", "TS-COT-XXL-ECRU", "TS-COT-XXL-GRIS"}));
}

// Each grid asked on a fresh product whose one variant is named "M": what it creates and skips, or
// its refusal, and the variants the product then has.
TEST(CatalogueEdits, TheGridTable) {
  PosShop s;
  // Created and skipped are compared only for a 200, the message only for a refusal. A name is
  // trimmed before it is compared and reported: " m " is skipped as "m". A value repeated inside
  // one list is in neither result, and a blank one is ignored.
  struct Case {
    std::string what, type;
    json body;
    int status;
    json created, skipped;
    std::string message;
  } cases[] = {
      {"a case and blank difference from the variant there",
       "finished_good",
       {{"sizes", {" m ", "L"}}, {"display_price", "5000"}, {"floor_price", "4000"}},
       200,
       {"L"},
       {"m"},
       ""},
      {"a value repeated in one list, whatever its case, and a blank one",
       "finished_good",
       {{"sizes", {"XL", "xl", " ", "Xl "}}, {"display_price", "5000"}, {"floor_price", "4000"}},
       200,
       {"XL"},
       json::array(),
       ""},
      {"the second list alone",
       "finished_good",
       {{"colors", {"Rouge", "Bleu"}}, {"display_price", "5000"}, {"floor_price", "4000"}},
       200,
       {"Rouge", "Bleu"},
       json::array(),
       ""},
      {"both lists, one combination named like the variant there is not it",
       "finished_good",
       {{"sizes", {"M"}}, {"colors", {"Noir"}}, {"display_price", "5000"}, {"floor_price", "4000"}},
       200,
       {"M / Noir"},
       json::array(),
       ""},
      {"a stock-only product with sale prices",
       "raw_material",
       {{"sizes", {"S"}}, {"display_price", "5000"}, {"floor_price", "4000"}},
       400,
       json::array(),
       json::array(),
       "Un article de stock (matière première, consommable) n'a pas de prix de vente : 0 attendu."},
      {"a stock-only product with prices of 0",
       "raw_material",
       {{"sizes", {"S", "m"}}, {"display_price", "0"}, {"floor_price", "0"}, {"cost_price", "1200"}},
       200,
       {"S"},
       {"m"},
       ""},
      // Two values that differ only by what a SKU leaves out: the second's SKU is the first's.
      {"two values of one SKU",
       "finished_good",
       {{"sizes", {"T1", "T 1"}}, {"sku_prefix", "g"}, {"display_price", "5000"}, {"floor_price", "4000"}},
       409,
       json::array(),
       json::array(),
       "Le SKU « G-T1 » est déjà celui de « Grille 7 — T1 »."},
  };
  // Numbers the products from 1 in table order. The last row's message names "Grille 7", so a row
  // added or moved before it changes that text.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The starting variant needs prices of 0 on a stock-only product, or its creation would meet
    // the very refusal the table expects from the grid.
    const bool stock_only = c.type == "raw_material";
    auto made = s.post("/api/v1/catalogue/products", {{"name", "Grille " + std::to_string(++n)},
                                                      {"product_type", c.type},
                                                      {"variants",
                                                       {{{"name", "M"},
                                                         {"display_price", stock_only ? "0" : "5000"},
                                                         {"floor_price", stock_only ? "0" : "4000"}}}}});
    ASSERT_EQ(made.status, 201) << made.body.dump();
    const std::string path = "/api/v1/catalogue/products/" + made.body["id"].get<std::string>();
    auto grid = s.post(path + "/variant-grid", c.body);
    ASSERT_EQ(grid.status, c.status) << grid.body.dump();
    std::vector<std::string> names;
    for (const auto& v : s.get(path + "/variants").body) names.push_back(v["name"]);
    // "M" comes first because it was there before the grid. After a refusal it must be alone: in
    // the last row T1 fits but "T 1" clashes with it, and T1 must not stay behind.
    std::vector<std::string> expected{"M"};
    if (c.status == 200) {
      EXPECT_EQ(grid.body["created"], c.created);
      EXPECT_EQ(grid.body["skipped"], c.skipped);
      for (const auto& name : c.created) expected.push_back(name);
    } else {
      EXPECT_EQ(grid.body["message"], c.message);
    }
    EXPECT_EQ(names, expected);
  }
}

// More combinations than one statement writes: each new variant keeps its own values, the grid's
// prices and its place in the grid's order.
TEST(CatalogueEdits, AGridOfManyCombinationsWritesEachWithItsValuesInOrder) {
  PosShop s;
  auto made = s.post("/api/v1/catalogue/products",
                     {{"name", "Grille longue"}, {"variants", {{{"name", "Standard"}, {"display_price", "9000"}}}}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  const std::string path = "/api/v1/catalogue/products/" + made.body["id"].get<std::string>();
  // Ten sizes by seven colours make 70 variants, and 71 with the one already there.
  json sizes = json::array(), colors = json::array();
  for (int i = 1; i <= 10; ++i) sizes.push_back("T" + std::to_string(i));
  for (int i = 1; i <= 7; ++i) colors.push_back("C" + std::to_string(i));
  auto grid = s.post(path + "/variant-grid", {{"sizes", sizes},
                                              {"colors", colors},
                                              {"sku_prefix", "gm"},
                                              {"display_price", "5000"},
                                              {"floor_price", "4000"},
                                              {"cost_price", "1200"},
                                              {"negotiable", false}});
  ASSERT_EQ(grid.status, 200) << grid.body.dump();
  ASSERT_EQ(grid.body["created"].size(), 70u);
  const auto variants = s.get(path + "/variants").body;
  ASSERT_EQ(variants.size(), 71u);
  EXPECT_EQ(variants[0]["name"], "Standard");
  // The grid's 5000 must not spill onto the variant that was there before it.
  EXPECT_EQ(variants[0]["display_price"], "9000.00");
  // Starts after "Standard". Size is the outer loop and colour the inner one, so T3 / C2 is
  // expected at 1 + 2 × 7 + 1 = 16. The size was asserted above, which keeps the index within the
  // list.
  std::size_t at = 1;
  for (const auto& size : sizes)
    for (const auto& color : colors) {
      const auto& v = variants[at++];
      const std::string sz = size, co = color;
      SCOPED_TRACE(sz + " / " + co);
      EXPECT_EQ(v["name"], sz + " / " + co);
      EXPECT_EQ(v["size"], sz);
      EXPECT_EQ(v["color"], co);
      EXPECT_EQ(v["sku"], "GM-" + sz + "-" + co);
      // Fields the grid request did not give stay null, here and for the wholesale price, and do
      // not slip in from a neighbouring column.
      EXPECT_TRUE(v["barcode"].is_null());
      EXPECT_EQ(v["display_price"], "5000.00");
      EXPECT_EQ(v["floor_price"], "4000.00");
      EXPECT_EQ(v["cost_price"], "1200.00");
      EXPECT_TRUE(v["wholesale_price"].is_null());
      EXPECT_EQ(v["negotiable"], false);
      EXPECT_EQ(v["is_active"], true);
    }
}

TEST(CatalogueEdits, TheIdOfADeletedRowIsNeverGivenAgain) {
  Shop s;
  const auto product = s.product_of(s.soap);
  const auto sale = s.new_sale();
  // Shared by the makers so that each name they number is new, and no creation fails on a name
  // already taken.
  int n = 0;
  // Uses must because gtest's ASSERT macros work only in functions returning void, and this one
  // returns the id.
  const auto id_of = [](const Answer& a) {
    PosShop::must(a.status == 200 || a.status == 201, "création", a);
    return a.body["id"].get<std::string>();
  };
  // Make creates a row and returns its id, path tells where to delete it. The lambdas hold the
  // shop, the sale and the counter by reference, so they are good only within this test.
  struct Case {
    std::string what;
    std::function<std::string()> make;
    std::function<std::string(const std::string&)> path;
  } cases[] = {
      {"produit",
       [&] {
         return id_of(s.post("/api/v1/catalogue/products",
                             {{"name", "Article " + std::to_string(++n)}, {"variants", {json::object()}}}));
       },
       [](const std::string& id) { return "/api/v1/catalogue/products/" + id; }},
      {"variante",
       [&] {
         return id_of(
             s.post("/api/v1/catalogue/products/" + product + "/variants", {{"name", "V" + std::to_string(++n)}}));
       },
       [](const std::string& id) { return "/api/v1/catalogue/variants/" + id; }},
      {"véhicule",
       [&] {
         return id_of(
             s.post("/api/v1/catalogue/vehicles", {{"make", "Toyota"}, {"model", "Hilux " + std::to_string(++n)}}));
       },
       [](const std::string& id) { return "/api/v1/catalogue/vehicles/" + id; }},
      {"marque",
       [&] {
         return id_of(s.post("/api/v1/catalogue/brands", {{"name", "Marque " + std::to_string(++n)}}));
       },
       [](const std::string& id) { return "/api/v1/catalogue/brands/" + id; }},
      {"compatibilité",
       [&] {
         return id_of(s.post("/api/v1/catalogue/variants/" + s.soap + "/fitments",
                             {{"make", "Peugeot"}, {"model", "40" + std::to_string(++n)}}));
       },
       [&](const std::string& id) { return "/api/v1/catalogue/variants/" + s.soap + "/fitments/" + id; }},
      {"élément de pack",
       [&] {
         return id_of(s.post("/api/v1/catalogue/variants/" + s.water + "/bundle-items",
                             {{"component_variant_id", s.soap}, {"quantity", 1}}));
       },
       [&](const std::string& id) { return "/api/v1/catalogue/variants/" + s.water + "/bundle-items/" + id; }},
      {"ligne de vente", [&] { return s.add(sale, s.soap, 1)["items"].back()["id"].get<std::string>(); },
       [&](const std::string& id) { return "/api/v1/pos/sales/" + sale + "/items/" + id; }},
  };
  for (const auto& c : cases) {
    // The row deleted is the newest of its kind, the one case where taking the highest id left
    // plus one would give its number again: with 12 deleted, the next must be at least 13.
    // Deleting before the second make also lets the bundle item and the sale line be created again
    // with the same content.
    const auto gone = c.make();
    auto removed = s.del(c.path(gone));
    ASSERT_LT(removed.status, 300) << c.what << " " << removed.body.dump();
    const auto next = c.make();
    EXPECT_GT(std::stoll(next), std::stoll(gone)) << c.what;
  }
}

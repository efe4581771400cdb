// Production over HTTP: completion through the stock ledger with its costs and batch, the refusals
// that change nothing, a chain and its child order, shares paying bonuses, the consolidated view.
#include "customers/rules.hpp"
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>
#include <set>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

const std::string kP = "/api/v1/production";

// A shop stocked for baking, with one recipe that turns flour and salt into bread, with bran as a
// by-product. The expected figures in the tests are worked from the quantities and prices set in
// its constructor, so changing one there changes them throughout.
struct Workshop {
  PosShop s;
  std::string flour, salt, bread, bran;
  std::string recipe;

  // The order counts: variants come first because stock entries and the recipe name their ids, and
  // the dearer flour comes in second so that last-purchase costing finds 2 000.
  Workshop() {
    flour = s.variant({{"name", "Farine"}, {"base_unit", "kg"}}, {{"display_price", "0"}, {"floor_price", "0"}});
    salt = s.variant({{"name", "Sel"}, {"base_unit", "kg"}}, {{"display_price", "0"}, {"floor_price", "0"}});
    bread = s.variant({{"name", "Pain"}}, {{"display_price", "2000"}, {"floor_price", "1500"}});
    bran = s.variant({{"name", "Son"}}, {{"display_price", "0"}, {"floor_price", "0"}});
    // Flour: 10 at 1 000 then 30 at 2 000 (weighted 1 750, last 2 000); salt: 5 at 3 000.
    restock(flour, "10", "1000");
    restock(flour, "30", "2000");
    restock(salt, "5", "3000");
    // The bonus rate is per unit of a worker's share: a share of 10 pays 1000.00. The chain test
    // switches the costing method later, before it completes its orders.
    profile({{"ingredient_cost_method", "weighted_average"}, {"production_bonus_rate", "100"}});
    recipe =
        make(kP + "/boms",
             {{"name", "Pain de mie"},
              {"output_variant_id", bread},
              {"output_quantity", 10},
              {"labor_cost", "1000"},
              {"overhead_cost", "500"},
              {"shelf_life_days", 3},
              {"components", {{{"variant_id", flour}, {"quantity", 5}}, {{"variant_id", salt}, {"quantity", 0.1}}}},
              {"by_products", {{{"variant_id", bran}, {"quantity", 1}, {"note", "pour les animaux"}}}},
              {"next_bom_id", nullptr}});
  }

  void restock(const std::string& variant, const std::string& qty, const std::string& cost) {
    auto a = s.post("/api/v1/stock/restock",
                    {{"store_id", s.store}, {"variant_id", variant}, {"quantity", qty}, {"unit_cost", cost}});
    PosShop::must(a.status == 201, "stock", a);
  }
  void profile(const json& fields) {
    auto a = s.patch("/api/v1/tenant/profile", fields);
    PosShop::must(a.status == 200, "profil", a);
  }
  // Posts something that must be created and returns its id, for recipes and orders as well as
  // payroll employees. The id has to be a JSON string, since the return converts it to one.
  std::string make(const std::string& path, const json& body) {
    auto a = s.post(path, body);
    PosShop::must(a.status == 201, path, a);
    return a.body["id"];
  }
  // The quantity is only what is planned; completion sends what was really made, and several tests
  // make more or less than planned. The default 25 is 2.5 runs of the workshop's recipe.
  std::string order(const std::string& bom, json quantity = 25) {
    return make(kP + "/orders", {{"bom_id", bom}, {"store_id", s.store}, {"planned_quantity", quantity}});
  }
  // Gives a JSON null when no row has the id, which is how the chain test sees that a deleted
  // recipe has left the list.
  json find(const std::string& path, const std::string& id) {
    for (const auto& row : s.get(path).body)
      if (row["id"] == id) return row;
    return nullptr;
  }
  // Every level of the store, by variant.
  std::map<std::string, std::string> levels() {
    std::map<std::string, std::string> out;
    for (const auto& row : s.get("/api/v1/stock/?store_id=" + s.store).body) out[row["variant_id"]] = row["quantity"];
    return out;
  }
  // What production and the stock hold, to show a refusal changed nothing.
  json state() {
    return {s.get(kP + "/boms").body, s.get(kP + "/orders").body, s.get(kP + "/batches").body,
            s.get("/api/v1/stock/movements").body, s.get("/api/v1/payroll/bonuses").body};
  }
};

std::string moved(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                  const std::string& variant) {
  // A variant without a level row counts as 0, so bran, which is never restocked, can be compared
  // from the first completion on.
  const auto b = before.contains(variant) ? before.at(variant) : "0";
  const auto a = after.contains(variant) ? after.at(variant) : "0";
  // Levels are decimal texts of thousandths: compare as such.
  const auto milli = [](const std::string& t) { return static_cast<long long>(std::llround(std::stod(t) * 1000)); };
  // Both levels become whole thousandths before the subtraction, rounded because a double may sit
  // just under its decimal value. Flour going from 40 to 27.5 gives 27500 - 40000 = -12500,
  // written as -12.5.
  const auto d = milli(a) - milli(b);
  return zelko::Quantity::from_milli(d).to_string();
}

}  // namespace

TEST(ProductionHttp, CompletionMovesTheLedgerCostsTheRunAndMakesABatch) {
  Workshop w;
  struct Case {
    const char* name;
    json body;
    std::string flour, salt, bran, unit_cost, total_cost;
  };
  // Materials at the weighted average (flour 1 750, salt 3 000) + 1 500 a run × 2.5 runs.
  const std::vector<Case> cases = {
      {"untouched lists",
       {{"produced_quantity", "25"}, {"consumptions", json::array()}, {"by_products", json::array()}},
       "-12.5",
       "-0.25",
       "2.5",
       "1055.00",
       "26375.00"},
      {"one component corrected",
       {{"produced_quantity", "25"},
        {"consumptions", {{{"variant_id", w.flour}, {"quantity", "13"}}}},
        {"by_products", json::array()}},
       "-13",
       "-0.25",
       "2.5",
       "1090.00",
       "27250.00"},
      {"an emptied field sent as 0",
       {{"produced_quantity", "25"},
        {"consumptions", {{{"variant_id", w.salt}, {"quantity", "0"}}}},
        {"by_products", json::array()}},
       "-12.5",
       "0",
       "2.5",
       "1025.00",
       "25625.00"},
      {"a by-product corrected",
       {{"produced_quantity", "25"},
        {"consumptions", json::array()},
        {"by_products", {{{"variant_id", w.bran}, {"quantity", "3"}}}}},
       "-12.5",
       "-0.25",
       "3",
       "1055.00",
       "26375.00"},
  };
  // The number part is held to exactly three digits, which fits here because only four batches are
  // made.
  const std::regex code(R"(LOT-\d{6}-\d{3})");
  std::set<std::string> codes;
  for (const auto& c : cases) {
    const auto id = w.order(w.recipe);
    // Read after the order is placed, so the difference covers the completion alone.
    const auto before = w.levels();
    auto done = w.s.post(kP + "/orders/" + id + "/complete", c.body);
    ASSERT_EQ(done.status, 200) << c.name << " " << done.body.dump();
    const auto after = w.levels();
    EXPECT_EQ(moved(before, after, w.flour), c.flour) << c.name;
    EXPECT_EQ(moved(before, after, w.salt), c.salt) << c.name;
    EXPECT_EQ(moved(before, after, w.bread), "25") << c.name;
    EXPECT_EQ(moved(before, after, w.bran), c.bran) << c.name;
    const auto o = w.find(kP + "/orders", id);
    EXPECT_EQ(o["status"], "completed") << c.name;
    EXPECT_EQ(o["produced_quantity"], 25) << c.name;
    // With the flour corrected to 13: 13 × 1 750 + 0.25 × 3 000 + 3 750 = 27 250, and 27 250 ÷ 25
    // = 1 090. Labour and overhead follow the 2.5 runs whatever was consumed.
    EXPECT_EQ(o["unit_cost"], c.unit_cost) << c.name;
    // Total for the whole run. Correcting the bran from 2.5 to 3 leaves it at 26 375: by-products
    // enter the stock without lowering the cost of the bread.
    EXPECT_EQ(o["total_cost"], c.total_cost) << c.name;
    const std::string batch_code = o["batch"]["batch_code"];
    EXPECT_TRUE(std::regex_match(batch_code, code)) << batch_code;
    EXPECT_TRUE(codes.insert(batch_code).second) << "one code per batch";
    // The batch, as the batches page reads it.
    json batch;
    // The batch starts as a JSON null and is filled only on a match, so the is_object check below
    // fails when the page does not list it.
    for (const auto& b : w.s.get(kP + "/batches").body)
      if (b["batch_code"] == batch_code) batch = b;
    ASSERT_TRUE(batch.is_object()) << c.name;
    EXPECT_EQ(batch["variant_id"], w.bread);
    EXPECT_EQ(batch["store_id"], w.s.store);
    EXPECT_EQ(batch["quantity"], 25);
    // The expected movement is text while the reply holds a number, so it is parsed first; 3 and
    // 3.0 compare equal as JSON numbers.
    EXPECT_EQ(batch["secondary_quantity"], json::parse(c.bran));
    const std::string made = batch["created_at"];
    // The three days are the recipe's shelf life, counted from the batch's own creation date and
    // not from the clock, so a test that runs across midnight still agrees.
    EXPECT_EQ(batch["expiry_date"], zelko::customers::add_days(made.substr(0, 10), 3));
    EXPECT_EQ(o["batch"]["expiry_date"], batch["expiry_date"]);
  }
  // Each movement is a production one, at the order's store, and the ledger's running sum holds.
  int out = 0, in = 0;
  for (const auto& m : w.s.get("/api/v1/stock/movements").body) {
    if (m["movement_type"] == "production_out") ++out;
    if (m["movement_type"] == "production_in") ++in;
    if (m["movement_type"].get<std::string>().starts_with("production")) {
      EXPECT_EQ(m["store_id"], w.s.store);
    }
  }
  EXPECT_EQ(out, 7) << "two components four times, less the salt sent as 0";
  EXPECT_EQ(in, 8) << "bread and bran four times";
}

// One completed order, one open order and a recipe leading into the workshop's own set the scene;
// then each call must give its status and exact message and leave the state as it was. The cases
// share that scene, which works only because none of them succeeds.
TEST(ProductionHttp, RefusalsAreFrenchAndChangeNothing) {
  Workshop w;
  const auto done = w.order(w.recipe);
  // The lists of consumptions and by-products may be left out altogether; the completion is still
  // expected to pass.
  ASSERT_EQ(w.s.post(kP + "/orders/" + done + "/complete", {{"produced_quantity", "10"}}).status, 200);
  // Stays a draft throughout: the bad completions are tried on it, and it is also what blocks the
  // deletion of its recipe.
  const auto open = w.order(w.recipe);
  const auto dough = w.s.variant({{"name", "Pâte"}}, {{"display_price", "0"}, {"floor_price", "0"}});
  // Its next step is the workshop's recipe, so pointing that recipe back here would close a loop
  // of two.
  const auto first = w.make(kP + "/boms", {{"name", "Pâte"},
                                           {"output_variant_id", dough},
                                           {"output_quantity", 1},
                                           {"components", {{{"variant_id", w.flour}, {"quantity", 1}}}},
                                           {"next_bom_id", w.recipe}});
  const auto cashier = w.s.p.user("cashier", "+224620000031");
  const json components = {{{"variant_id", w.flour}, {"quantity", 1}}};
  // Starts from a complete recipe body and replaces whole top-level fields, so a refusal can come
  // only from the field that the case spoils.
  auto recipe = [&](json patch) {
    json body = {{"name", "Essai"}, {"output_variant_id", w.bread}, {"output_quantity", 1}, {"components", components}};
    body.update(patch);
    return body;
  };
  // An edit that is acceptable but for its next step. The output variant is left out, as in the
  // edit that the chain test sends with success.
  const json recipe_edit = {
      {"name", "Pain de mie"}, {"output_quantity", 10}, {"components", components}, {"next_bom_id", first}};

  struct Case {
    const char* name;
    // Held as a function so that the request goes out inside the loop, between the two readings of
    // the state, and not while the table is being built.
    std::function<zelko::test::Answer()> call;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"complete twice",
       [&] {
         return w.s.post(kP + "/orders/" + done + "/complete", {{"produced_quantity", "10"}});
       },
       409, "Cet ordre est déjà fabriqué."},
      {"start a completed order", [&] { return w.s.post(kP + "/orders/" + done + "/start", json::object()); }, 409,
       "Cet ordre est déjà fabriqué."},
      {"cancel after completion", [&] { return w.s.post(kP + "/orders/" + done + "/cancel", json::object()); }, 409,
       "Cet ordre est déjà fabriqué : il ne peut plus être annulé."},
      {"produced 0",
       [&] {
         return w.s.post(kP + "/orders/" + open + "/complete", {{"produced_quantity", "0"}});
       },
       422, "La quantité produite doit être positive."},
      {"a foreign variant",
       [&] {
         return w.s.post(
             kP + "/orders/" + open + "/complete",
             {{"produced_quantity", "5"}, {"consumptions", {{{"variant_id", w.s.water}, {"quantity", "1"}}}}});
       },
       422, "Cet article ne fait pas partie de la nomenclature."},
      {"a negative consumption",
       [&] {
         return w.s.post(
             kP + "/orders/" + open + "/complete",
             {{"produced_quantity", "5"}, {"consumptions", {{{"variant_id", w.flour}, {"quantity", "-1"}}}}});
       },
       422, "Une quantité ne peut pas être négative."},
      {"an unknown order", [&] { return w.s.post(kP + "/orders/999/start", json::object()); }, 404,
       "Ordre de fabrication introuvable."},
      {"a blank name",
       [&] {
         return w.s.post(kP + "/boms", recipe({{"name", "  "}}));
       },
       400, "Le nom de la nomenclature est obligatoire."},
      {"no component",
       [&] {
         return w.s.post(kP + "/boms", recipe({{"components", json::array()}}));
       },
       400, "Ajoutez au moins un composant."},
      {"a yield of 0",
       [&] {
         return w.s.post(kP + "/boms", recipe({{"output_quantity", 0}}));
       },
       400, "Le rendement doit être supérieur à 0."},
      {"a component twice",
       [&] {
         return w.s.post(
             kP + "/boms",
             recipe({{"components",
                      {{{"variant_id", w.flour}, {"quantity", 1}}, {{"variant_id", w.flour}, {"quantity", 2}}}}}));
       },
       422, "« Farine — Standard » figure deux fois dans les composants."},
      {"an unknown output",
       [&] {
         return w.s.post(kP + "/boms", recipe({{"output_variant_id", "99999"}}));
       },
       422, "Produit fini introuvable."},
      {"a shelf life of 0",
       [&] {
         return w.s.post(kP + "/boms", recipe({{"shelf_life_days", 0}}));
       },
       400, "La péremption va de 1 à 36 500 jours."},
      {"a cycle", [&] { return w.s.patch(kP + "/boms/" + w.recipe, recipe_edit); }, 422,
       "Cette étape suivante crée une boucle."},
      {"its own next step",
       [&] {
         // Naming itself is also a loop, but it has its own message, so the self-reference has to
         // be told apart from the longer cycle above.
         auto self = recipe_edit;
         self["next_bom_id"] = w.recipe;
         return w.s.patch(kP + "/boms/" + w.recipe, self);
       },
       422, "Une nomenclature ne peut pas être sa propre étape suivante."},
      {"delete a recipe with an open order", [&] { return w.s.del(kP + "/boms/" + w.recipe); }, 409,
       "Des ordres de fabrication en brouillon ou en cours utilisent cette nomenclature."},
      {"an order of 0",
       [&] {
         return w.s.post(kP + "/orders", {{"bom_id", w.recipe}, {"store_id", w.s.store}, {"planned_quantity", 0}});
       },
       400, "La quantité doit être supérieure à 0."},
      {"an order in no store",
       [&] {
         return w.s.post(kP + "/orders", {{"bom_id", w.recipe}, {"store_id", "999"}, {"planned_quantity", 1}});
       },
       422, "Magasin introuvable."},
      {"a plan of no number", [&] { return w.s.get(kP + "/boms/" + w.recipe + "/plan?quantity=abc"); }, 400,
       "La quantité du plan doit être un nombre supérieur à 0."},
      {"a plan of 0", [&] { return w.s.get(kP + "/boms/" + w.recipe + "/plan?quantity=0"); }, 400,
       "La quantité du plan doit être un nombre supérieur à 0."},
      {"a cashier", [&] { return w.s.get(kP + "/boms", cashier.access); }, 403,
       "Accès refusé : votre rôle ne permet pas cette opération."},
  };
  for (const auto& c : cases) {
    // Read afresh for each case, so that a refusal which did change something is reported under
    // its own name and not again under those after it.
    const auto before = w.state();
    const auto a = c.call();
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.name;
    EXPECT_EQ(w.state(), before) << c.name << " changed something";
  }
}

// Links the bread recipe to a sandwich recipe, checks the plan, then completes a bread order and
// the sandwich order this opens. Costs carry over: the bread enters stock at its production cost
// and is consumed at that cost one step later. The last part deletes the second recipe and looks
// at what still refers to it.
TEST(ProductionHttp, AChainPlansItsStepsAndCompletionOpensTheNextOrder) {
  Workshop w;
  // Sandwiches: 2 bread and 1 salt make 4, valued by the last entry: the bread at the cost its
  // production gave it.
  const auto sandwich = w.s.variant({{"name", "Sandwich"}}, {{"display_price", "0"}, {"floor_price", "0"}});
  const auto next = w.make(
      kP + "/boms",
      {{"name", "Sandwich"},
       {"output_variant_id", sandwich},
       {"output_quantity", 4},
       {"components", {{{"variant_id", w.bread}, {"quantity", 2}}, {{"variant_id", w.salt}, {"quantity", 0.5}}}}});
  auto edit = w.s.get(kP + "/boms/" + w.recipe).body;
  edit["next_bom_id"] = next;
  // The rest of the fetched recipe goes back as it was read; only the output variant is taken out
  // of the edit.
  edit.erase("output_variant_id");
  ASSERT_EQ(w.s.patch(kP + "/boms/" + w.recipe, edit).status, 200);

  auto plan = w.s.get(kP + "/boms/" + w.recipe + "/plan?quantity=25");
  ASSERT_EQ(plan.status, 200) << plan.body.dump();
  ASSERT_EQ(plan.body.size(), 2u);
  EXPECT_EQ(plan.body[0]["bom_name"], "Pain de mie");
  EXPECT_EQ(plan.body[0]["output_quantity"], 25);
  EXPECT_EQ(plan.body[0]["components"][0],
            (json{{"variant_id", w.flour}, {"label", "Farine — Standard"}, {"needed", 12.5}}));
  EXPECT_EQ(plan.body[0]["by_products"][0]["quantity"], 2.5);
  EXPECT_EQ(plan.body[1]["output_quantity"], 50) << "25 bread ÷ 2 per run × 4";
  // The second step runs 25 ÷ 2 = 12.5 times, and 12.5 × 0.5 salt is 6.25.
  EXPECT_EQ(plan.body[1]["components"][1]["needed"], 6.25);

  // Set before the completions because the method is read when an order is completed: flour then
  // counts at 2 000 and no longer at the average of 1 750.
  w.profile({{"ingredient_cost_method", "last_purchase"}});
  // Planned at 10 but completed at 20, so the child order shows which figure it follows: 20 ÷ 2 ×
  // 4 = 40, where the planned 10 would have given 20.
  const auto parent = w.order(w.recipe, 10);
  ASSERT_EQ(w.s.post(kP + "/orders/" + parent + "/start", json::object()).status, 200);
  ASSERT_EQ(w.s.post(kP + "/orders/" + parent + "/complete", {{"produced_quantity", "20"}}).status, 200);
  // Flour at its last entry (2 000): 10 × 2 000 + 0.2 × 3 000 + 1 500 × 2 = 23 600 for 20: 1 180 each.
  EXPECT_EQ(w.find(kP + "/orders", parent)["unit_cost"], "1180.00");
  json child;
  // The completion's own answer is not used for this; the child is recognised by its link to the
  // parent, and the variable stays null if no order has it.
  for (const auto& o : w.s.get(kP + "/orders").body)
    if (o["parent_order_id"] == parent) child = o;
  ASSERT_TRUE(child.is_object()) << "the next step's order";
  EXPECT_EQ(child["status"], "draft");
  EXPECT_EQ(child["bom_id"], next);
  EXPECT_EQ(child["planned_quantity"], 40) << "what the plan gives for the 20 made";
  EXPECT_EQ(child["store_id"], w.s.store);
  // 8 sandwiches: 4 bread at 1 180 + 1 salt at 3 000 = 7 720, 965 each.
  ASSERT_EQ(
      w.s.post(kP + "/orders/" + child["id"].get<std::string>() + "/complete", {{"produced_quantity", "8"}}).status,
      200);
  EXPECT_EQ(w.find(kP + "/orders", child["id"])["unit_cost"], "965.00");

  // Deleted, the next step leaves the list, ends the chain, and its orders keep its name.
  ASSERT_EQ(w.s.del(kP + "/boms/" + next).status, 200);
  EXPECT_TRUE(w.find(kP + "/boms", next).is_null());
  // The recipe still holds the id of the deleted step, yet the plan stops before it and keeps its
  // own step.
  EXPECT_EQ(w.s.get(kP + "/boms/" + w.recipe + "/plan?quantity=25").body.size(), 1u);
  EXPECT_EQ(w.find(kP + "/orders", child["id"])["bom_name"], "Sandwich");
  EXPECT_EQ(w.s.get(kP + "/boms/" + next).status, 404);
  // Its edit keeps the deleted step it had; choosing it anew elsewhere is refused.
  edit["name"] = "Pain de mie complet";
  EXPECT_EQ(w.s.patch(kP + "/boms/" + w.recipe, edit).status, 200);
  EXPECT_EQ(w.s.get(kP + "/boms/" + w.recipe).body["next_bom_id"], next);
  auto other = w.s.post(kP + "/boms", {{"name", "Autre"},
                                       {"output_variant_id", w.bran},
                                       {"output_quantity", 1},
                                       {"components", {{{"variant_id", w.flour}, {"quantity", 1}}}},
                                       {"next_bom_id", next}});
  // The same deleted id that the edit above was allowed to keep is refused here, because this
  // recipe never had it.
  EXPECT_EQ(other.status, 422);
  EXPECT_EQ(other.message(), "Étape suivante introuvable.");
}

// Follows one batch through its shares: set, replaced, taken by a pay run, then edited again. The
// order of the calls matters, since a bonus can be dropped or rewritten until the pay run takes it
// and is fixed afterwards.
TEST(ProductionHttp, SharesAreReplacedWithTheirBonusesAndAPaidOneStays) {
  Workshop w;
  const auto order = w.order(w.recipe);
  ASSERT_EQ(w.s.post(kP + "/orders/" + order + "/complete", {{"produced_quantity", "20"}}).status, 200);
  // The workshop has completed one order so far, so the first batch listed is the one it made.
  const auto batch = w.s.get(kP + "/batches").body[0];
  const std::string id = batch["id"], code = batch["batch_code"];
  const auto employee = [&](const std::string& name) {
    return w.make("/api/v1/payroll/employees", {{"name", name}, {"base_salary", "100000"}});
  };
  const auto awa = employee("Awa"), binta = employee("Binta"), gone = employee("Fanta");
  // The employee has to exist before being made inactive; the refusal near the end names her.
  ASSERT_EQ(w.s.patch("/api/v1/payroll/employees/" + gone, {{"is_active", false}}).status, 200);
  // A PUT sends the whole list of shares and not an addition to it: anyone left out loses her
  // share and, while unpaid, the bonus that goes with it.
  const auto shares = [&](json list) {
    return w.s.p.api().put(kP + "/batches/" + id + "/contributions", {{"contributions", list}}, w.s.token);
  };
  // Production bonuses by employee, newest first: amount, and whether a run took it.
  const auto bonuses = [&] {
    // An employee without a bonus has no key at all, so comparing the whole map also proves that a
    // dropped share left nothing behind.
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& b : w.s.get("/api/v1/payroll/bonuses").body) {
      EXPECT_EQ(b["source_type"], "production");
      EXPECT_EQ(b["reference"], code);
      out[b["employee_id"]].push_back(b["amount"].get<std::string>() +
                                      (b["payroll_item_id"].is_null() ? "" : " payée"));
    }
    return out;
  };

  ASSERT_EQ(shares({{{"employee_id", awa}, {"quantity", "10"}}, {{"employee_id", binta}, {"quantity", "5.5"}}}).status,
            200);
  // At 100 a unit, 10 units pay 1000.00 and 5.5 units pay 550.00.
  EXPECT_EQ(bonuses(), (std::map<std::string, std::vector<std::string>>{{awa, {"1000.00"}}, {binta, {"550.00"}}}));
  // Replaced: the unpaid bonuses go with their shares, never added twice.
  auto replaced = shares({{{"employee_id", awa}, {"quantity", "12"}}});
  ASSERT_EQ(replaced.status, 200);
  EXPECT_EQ(replaced.body.size(), 1u);
  EXPECT_EQ(bonuses(), (std::map<std::string, std::vector<std::string>>{{awa, {"1200.00"}}}));
  // More than the batch holds (20 + 2.5) is accepted.
  ASSERT_EQ(shares({{{"employee_id", awa}, {"quantity", "12"}}, {{"employee_id", binta}, {"quantity", "30"}}}).status,
            200);

  // A pay run takes both bonuses; then neither share may change or go.
  ASSERT_EQ(w.s.post("/api/v1/payroll/runs", {{"period", "2026-01"}}).status, 201);
  // The amounts are unchanged; only the link to a payroll item is new, and the helper shows it as
  // a suffix.
  EXPECT_EQ(bonuses(),
            (std::map<std::string, std::vector<std::string>>{{awa, {"1200.00 payée"}}, {binta, {"3000.00 payée"}}}));
  const auto before = w.state();
  // Binta's paid share is repeated exactly as it was, so leaving out Awa's is the only reason for
  // the refusal.
  auto refused = shares({{{"employee_id", binta}, {"quantity", "30"}}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.message(), "La prime de Awa est déjà rattachée à un cycle de paie : sa part ne peut plus changer.");
  EXPECT_EQ(w.state(), before);
  // Kept as they were, a new share beside them pays only itself.
  ASSERT_EQ(shares({{{"employee_id", awa}, {"quantity", "12"}},
                    {{"employee_id", binta}, {"quantity", "30"}},
                    {{"employee_id", binta}, {"quantity", "1"}}})
                .status,
            200);
  // The extra unit is a second share for Binta with its own bonus of 100.00. It comes before the
  // paid one because the list goes newest first.
  EXPECT_EQ(bonuses(), (std::map<std::string, std::vector<std::string>>{{awa, {"1200.00 payée"}},
                                                                        {binta, {"100.00", "3000.00 payée"}}}));

  // The list also leaves out the two paid shares, yet the answer is 422 and not 409: the employee
  // is checked before the paid bonuses are. The zero quantity below is refused in the same order.
  auto inactive = shares({{{"employee_id", gone}, {"quantity", "1"}}});
  EXPECT_EQ(inactive.status, 422);
  EXPECT_EQ(inactive.message(), "Fanta n'est plus active : choisissez une employée active.");
  EXPECT_EQ(shares({{{"employee_id", awa}, {"quantity", "0"}}}).status, 422);
  EXPECT_EQ(w.s.get(kP + "/batches/999/contributions").status, 404);
}

// Builds up one product through production, a register sale, a return, a wholesale delivery and a
// transfer, and a second through production alone, then reads both rows. Each kind of movement has
// its own quantity, so a figure counted in the wrong column shows.
TEST(ProductionHttp, TheConsolidatedViewFollowsWhatWasMadeAndSold) {
  Workshop w;
  // Two orders of one recipe, 25 and 5, must add up to a single row of 30 produced.
  for (const char* made : {"25", "5"}) {
    const auto order = w.order(w.recipe);
    ASSERT_EQ(w.s.post(kP + "/orders/" + order + "/complete", {{"produced_quantity", made}}).status, 200);
  }
  // A second product, never sold: its row keeps its own figures, and the rows go by label.
  const auto cake = w.s.variant({{"name", "Galette"}}, {{"display_price", "500"}, {"floor_price", "400"}});
  const auto cakes = w.make(kP + "/boms", {{"name", "Galette"},
                                           {"output_variant_id", cake},
                                           {"output_quantity", 4},
                                           {"components", {{{"variant_id", w.flour}, {"quantity", 1}}}}});
  const auto cake_order = w.order(cakes, 4);
  ASSERT_EQ(w.s.post(kP + "/orders/" + cake_order + "/complete", {{"produced_quantity", "4"}}).status, 200);
  // 3 sold at the register, 1 brought back.
  const auto sale = w.s.new_sale();
  w.s.add(sale, w.bread, 3);
  // The amount due is read from the sale and paid in full before checkout, so the test does not
  // have to work out the price itself.
  const std::string due = w.s.get("/api/v1/pos/sales/" + sale).body["balance_due"];
  ASSERT_EQ(w.s.pay(sale, "cash", due, "k-" + sale).status, 200);
  ASSERT_EQ(w.s.post("/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  // The return has to name the line of the sale and not the variant, so the line's id is fetched
  // after checkout.
  const std::string item = w.s.get("/api/v1/pos/sales/" + sale).body["items"][0]["id"];
  ASSERT_EQ(
      w.s.post("/api/v1/pos/sales/" + sale + "/returns", {{"lines", {{{"sale_item_id", item}, {"quantity", "1"}}}},
                                                          {"refund_mode", "cash"},
                                                          {"account_id", w.s.accounts["cash"]}})
          .status,
      201);
  // 6 delivered to a shop on a customer order: sold wholesale.
  const auto shop = w.s.post("/api/v1/customers",
                             {{"full_name", "Boutique Kaba"}, {"phone", "+224620100001"}, {"customer_type", "b2b"}});
  ASSERT_EQ(shop.status, 201) << shop.body.dump();
  const auto placed = w.s.post("/api/v1/distribution/orders",
                               {{"customer_id", shop.body["id"]},
                                {"store_id", w.s.store},
                                {"on_credit", false},
                                {"lines", {{{"variant_id", w.bread}, {"quantity", 6}, {"unit_price", "1800"}}}}});
  ASSERT_EQ(placed.status, 201) << placed.body.dump();
  const std::string placed_id = placed.body["id"];
  // The order is confirmed before it is delivered, and the delivery names the order's own line id,
  // taken from the answer that created it.
  ASSERT_EQ(w.s.post("/api/v1/distribution/orders/" + placed_id + "/confirm", json::object()).status, 200);
  const auto note = w.s.post("/api/v1/distribution/orders/" + placed_id + "/deliver",
                             {{"lines", {{{"item_id", placed.body["items"][0]["id"]}, {"qty", 6}}}}});
  ASSERT_EQ(note.status, 201) << note.body.dump();
  // Bread moved to the other store still counts as on hand.
  ASSERT_EQ(w.s.post("/api/v1/stock/transfer", {{"source_store_id", w.s.store},
                                                {"target_store_id", w.s.p.store_ids()[1]},
                                                {"variant_id", w.bread},
                                                {"quantity", 4}})
                .status,
            200);
  auto view = w.s.get(kP + "/consolidated");
  ASSERT_EQ(view.status, 200);
  // Flour and salt have stock and movements too but were not made here, so they must have no row;
  // the size is also checked before the two rows are read by index.
  ASSERT_EQ(view.body.size(), 2u) << "only what production made: " << view.body.dump();
  EXPECT_EQ(view.body[0], (json{{"variant_id", cake},
                                {"label", "Galette — Standard"},
                                {"produced", 4},
                                {"on_hand", 4},
                                {"wholesale_sold", 0},
                                {"retail_sold", 0}}));
  // On hand is 30 made - 3 sold + 1 returned - 6 delivered = 22, and the 4 moved to another store
  // change nothing in that sum. Retail is net of the return, 3 - 1 = 2, and the delivery counts as
  // wholesale only.
  EXPECT_EQ(view.body[1], (json{{"variant_id", w.bread},
                                {"label", "Pain — Standard"},
                                {"produced", 30},
                                {"on_hand", 22},
                                {"wholesale_sold", 6},
                                {"retail_sold", 2}}));
}

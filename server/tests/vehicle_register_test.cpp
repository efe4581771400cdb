// One vehicle per identity: the same make, model and trim (trimmed, case aside) and the same years
// are one vehicle, whether typed in the register, in a fitment or in an import.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Provisioned;

namespace {

json vehicle(const std::string& make, const std::string& model, json from, json to, json trim) {
  return {{"make", make}, {"model", model}, {"year_from", from}, {"year_to", to}, {"trim", trim}};
}

}  // namespace

TEST(VehicleRegister, OneVehiclePerIdentity) {
  Provisioned p;
  const auto token = p.admin().access;
  const std::string vehicles = "/api/v1/catalogue/vehicles";
  const auto first = p.api().post(vehicles, vehicle("Toyota", "Hilux", 2012, 2015, "4x4 Diesel"), token);
  ASSERT_EQ(first.status, 201);

  struct Case {
    std::string what;
    json body;
    int status;
  } cases[] = {
      {"the same vehicle", vehicle("Toyota", "Hilux", 2012, 2015, "4x4 Diesel"), 409},
      {"apart from case and blanks", vehicle(" TOYOTA", "hilux ", 2012, 2015, " 4X4 diesel "), 409},
      {"other years", vehicle("Toyota", "Hilux", 2016, 2020, "4x4 Diesel"), 201},
      {"a year missing", vehicle("Toyota", "Hilux", 2012, nullptr, "4x4 Diesel"), 201},
      {"another trim", vehicle("Toyota", "Hilux", 2012, 2015, "4x2 Essence"), 201},
      {"no trim", vehicle("Toyota", "Hilux", 2012, 2015, nullptr), 201},
      {"no trim again, as a blank one", vehicle("toyota", "HILUX", 2012, 2015, "  "), 409},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto a = p.api().post(vehicles, c.body, token);
    EXPECT_EQ(a.status, c.status) << a.body.dump();
    if (c.status == 409) {
      EXPECT_EQ(a.body["message"], "Ce véhicule existe déjà.");
    }
  }
  EXPECT_EQ(p.api().get(vehicles, token).body.size(), 5u);

  // A fitment typed with the fields of a registered vehicle reuses it, so the same vehicle twice
  // on one variant is refused.
  auto made = p.api().post(
      "/api/v1/catalogue/products",
      {{"name", "Filtre à huile"}, {"variants", {{{"display_price", "45000"}, {"floor_price", "40000"}}}}}, token);
  ASSERT_EQ(made.status, 201);
  const std::string fitments =
      "/api/v1/catalogue/variants/" + made.body["variants"][0]["id"].get<std::string>() + "/fitments";
  json typed = vehicle("toyota ", " Hilux", 2012, 2015, "4X4 DIESEL");
  typed["note"] = nullptr;
  ASSERT_EQ(p.api().post(fitments, typed, token).status, 201);
  EXPECT_EQ(p.api().get(vehicles, token).body.size(), 5u);
  const auto fitted = p.api().get(fitments, token).body;
  ASSERT_EQ(fitted.size(), 1u);
  EXPECT_EQ(fitted[0]["vehicle_id"], first.body["id"]);
  auto again = p.api().post(fitments, typed, token);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.body["message"], "Cet article est déjà déclaré compatible avec ce véhicule.");
}

// Merging a variant into another over HTTP: each store's stock converted by the factor, to the
// thousandth, added to what the kept variant holds.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Provisioned;

namespace {

// Quantities are decimal strings, compared as text with the answers, so the expected form matters
// as well as the value: "0.5", not "0.500". `credited` is what the merge adds; `target_after` is
// that plus `target_stock`.
struct Case {
  const char* source_stock;
  const char* target_stock;  // nullptr: none yet
  const char* factor;
  const char* credited;
  const char* target_after;
};

}  // namespace

TEST(StockMerge, ConvertsEachStoresStockToTheThousandthAndAddsItToTheKeptVariant) {
  Provisioned p{{"Magasin Centre"}};
  const auto token = p.admin().access;
  const auto store = p.store_ids()[0];
  // Three decimals of precision let the cases use stocks as small as 0.001. A failure throws,
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  auto variant = [&](const std::string& name) {
    auto a = p.api().post("/api/v1/catalogue/products",
                          {{"name", name},
                           {"base_unit", "kg"},
                           {"quantity_precision", 3},
                           {"variants", {{{"display_price", "1000"}, {"floor_price", "0"}}}}},
                          token);
    if (a.status != 201) throw std::runtime_error(a.body.dump());
    return a.body["variants"][0]["id"].get<std::string>();
  };
  auto restock = [&](const std::string& v, const char* quantity) {
    auto a =
        p.api().post("/api/v1/stock/restock", {{"store_id", store}, {"variant_id", v}, {"quantity", quantity}}, token);
    ASSERT_EQ(a.status, 201) << a.body.dump();
  };
  // Tells a variant with no row ("absent") from one whose row holds "0".
  auto level = [&](const std::string& v) {
    for (const auto& r : p.api().get("/api/v1/stock/?store_id=" + store, token).body)
      if (r["variant_id"] == v) return r["quantity"].get<std::string>();
    return std::string("absent");
  };

  const Case cases[] = {
      {"1.5", nullptr, "0.333", "0.5", "0.5"},                                   // 0.4995 rounds half away from zero
      {"0.001", nullptr, "0.5", "0.001", "0.001"},                               // 0.0005 likewise
      {"3", nullptr, "0.333", "0.999", "0.999"},   {"1.5", "2", "2", "3", "5"},  // added to the kept variant's stock
      {"7", nullptr, "1000", "7000", "7000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source_stock) + " × " + c.factor);
    // Each case gets a new pair of variants, so no stock carries over from the previous one. The
    // source is initialised before the target, so both names bear the same number.
    const auto source = variant("Source " + std::to_string(++n)), target = variant("Cible " + std::to_string(n));
    restock(source, c.source_stock);
    // Without this restock the kept variant has no stock yet, and the merge alone must give it its
    // level.
    if (c.target_stock) restock(target, c.target_stock);
    auto m = p.api().post("/api/v1/stock/merge",
                          {{"source_variant_id", source}, {"target_variant_id", target}, {"factor", c.factor}}, token);
    ASSERT_EQ(m.status, 200) << m.body.dump();
    // One entry, for the single store that holds the source.
    ASSERT_EQ(m.body["moved"].size(), 1u);
    EXPECT_EQ(m.body["moved"][0]["source_qty"], json(c.source_stock));
    EXPECT_EQ(m.body["moved"][0]["target_qty"], json(c.credited));
    EXPECT_EQ(level(target), c.target_after);
    // The emptied source keeps its row at 0; "absent" would fail here.
    EXPECT_EQ(level(source), "0");
  }
}

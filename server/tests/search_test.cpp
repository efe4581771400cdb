// The global search: products by name words and codes, customers by name, code or phone digits.
#include "support/api.hpp"

#include <gtest/gtest.h>

#include "search/rules.hpp"

using zelko::test::Provisioned;

namespace {

// Inserts one product and a variant for each pair of SKU and barcode. Either code may be an empty
// string.
void add_product(zelko::db::Connection& db, const std::string& name, const std::string& category,
                 const std::vector<std::pair<std::string, std::string>>& codes, bool active = true) {
  zelko::db::Statement(db, "INSERT INTO products (name, category, is_active, created_at) VALUES (?, ?, ?, 'now')")
      .bind_all(name, category, active)
      .run();
  // Read before the variants go in: each later insert changes the connection's last id, and the
  // second variant would be tied to the wrong product.
  const auto id = db.last_insert_id();
  for (const auto& [sku, barcode] : codes)
    zelko::db::Statement(db, "INSERT INTO variants (product_id, sku, barcode, display_price) VALUES (?, ?, ?, 100)")
        .bind_all(id, sku, barcode)
        .run();
}

// Keeps the hits in the order of the answer, so comparing with a list checks the ranking as well
// as the content. The field must hold a string, otherwise the conversion throws.
std::vector<std::string> names(const nlohmann::json& hits, const char* field) {
  std::vector<std::string> out;
  for (const auto& h : hits) out.push_back(h[field]);
  return out;
}

}  // namespace

TEST(SearchQuery, EachWordBecomesAQuotedPrefix) {
  EXPECT_EQ(zelko::search::fts_prefix_query("ciment port"), "\"ciment\"* \"port\"*");
  // Quotes, stars and dashes typed by the user are dropped and OR is quoted, so that it is
  // searched as a word and not obeyed as a full-text operator.
  EXPECT_EQ(zelko::search::fts_prefix_query("\"ci* OR -x"), "\"ci\"* \"OR\"* \"x\"");
  EXPECT_EQ(zelko::search::fts_prefix_query("crème"), "\"crème\"*");
  // Input with no letter or digit gives an empty query.
  EXPECT_EQ(zelko::search::fts_prefix_query(" *-\" "), "");
  // One-character words are matched whole, without the star. "é" is two bytes in UTF-8 but still
  // one character, so the length has to be counted in characters.
  EXPECT_EQ(zelko::search::fts_prefix_query("vis 8 é"), "\"vis\"* \"8\" \"é\"");
}

TEST(Search, FindsProductsByNameWordsAndCodes) {
  Provisioned p;
  p.seed([](zelko::db::Connection& db) {
    add_product(db, "Ciment Portland 50 kg", "Matériaux", {{"CIM-50", "6111000000012"}});
    // Both SKUs start with "CL-8", yet the search for cl-8 expects the product once, not once per
    // variant.
    add_product(db, "Clou acier 8 cm", "Quincaillerie", {{"CL-8", ""}, {"CL-8B", ""}});
    add_product(db, "Crème hydratante", "", {{"", ""}});
    // An inactive product that matches "cim" by name and by SKU. Its absence from the results
    // shows that the active flag is applied.
    add_product(db, "Ciment ancien", "Matériaux", {{"CIM-OLD", ""}}, false);
    // Nine matches are more than the default limit and more than the limit=3 of one case, so both
    // cuts can be seen.
    for (int i = 1; i <= 9; ++i) add_product(db, "Peinture blanche " + std::to_string(i), "Peinture", {{"", ""}});
  });
  const auto token = p.admin().access;
  struct Case {
    std::string query;
    std::vector<std::string> want;
  } cases[] = {
      {"q=cim", {"Ciment Portland 50 kg"}},
      {"q=ciment%20port", {"Ciment Portland 50 kg"}},
      {"q=creme", {"Crème hydratante"}},
      {"q=6111000000012", {"Ciment Portland 50 kg"}},
      {"q=cl-8", {"Clou acier 8 cm"}},
      {"q=clou%208", {"Clou acier 8 cm"}},
      {"q=c", {}},
      {"q=%22ci*", {"Ciment Portland 50 kg"}},
      {"q=zzz", {}},
      {"q=pein&limit=3", {"Peinture blanche 1", "Peinture blanche 2", "Peinture blanche 3"}},
  };
  // The table covers accents left out ("creme" finds "Crème"), a full barcode, a SKU in lower
  // case, and a decoded quote and star that must not break the query. A single letter gives
  // nothing.
  for (const auto& c : cases) {
    auto a = p.api().get("/api/v1/search/products?" + c.query, token);
    // A search without hits is still a 200 with an empty list.
    ASSERT_EQ(a.status, 200) << c.query;
    EXPECT_EQ(names(a.body, "name"), c.want) << c.query;
  }
  auto paged = p.api().get("/api/v1/search/products?q=peinture", token);
  // Nine products match and no limit is given: six come back.
  EXPECT_EQ(paged.body.size(), 6u);
  EXPECT_EQ(paged.body[0]["category"], "Peinture");
  auto crème = p.api().get("/api/v1/search/products?q=creme", token);
  EXPECT_EQ(crème.body[0]["category"], "");
  EXPECT_TRUE(crème.body[0]["id"].is_string());
  EXPECT_EQ(p.api().get("/api/v1/search/products?q=cim").status, 401);
}

TEST(Search, FindsCustomersByNameCodeOrPhoneDigits) {
  Provisioned p;
  p.seed([](zelko::db::Connection& db) {
    // Amounts and rates are stored in hundredths: -5000 is answered as "-50.00" and a rate of 250
    // as "2.5". Mamadou is inserted first, so the unfiltered list, which expects Aissatou first,
    // cannot pass on insertion order.
    zelko::db::Statement(db,
                         "INSERT INTO customers (code, full_name, phone, customer_type, discount_rate, credit_balance,"
                         " created_at) VALUES ('C-0001', 'Mamadou Diallo', '+224 620 11 22 33', 'retail', 0, 150000,"
                         " 'now'), ('C-0002', 'Aissatou Barry', '+224 621 44 55 66', 'b2b', 250, -5000, 'now')")
        .run();
  });
  auto cashier = p.user("cashier", "+224620000003");
  struct Case {
    std::string search;
    std::vector<std::string> want;
  } cases[] = {
      {"?search=diallo", {"Mamadou Diallo"}},
      {"?search=62011", {"Mamadou Diallo"}},
      {"?search=C-0002", {"Aissatou Barry"}},
      {"?search=d", {}},
      {"?search=50%25", {}},
      {"", {"Aissatou Barry", "Mamadou Diallo"}},
      {"?search=%20ba", {"Aissatou Barry"}},
  };
  // "62011" must match "+224 620 11 22 33" across the blanks, so phones are compared by their
  // digits. "50%25" decodes to "50%" and finds nobody, "d" is too short, and the leading blank in
  // "%20ba" is ignored.
  for (const auto& c : cases) {
    auto a = p.api().get("/api/v1/customers/" + c.search, cashier.access);
    ASSERT_EQ(a.status, 200) << c.search;
    EXPECT_EQ(names(a.body, "full_name"), c.want) << c.search;
  }
  // at(0) throws on an empty array, so a search that finds nobody fails here and not in the lines
  // below.
  auto barry = p.api().get("/api/v1/customers/?search=barry", cashier.access).body.at(0);
  EXPECT_EQ(barry["code"], "C-0002");
  EXPECT_EQ(barry["customer_type"], "b2b");
  EXPECT_EQ(barry["discount_rate"], "2.5");
  EXPECT_EQ(barry["credit_balance"], "-50.00");
  EXPECT_EQ(barry["loyalty_points"], 0);
  EXPECT_EQ(barry["whatsapp_opt_in"], false);
  // The address was not given in the insert and comes back as null, unlike the points and the
  // opt-in, which have 0 and false.
  EXPECT_EQ(barry["address"], nullptr);
  EXPECT_EQ(p.api().get("/api/v1/customers/").status, 401);
}

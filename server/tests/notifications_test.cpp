// Alerts computed from the data, and files served behind the bearer token.
#include "files/records.hpp"
#include "notifications/rules.hpp"
#include "support/api.hpp"

#include <gtest/gtest.h>

using zelko::test::Provisioned;

TEST(Notifications, CustomerCreditGivesUrgentThenWatchThenSummary) {
  Provisioned p;
  // With no customers, the answer is an empty array.
  EXPECT_EQ(p.api().get("/api/v1/notifications/", p.admin().access).body, nlohmann::json::array());
  std::string big, medium;
  p.seed([&](zelko::db::Connection& db) {
    // Inserted from smallest to largest debt, so the expected order cannot simply come from the
    // order of insertion. The last customer has a negative balance: the shop owes him.
    for (auto [name, gnf] : {std::pair{"Petit Client", 10'000}, std::pair{"Moyen Client", 1'200'000},
                             std::pair{"Gros Client", 3'000'000}, std::pair{"Client Avoir", -5'000}}) {
      // Balances are stored in cents, hence the factor of 100.
      zelko::db::Statement(db, "INSERT INTO customers (full_name, credit_balance, created_at) VALUES (?, ?, 'now')")
          .bind_all(std::string(name), static_cast<std::int64_t>(gnf) * 100)
          .run();
      // The id must be read right after its own insert, before the next one replaces it. It is
      // kept as text, the form the API returns.
      if (std::string(name) == "Gros Client") big = std::to_string(db.last_insert_id());
      if (std::string(name) == "Moyen Client") medium = std::to_string(db.last_insert_id());
    }
  });
  auto manager = p.user("manager", "+224620000002");
  auto a = p.api().get("/api/v1/notifications/", manager.access);
  ASSERT_EQ(a.status, 200);
  // Array order counts. The 10,000 GNF debt gets no alert of its own but enters the summary:
  // 10,000 + 1,200,000 + 3,000,000 = 4,210,000 for 3 customers. The negative balance is neither
  // counted nor deducted.
  EXPECT_EQ(a.body, (nlohmann::json::array({
                        {{"type", "high_credit"},
                         {"severity", "danger"},
                         {"title", "Créance élevée : Gros Client"},
                         {"message", "Gros Client doit 3 000 000 GNF."},
                         {"customer_id", big}},
                        {{"type", "high_credit"},
                         {"severity", "warning"},
                         {"title", "Créance élevée : Moyen Client"},
                         {"message", "Moyen Client doit 1 200 000 GNF."},
                         {"customer_id", medium}},
                        {{"type", "credit_summary"},
                         {"severity", "info"},
                         {"title", "Créances clients"},
                         {"message", "3 clients doivent au total 4 210 000 GNF."}},
                    })));
  // A known user without the right role gets 403, a request without a token 401.
  auto cashier = p.user("cashier", "+224620000003");
  EXPECT_EQ(p.api().get("/api/v1/notifications/", cashier.access).status, 403);
  EXPECT_EQ(p.api().get("/api/v1/notifications/").status, 401);
}

TEST(Notifications, GroupsDigitsTheFrenchWay) {
  EXPECT_EQ(zelko::notifications::group_digits(0), "0");
  EXPECT_EQ(zelko::notifications::group_digits(999), "999");
  EXPECT_EQ(zelko::notifications::group_digits(1000), "1 000");
  // The minus sign takes no part in the grouping by three.
  EXPECT_EQ(zelko::notifications::group_digits(-1234567), "-1 234 567");
}

TEST(Files, TheCompanyLogoIsServedOnlyWithASession) {
  Provisioned p;
  // The length is given explicitly: 8 signature bytes plus the 6 of "-logo-".
  const std::string png("\x89PNG\r\n\x1a\n-logo-", 14);
  p.seed([&](zelko::db::Connection& db) {
    // The file is stored first, because the tenant row refers to it by id.
    const auto id = zelko::files::store_file(db, png, "image/png");
    zelko::db::Statement(db, "UPDATE tenant SET logo_file_id = ?").bind(1, id).run();
  });
  auto me = p.api().get("/api/v1/auth/me", p.admin().access);
  // Uses the address the server hands out, so the link and the route are checked together.
  const std::string url = me.body["tenant_logo_url"];
  // The plain HTTP client gives access to the raw bytes and headers, as the answer is not JSON.
  auto client = p.server().client();
  auto logo = client->Get(url.c_str(), {{"Authorization", "Bearer " + p.admin().access}});
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->status, 200);
  EXPECT_EQ(logo->body, png);
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(client->Get(url.c_str())->status, 401);
  // With a valid token, an unknown file id is a 404.
  EXPECT_EQ(p.api().get("/api/v1/files/999", p.admin().access).status, 404);
}

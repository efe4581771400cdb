// The users family against the real server: who may change whom, the last admin, the PIN rules,
// the permission overrides and the temporary password.
#include "support/api.hpp"

#include <gtest/gtest.h>

using namespace zelko::test;

namespace {

std::string users(const std::string& id, const std::string& rest = {}) { return "/api/v1/auth/users/" + id + rest; }

nlohmann::json find_user(Provisioned& p, const std::string& id, const std::string& token) {
  for (const auto& u : p.api().get("/api/v1/auth/users", token).body)
    if (u["id"] == id) return u;
  return nullptr;
}

}  // namespace

TEST(Users, RankDecidesWhoMayActOnWhom) {
  Provisioned p;
  // The manager gets the right to manage accounts, so that only the ranks refuse.
  auto manager = p.user("manager", "+224620000002");
  ASSERT_EQ(p.api().put(users(manager.id, "/permissions"), {{"overrides", {{"users.manage", true}}}}, p.admin().access).status, 200);
  manager = [&] {
    auto login = p.sign_in(manager.phone, manager.password);
    manager.access = login.body["access_token"];
    return manager;
  }();
  auto other_manager = p.user("manager", "+224620000004");
  auto cashier = p.user("cashier", "+224620000003");
  auto admin2 = p.user("admin", "+224620000005");
  // The cashier who acts is never a target: a deactivation or a reset would end its session.
  auto acting_cashier = p.user("cashier", "+224620000007");

  struct Case {
    std::string actor, target, action;
    int status;
  } cases[] = {
      {"manager", "cashier", "rename", 200},       {"manager", "cashier", "deactivate", 200},
      {"manager", "cashier", "reset", 200},        {"manager", "cashier", "permissions", 200},
      {"manager", "cashier", "promote-manager", 403}, {"manager", "cashier", "promote-admin", 403},
      {"manager", "other_manager", "rename", 403}, {"manager", "other_manager", "deactivate", 403},
      {"manager", "other_manager", "reset", 403},  {"manager", "other_manager", "pin", 403},
      {"manager", "other_manager", "permissions", 403},
      {"manager", "admin2", "rename", 403},        {"manager", "admin2", "deactivate", 403},
      {"manager", "admin2", "reset", 403},         {"manager", "admin2", "pin", 403},
      {"manager", "self", "rename", 403},          {"manager", "self", "reset", 403},
      {"admin", "other_manager", "rename", 200},   {"admin", "other_manager", "pin", 200},
      {"admin", "admin2", "rename", 200},          {"admin", "admin2", "reset", 200},
      {"admin", "cashier", "pin", 400},            {"admin", "self", "reset", 403},
      {"admin", "self", "deactivate", 403},        {"admin", "self", "rename", 200},
      {"cashier", "cashier", "rename", 403},       {"cashier", "other_manager", "reset", 403},
  };
  for (const auto& c : cases) {
    const auto& actor = c.actor == "manager" ? manager : c.actor == "cashier" ? acting_cashier : p.admin();
    const std::string target = c.target == "self"            ? actor.id
                               : c.target == "cashier"       ? cashier.id
                               : c.target == "other_manager" ? other_manager.id
                                                             : admin2.id;
    Answer a;
    if (c.action == "rename") a = p.api().patch(users(target), {{"full_name", "Nouveau nom"}}, actor.access);
    else if (c.action == "deactivate") a = p.api().patch(users(target), {{"is_active", false}}, actor.access);
    else if (c.action == "reset") a = p.api().post(users(target, "/reset-password"), nullptr, actor.access);
    else if (c.action == "pin") a = p.api().patch(users(target), {{"pin", "4826"}}, actor.access);
    else if (c.action == "permissions")
      a = p.api().put(users(target, "/permissions"), {{"overrides", nlohmann::json::object()}}, actor.access);
    else a = p.api().patch(users(target), {{"role", c.action == "promote-admin" ? "admin" : "manager"}}, actor.access);
    EXPECT_EQ(a.status, c.status) << c.actor << " → " << c.target << ' ' << c.action << ' ' << a.body.dump();
    if (c.status >= 400) {
      EXPECT_FALSE(a.message().empty());
    }
    // Reactivate what a passing case put away, so the next cases act on an active account.
    if (c.action == "deactivate" && a.status == 200) p.api().patch(users(target), {{"is_active", true}}, p.admin().access);
  }
  // A refused role change changed nothing.
  EXPECT_EQ(find_user(p, cashier.id, p.admin().access)["role"], "cashier");
}

TEST(Users, TheLastActiveAdminStays) {
  Provisioned p;
  auto admin2 = p.user("admin", "+224620000005");
  // Two admins: one may demote the other, who is then the last one.
  ASSERT_EQ(p.api().patch(users(admin2.id), {{"role", "manager"}}, p.admin().access).status, 200);
  auto again = p.user("admin", "+224620000006");
  ASSERT_EQ(p.api().patch(users(p.admin().id), {{"is_active", false}}, again.access).status, 200);
  EXPECT_EQ(p.api().patch(users(again.id), {{"is_active", false}}, again.access).status, 403);
  auto demote = p.api().patch(users(again.id), {{"role", "manager"}}, again.access);
  EXPECT_EQ(demote.status, 400);
  EXPECT_EQ(demote.message(), "Il doit rester au moins un administrateur actif.");
  // The first admin is signed out now: the remaining one reads the list.
  EXPECT_EQ(find_user(p, again.id, again.access)["role"], "admin");
}

TEST(Users, PinPasswordAndPhoneRules) {
  Provisioned p;
  const nlohmann::json base = {{"full_name", "Mariama Bah"}, {"phone", "+224620000050"}, {"password", "assez-long"}};
  struct Case {
    nlohmann::json extra;
    int status;
  } cases[] = {
      {{{"role", "manager"}, {"pin", "123"}}, 400},        {{{"role", "manager"}, {"pin", "123456789"}}, 400},
      {{{"role", "cashier"}, {"pin", "1234"}}, 400},       {{{"role", "manager"}, {"pin", 1234}}, 400},
      {{{"role", "cashier"}, {"password", "court"}}, 400}, {{{"role", "manager"}, {"pin", "ab12cd34"}}, 201},
      {{{"role", "cashier"}}, 409},
  };
  for (const auto& c : cases) {
    auto body = base;
    body.update(c.extra);
    auto a = p.api().post("/api/v1/auth/users", body, p.admin().access);
    EXPECT_EQ(a.status, c.status) << c.extra.dump() << ' ' << a.body.dump();
  }
  // No reply carries a secret.
  for (const auto& u : p.api().get("/api/v1/auth/users", p.admin().access).body)
    for (const char* secret : {"password", "password_hash", "pin", "pin_hash"}) EXPECT_FALSE(u.contains(secret));
}

TEST(Users, OverridesKeepOnlyTheDifferencesFromTheRole) {
  Provisioned p;
  auto manager = p.user("manager", "+224620000002");
  auto read = [&] { return p.api().get(users(manager.id, "/permissions"), p.admin().access).body; };
  const auto before = read();
  ASSERT_TRUE(before["catalog"].contains("users.manage"));
  const auto defaults = before["role_defaults"];
  EXPECT_EQ(before["effective"], defaults);

  // Granting a default and refusing another keeps one difference; the default sent stays a default.
  auto put = p.api().put(users(manager.id, "/permissions"),
                         {{"overrides", {{"stores.manage", true}, {"pos.discount", false}, {"users.manage", true}}}},
                         p.admin().access);
  ASSERT_EQ(put.status, 200) << put.body.dump();
  const auto after = read();
  EXPECT_EQ(after["effective"], nlohmann::json({"users.manage", "stores.manage"}));
  // The signed-in manager now passes the users.manage test, and loses the discount.
  auto login = p.sign_in(manager.phone, manager.password);
  EXPECT_EQ(login.body["user"]["permissions"], after["effective"]);

  for (const auto& bad : {nlohmann::json{{"overrides", {{"nope", true}}}}, nlohmann::json{{"overrides", {{"users.manage", 1}}}},
                          nlohmann::json{{"overrides", "x"}}}) {
    EXPECT_EQ(p.api().put(users(manager.id, "/permissions"), bad, p.admin().access).status, 400) << bad.dump();
  }
  EXPECT_EQ(read()["effective"], after["effective"]);
}

TEST(Users, ResetGivesATemporaryPasswordOnceAndEndsTheOld) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003");
  auto client = p.server().client();
  httplib::Headers headers = {{"Authorization", "Bearer " + p.admin().access}};
  auto res = client->Post(users(cashier.id, "/reset-password"), headers, "", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  const std::string temporary = nlohmann::json::parse(res->body)["temporary_password"];
  EXPECT_EQ(p.sign_in(cashier.phone, cashier.password).status, 400);
  EXPECT_EQ(p.sign_in(cashier.phone, temporary).status, 200);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", cashier.access).status, 401);
}

TEST(Stores, AStoreWithAnOpenCashSessionStaysActive) {
  Provisioned p({"Magasin Centre", "Dépôt"});
  const auto store = p.store_ids().front();
  p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(db,
                         "INSERT INTO cash_sessions (store_id, user_id, opened_at, opening_float)"
                         " VALUES (?, ?, '2026-01-01T08:00:00Z', 0)")
        .bind_all(static_cast<std::int64_t>(std::stoll(store)), static_cast<std::int64_t>(std::stoll(p.admin().id)))
        .run();
  });
  auto refused = p.api().patch("/api/v1/stores/" + store, {{"is_active", false}}, p.admin().access);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "Ce magasin a une session de caisse ouverte : clôturez-la avant de le désactiver.");
  EXPECT_EQ(p.api().patch("/api/v1/stores/" + p.store_ids()[1], {{"is_active", false}}, p.admin().access).status, 200);
  for (const auto& s : p.api().get("/api/v1/stores/", p.admin().access).body)
    EXPECT_EQ(s["is_active"], s["id"] == store) << s.dump();
}

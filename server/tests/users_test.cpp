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
  ASSERT_EQ(p.api()
                .put(users(manager.id, "/permissions"), {{"overrides", {{"users.manage", true}}}}, p.admin().access)
                .status,
            200);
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
      {"manager", "cashier", "rename", 200},
      {"manager", "cashier", "deactivate", 200},
      {"manager", "cashier", "reset", 200},
      {"manager", "cashier", "permissions", 200},
      {"manager", "cashier", "promote-manager", 403},
      {"manager", "cashier", "promote-admin", 403},
      {"manager", "other_manager", "rename", 403},
      {"manager", "other_manager", "deactivate", 403},
      {"manager", "other_manager", "reset", 403},
      {"manager", "other_manager", "pin", 403},
      {"manager", "other_manager", "permissions", 403},
      {"manager", "admin2", "rename", 403},
      {"manager", "admin2", "deactivate", 403},
      {"manager", "admin2", "reset", 403},
      {"manager", "admin2", "pin", 403},
      {"manager", "self", "rename", 403},
      {"manager", "self", "reset", 403},
      {"admin", "other_manager", "rename", 200},
      {"admin", "other_manager", "pin", 200},
      {"admin", "admin2", "rename", 200},
      {"admin", "admin2", "reset", 200},
      {"admin", "cashier", "pin", 400},
      {"admin", "self", "reset", 403},
      {"admin", "self", "deactivate", 403},
      {"admin", "self", "rename", 200},
      {"cashier", "cashier", "rename", 403},
      {"cashier", "other_manager", "reset", 403},
  };
  for (const auto& c : cases) {
    const auto& actor = c.actor == "manager" ? manager : c.actor == "cashier" ? acting_cashier : p.admin();
    const std::string target = c.target == "self"            ? actor.id
                               : c.target == "cashier"       ? cashier.id
                               : c.target == "other_manager" ? other_manager.id
                                                             : admin2.id;
    Answer a;
    if (c.action == "rename")
      a = p.api().patch(users(target), {{"full_name", "Nouveau nom"}}, actor.access);
    else if (c.action == "deactivate")
      a = p.api().patch(users(target), {{"is_active", false}}, actor.access);
    else if (c.action == "reset")
      a = p.api().post(users(target, "/reset-password"), nullptr, actor.access);
    else if (c.action == "pin")
      a = p.api().patch(users(target), {{"pin", "4826"}}, actor.access);
    else if (c.action == "permissions")
      a = p.api().put(users(target, "/permissions"), {{"overrides", nlohmann::json::object()}}, actor.access);
    else
      a = p.api().patch(users(target), {{"role", c.action == "promote-admin" ? "admin" : "manager"}}, actor.access);
    EXPECT_EQ(a.status, c.status) << c.actor << " → " << c.target << ' ' << c.action << ' ' << a.body.dump();
    if (c.status >= 400) {
      EXPECT_FALSE(a.message().empty());
    }
    // Reactivate what a passing case put away, so the next cases act on an active account.
    if (c.action == "deactivate" && a.status == 200)
      p.api().patch(users(target), {{"is_active", true}}, p.admin().access);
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
  EXPECT_EQ(demote.status, 403);
  EXPECT_EQ(demote.message(), "Vous ne pouvez pas modifier votre propre rôle.");
  // The first admin is signed out now: the remaining one reads the list.
  EXPECT_EQ(find_user(p, again.id, again.access)["role"], "admin");
}

TEST(Users, NobodyChangesTheirOwnRoleAndEveryAccountIsStaff) {
  Provisioned p;
  auto admin2 = p.user("admin", "+224620000005");
  auto cashier = p.user("cashier", "+224620000003");
  auto client = p.user("client", "+224620000009");
  const std::string staff_only =
      "Un compte doit avoir un rôle du personnel : agent, caissier, gérant ou administrateur.";
  const std::string own_role = "Vous ne pouvez pas modifier votre propre rôle.";
  struct Case {
    const char* what;
    std::string target;
    nlohmann::json body;
    int status;
    std::string message;
  } cases[] = {
      // Another admin exists, and still the admin keeps his own rank.
      {"own demotion", p.admin().id, {{"role", "manager"}, {"full_name", "Autre nom"}}, 403, own_role},
      {"own demotion to client", p.admin().id, {{"role", "client"}}, 400, staff_only},
      {"staff made client", cashier.id, {{"role", "client"}, {"full_name", "Autre nom"}}, 400, staff_only},
      {"admin made client", admin2.id, {{"role", "client"}}, 400, staff_only},
  };
  const auto before = p.api().get("/api/v1/auth/users", p.admin().access).body;
  for (const auto& c : cases) {
    auto a = p.api().patch(users(c.target), c.body, p.admin().access);
    EXPECT_EQ(a.status, c.status) << c.what << ' ' << a.body.dump();
    EXPECT_EQ(a.message(), c.message) << c.what;
  }
  // Nothing changed, names sent with the refused roles included.
  EXPECT_EQ(p.api().get("/api/v1/auth/users", p.admin().access).body, before);

  // The same role sent back, as the edit form does with the rest of the account, is no change.
  EXPECT_EQ(
      p.api().patch(users(p.admin().id), {{"role", "admin"}, {"full_name", "Admin renommé"}}, p.admin().access).status,
      200);
  // An existing client account stays editable as it is, and may be given a staff role.
  EXPECT_EQ(
      p.api().patch(users(client.id), {{"role", "client"}, {"full_name", "Client renommé"}}, p.admin().access).status,
      200);
  EXPECT_EQ(p.api().patch(users(client.id), {{"role", "cashier"}}, p.admin().access).status, 200);
  // The other admin may still change this one's role.
  EXPECT_EQ(p.api().patch(users(p.admin().id), {{"role", "manager"}}, admin2.access).status, 200);

  // No client account is created.
  auto made = p.api().post(
      "/api/v1/auth/users",
      {{"full_name", "Mariama Bah"}, {"phone", "+224620000050"}, {"password", "assez-long"}, {"role", "client"}},
      admin2.access);
  EXPECT_EQ(made.status, 400) << made.body.dump();
  EXPECT_EQ(made.message(), staff_only);
  for (const auto& u : p.api().get("/api/v1/auth/users", admin2.access).body) EXPECT_NE(u["phone"], "+224620000050");
}

TEST(Users, PinPasswordAndPhoneRules) {
  Provisioned p;
  const nlohmann::json base = {{"full_name", "Mariama Bah"}, {"phone", "+224620000050"}, {"password", "assez-long"}};
  struct Case {
    nlohmann::json extra;
    int status;
  } cases[] = {
      {{{"role", "manager"}, {"pin", "123"}}, 400},
      {{{"role", "manager"}, {"pin", "123456789"}}, 400},
      {{{"role", "cashier"}, {"pin", "1234"}}, 400},
      {{{"role", "manager"}, {"pin", 1234}}, 400},
      {{{"role", "cashier"}, {"password", "court"}}, 400},
      {{{"role", "manager"}, {"pin", "ab12cd34"}}, 201},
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
  EXPECT_EQ(after["effective"],
            nlohmann::json({"users.manage", "stores.manage", "customers.credit", "payroll.manage", "treasury.manage"}));
  // The signed-in manager now passes the users.manage test, and loses the discount.
  auto login = p.sign_in(manager.phone, manager.password);
  EXPECT_EQ(login.body["user"]["permissions"], after["effective"]);

  for (const auto& bad : {nlohmann::json{{"overrides", {{"nope", true}}}},
                          nlohmann::json{{"overrides", {{"users.manage", 1}}}}, nlohmann::json{{"overrides", "x"}}}) {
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

TEST(Users, ATemporaryPasswordStopsSigningInAtTheEndOfItsLifetime) {
  constexpr std::int64_t kLifetime = 600;
  Provisioned p({"Magasin Centre"},
                {{"ZELKO_TEMPORARY_PASSWORD_SECONDS", std::to_string(kLifetime)}, {"ZELKO_TEST_CONTROLS", "1"}});
  auto manager = p.user("manager", "+224620000002");
  const auto reset = [&] {
    return p.api()
        .post(users(manager.id, "/reset-password"), nullptr, p.admin().access)
        .body["temporary_password"]
        .get<std::string>();
  };
  const std::string expired = "Ce mot de passe temporaire a expiré : demandez-en un nouveau à votre responsable.";
  // A minute before the end of its lifetime the password still lets the account in.
  const std::string first = reset();
  p.advance_clock(kLifetime - 60);
  auto early = p.sign_in(manager.phone, first);
  ASSERT_EQ(early.status, 200) << early.body.dump();
  const std::string restricted = early.body["access_token"];

  // At the end of its lifetime it is refused, with its own text.
  p.advance_clock(60);
  auto late = p.sign_in(manager.phone, first);
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.message(), expired);
  // A wrong password still answers as a wrong password; the session opened in time changes nothing.
  EXPECT_EQ(p.sign_in(manager.phone, "pas-le-bon-du-tout").message(), "Téléphone ou mot de passe incorrect.");
  auto change = p.api().post("/api/v1/auth/change-password",
                             {{"current_password", first}, {"new_password", "mon-propre-mot"}}, restricted);
  EXPECT_EQ(change.status, 400);
  EXPECT_EQ(change.message(), expired);
  auto activation = p.api().post(
      "/api/v1/local/sync/activate",
      {{"central_url", "https://zelko.example/"}, {"phone", manager.phone}, {"password", first}, {"name", ""}});
  EXPECT_EQ(activation.status, 400);
  EXPECT_EQ(activation.message(), expired);

  // A new reset gives a new lifetime; the password chosen with it has none.
  const auto second = reset();
  auto again = p.sign_in(manager.phone, second);
  ASSERT_EQ(again.status, 200) << again.body.dump();
  ASSERT_EQ(
      p.api()
          .post("/api/v1/auth/change-password", {{"current_password", second}, {"new_password", "mon-propre-mot"}},
                again.body["access_token"].get<std::string>())
          .status,
      200);
  auto own = p.sign_in(manager.phone, "mon-propre-mot");
  EXPECT_EQ(own.status, 200);
  EXPECT_EQ(own.body["password_change_required"], false);
}

TEST(Users, AManagerKeepsPermissionsAnAdminGaveButGivesNoneOfTheirOwnLacking) {
  Provisioned p;
  auto manager = p.user("manager", "+224620000002");
  ASSERT_EQ(p.api()
                .put(users(manager.id, "/permissions"), {{"overrides", {{"users.manage", true}}}}, p.admin().access)
                .status,
            200);
  manager.access = p.sign_in(manager.phone, manager.password).body["access_token"];
  auto cashier = p.user("cashier", "+224620000003");
  auto other = p.user("cashier", "+224620000004");
  // The admin lets one cashier edit the company settings, which the manager cannot do.
  ASSERT_EQ(p.api()
                .put(users(cashier.id, "/permissions"), {{"overrides", {{"settings.manage", true}}}}, p.admin().access)
                .status,
            200);
  const auto effective = [&](const std::string& id) {
    return p.api().get(users(id, "/permissions"), p.admin().access).body["effective"];
  };

  struct Case {
    std::string target;
    nlohmann::json overrides;
    int status;
    nlohmann::json after;
  } cases[] = {
      // What the users page sends when the manager adds a right of their own: the admin's grant stays.
      {cashier.id, {{"settings.manage", true}, {"pos.discount", true}}, 200, {"settings.manage", "pos.discount"}},
      // Taking back what the manager does not hold is no grant.
      {cashier.id, {{"pos.discount", true}}, 200, {"pos.discount"}},
      // Once gone, it is not the manager's to give again, nor to a cashier who never had it.
      {cashier.id, {{"settings.manage", true}}, 403, {"pos.discount"}},
      {other.id, {{"settings.manage", true}}, 403, nlohmann::json::array()},
  };
  for (const auto& c : cases) {
    auto a = p.api().put(users(c.target, "/permissions"), {{"overrides", c.overrides}}, manager.access);
    EXPECT_EQ(a.status, c.status) << c.overrides.dump() << ' ' << a.body.dump();
    EXPECT_EQ(effective(c.target), c.after) << c.overrides.dump();
  }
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

TEST(Stores, TheLastActiveStoreStays) {
  Provisioned p({"Magasin Centre", "Dépôt"});
  const auto centre = p.store_ids()[0];
  const auto depot = p.store_ids()[1];
  // A virtual store is no shop of its own: it does not keep the last real one company.
  p.seed([](zelko::db::Connection& db) {
    zelko::db::Statement(
        db, "INSERT INTO stores (name, is_virtual, created_at) VALUES ('Transit', 1, '2026-01-01T08:00:00Z')")
        .run();
  });
  auto patch = [&](const std::string& id, const nlohmann::json& body) {
    return p.api().patch("/api/v1/stores/" + id, body, p.admin().access);
  };
  ASSERT_EQ(patch(centre, {{"is_active", false}}).status, 200);
  // Put away again: nothing changes, so nothing to refuse.
  EXPECT_EQ(patch(centre, {{"is_active", false}}).status, 200);
  auto refused = patch(depot, {{"name", "Dépôt fermé"}, {"is_active", false}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.message(), "Impossible de désactiver le dernier magasin actif.");
  // The refused call changed nothing, the name sent with it included.
  for (const auto& s : p.api().get("/api/v1/stores/", p.admin().access).body)
    if (s["id"] == depot) {
      EXPECT_EQ(s["is_active"], true);
      EXPECT_EQ(s["name"], "Dépôt");
    }
  // With the centre back, the depot may go.
  ASSERT_EQ(patch(centre, {{"is_active", true}}).status, 200);
  EXPECT_EQ(patch(depot, {{"is_active", false}}).status, 200);
  EXPECT_EQ(patch(centre, {{"is_active", false}}).status, 409);
}

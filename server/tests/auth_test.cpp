// Sign-in, tokens, the guard and accounts, against the real server.
#include "support/api.hpp"

#include <gtest/gtest.h>

using zelko::test::Answer;
using zelko::test::Provisioned;

namespace {

const char* kStaffOnly = "Accès réservé au personnel autorisé.";

}  // namespace

TEST(Auth, EachStaffRoleSignsInAndAClientIsRefusedWithoutToken) {
  Provisioned p;
  struct Case {
    std::string role, phone;
  };
  for (const Case& c : {Case{"manager", "+224620000002"}, Case{"cashier", "+224620000003"},
                        Case{"agent", "+224620000004"}, Case{"admin", "+224620000005"}}) {
    auto account = p.user(c.role, c.phone);
    auto me = p.api().get("/api/v1/auth/me", account.access);
    // ASSERT rather than EXPECT, because the checks below read fields that a refusal would not
    // carry.
    ASSERT_EQ(me.status, 200) << c.role;
    EXPECT_EQ(me.body["role"], c.role);
    EXPECT_EQ(me.body["phone"], c.phone);
    EXPECT_EQ(me.body["tenant_name"], "Quincaillerie Témoin");
    EXPECT_TRUE(me.body["permissions"].is_array());
    EXPECT_EQ(me.body["attribute_labels"]["first"], "Taille");
  }
  p.user("client", "+224620000009");
  // The password is the right one: a wrong one answers 400, so the 403 below shows that the role
  // caused the refusal.
  auto client = p.sign_in("+224620000009", "mot-de-passe-client");
  EXPECT_EQ(client.status, 403);
  EXPECT_EQ(client.message(), kStaffOnly);
  EXPECT_FALSE(client.body.contains("access_token"));
  EXPECT_FALSE(client.body.contains("refresh_token"));
}

TEST(Auth, SignInRefusalsAreBadInputNotUnauthenticated) {
  Provisioned p;
  struct Case {
    // The first two rows, a wrong password and an unknown phone, expect the same status and text,
    // so the answer doesn't tell which phones have an account. The last row is the admin's number
    // with spaces, which the server must strip before the lookup.
    nlohmann::json body;
    int status;
    std::string message;
  } cases[] = {
      {{{"phone", "+224620000001"}, {"password", "faux-mot-de-passe"}}, 400, "Téléphone ou mot de passe incorrect."},
      {{{"phone", "+224699999999"}, {"password", "mot-de-passe-admin"}}, 400, "Téléphone ou mot de passe incorrect."},
      {{{"phone", "+224620000001"}}, 400, "Le téléphone et le mot de passe sont obligatoires."},
      {{{"phone", " +224 620 00 00 01 "}, {"password", "mot-de-passe-admin"}}, 200, ""},
  };
  for (const auto& c : cases) {
    auto a = p.api().post("/api/v1/auth/login", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump();
    // An empty message marks the row that succeeds, where there is no error text to compare.
    if (!c.message.empty()) {
      EXPECT_EQ(a.message(), c.message);
    }
  }
}

TEST(Auth, RefreshTwiceWithTheSameRefreshTokenAndBadTokensAre401) {
  Provisioned p;
  auto& admin = p.admin();
  std::string last;
  for (int i = 0; i < 2; ++i) {
    // The refresh token goes where an access token usually does, as the last argument, and the
    // body stays empty. Using the same one in both rounds shows that a refresh doesn't use it up.
    auto r = p.api().post("/api/v1/auth/refresh", nlohmann::json::object(), admin.refresh);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    // Keeps the newest access token for the checks after the loop; it is still valid when they
    // run.
    last = r.body["access_token"];
    EXPECT_NE(last, admin.access);
    EXPECT_EQ(p.api().get("/api/v1/auth/me", last).status, 200);
  }
  // The access token a refresh replaced no longer opens anything.
  EXPECT_EQ(p.api().get("/api/v1/auth/me", admin.access).status, 401);

  struct Case {
    std::string token;
    // Names the case in a failure, since the token itself would say little.
    const char* what;
  } cases[] = {{"", "no token"}, {"not-a-token", "unknown token"}, {admin.refresh, "a refresh token as access"}};
  for (const auto& c : cases) {
    auto a = p.api().get("/api/v1/auth/me", c.token);
    EXPECT_EQ(a.status, 401) << c.what;
    EXPECT_FALSE(a.message().empty());
  }
  EXPECT_EQ(p.api().post("/api/v1/auth/refresh", nlohmann::json::object(), "bogus").status, 401);
  // The loop has just seen this access token open a page, so the 401 comes from its kind: access
  // and refresh tokens can't stand in for each other, in either direction.
  EXPECT_EQ(p.api().post("/api/v1/auth/refresh", nlohmann::json::object(), last).status, 401);
}

TEST(Auth, LogoutEndsThatSessionOnlyRefreshTokenIncluded) {
  Provisioned p;
  auto& admin = p.admin();
  auto second = p.sign_in(admin.phone, admin.password);  // the lock screen's check, say
  ASSERT_EQ(second.status, 200);
  // Both tokens belong to the second session; the ones in admin belong to the first, which must
  // survive what follows.
  const std::string access = second.body["access_token"], refresh = second.body["refresh_token"];

  EXPECT_EQ(p.api().post("/api/v1/auth/logout", nlohmann::json::object(), access).status, 204);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", access).status, 401);
  // The refresh token was never used, so it is the logout that ended it. Otherwise a closed
  // session could be reopened with it.
  EXPECT_EQ(p.api().post("/api/v1/auth/refresh", nlohmann::json::object(), refresh).status, 401);
  // Ended once: the token no longer opens even the logout; nor does a refresh token stand in for it.
  EXPECT_EQ(p.api().post("/api/v1/auth/logout", nlohmann::json::object(), access).status, 401);
  EXPECT_EQ(p.api().post("/api/v1/auth/logout", nlohmann::json::object(), admin.refresh).status, 401);
  EXPECT_EQ(p.api().post("/api/v1/auth/logout", nlohmann::json::object()).status, 401);

  // The first session of the same account goes on.
  EXPECT_EQ(p.api().get("/api/v1/auth/me", admin.access).status, 200);
  // Comes last because a refresh replaces the session's access token: done earlier, it would make
  // the check of admin.access above fail.
  EXPECT_EQ(p.api().post("/api/v1/auth/refresh", nlohmann::json::object(), admin.refresh).status, 200);
}

TEST(Auth, AnExpiredAccessTokenIs401AndTheRefreshTokenRenewsIt) {
  // Access tokens live 60 seconds here, so the two advances fall on either side of the limit: 30
  // seconds is within it, 30 + 31 = 61 is past it.
  Provisioned p({"Magasin Centre"}, {{"ZELKO_ACCESS_TOKEN_SECONDS", "60"}, {"ZELKO_TEST_CONTROLS", "1"}});
  p.advance_clock(30);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", p.admin().access).status, 200);
  p.advance_clock(31);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", p.admin().access).status, 401);
  // The clock never goes back, so an expired token stays expired.
  for (const auto& seconds : {nlohmann::json(-3600), nlohmann::json(0), nlohmann::json("60")})
    EXPECT_EQ(p.api().post("/api/v1/test/clock/advance", {{"seconds", seconds}}).status, 400) << seconds;
  // Still 401 after the three refused advances, so none of them brought the token back to life.
  EXPECT_EQ(p.api().get("/api/v1/auth/me", p.admin().access).status, 401);
  // The refresh token outlives the access token: at 61 seconds it still yields a new one, valid
  // from the advanced clock.
  auto r = p.api().post("/api/v1/auth/refresh", nlohmann::json::object(), p.admin().refresh);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", r.body["access_token"]).status, 200);
}

TEST(Auth, RolesAndPermissionsAreCheckedByTheServer) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003");
  auto manager = p.user("manager", "+224620000002");
  struct Case {
    std::string who, method, path;
    nlohmann::json body;
    // The first four rows come in pairs, the same request from a cashier and from a manager, so
    // the role alone explains the different status.
    int status;
  } cases[] = {
      {"cashier", "GET", "/api/v1/auth/users", nullptr, 403},
      {"manager", "GET", "/api/v1/auth/users", nullptr, 200},
      {"cashier", "POST", "/api/v1/stores/", {{"name", "Dépôt"}}, 403},
      {"manager", "POST", "/api/v1/stores/", {{"name", "Dépôt"}}, 201},
      // users.manage is not a manager's by default; an admin passes every permission test.
      {"manager",
       "POST",
       "/api/v1/auth/users",
       {{"full_name", "X"}, {"phone", "+224620000077"}, {"password", "12345678"}, {"role", "cashier"}},
       403},
      {"cashier", "GET", "/api/v1/stores/", nullptr, 200},
  };
  for (const auto& c : cases) {
    // Any name other than "cashier" gets the manager's token, and below any method other than GET
    // is sent as a POST; a new role or method in the table needs a branch here.
    const auto& token = c.who == "cashier" ? cashier.access : manager.access;
    Answer a = c.method == "GET" ? p.api().get(c.path, token) : p.api().post(c.path, c.body, token);
    EXPECT_EQ(a.status, c.status) << c.who << ' ' << c.method << ' ' << c.path << ' ' << a.body.dump();
    if (c.status == 403) {
      EXPECT_FALSE(a.message().empty());
    }
  }
}

TEST(Auth, RepeatedWrongPasswordsAreThrottled) {
  Provisioned p;
  // Ten wrong passwords still get the ordinary 400, so the limit must not strike before the
  // eleventh attempt.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p.sign_in(p.admin().phone, "mauvais-" + std::to_string(i)).status, 400);
  // The right password this time: a blocked account stays blocked even for it, or guessing could
  // go on through the throttle.
  auto blocked = p.sign_in(p.admin().phone, p.admin().password);
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(blocked.message(), "Trop de tentatives de connexion. Réessayez dans quelques minutes.");
}

TEST(Auth, TemporaryPasswordOpensOnlyThePasswordChange) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003");
  // No password is sent: the server makes one up and returns it in the answer, where the admin
  // reads it.
  auto reset = p.api().post("/api/v1/auth/users/" + cashier.id + "/reset-password", nullptr, p.admin().access);
  ASSERT_EQ(reset.status, 200) << reset.body.dump();
  const std::string temporary = reset.body["temporary_password"];
  // Eight is also the minimum that the password change below demands.
  EXPECT_GE(temporary.size(), 8u);
  // The reset ended the cashier's sessions and the old password.
  EXPECT_EQ(p.api().get("/api/v1/auth/me", cashier.access).status, 401);
  EXPECT_EQ(p.sign_in(cashier.phone, cashier.password).status, 400);

  auto login = p.sign_in(cashier.phone, temporary);
  // The temporary password does sign in; the limits lie in the session it opens, not in the login.
  ASSERT_EQ(login.status, 200);
  EXPECT_EQ(login.body["password_change_required"], true);
  const std::string restricted = login.body["access_token"];
  // The session says it waits for its new password, so that a restored client asks for it.
  auto me = p.api().get("/api/v1/auth/me", restricted);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["password_change_required"], true);
  // 403 and not 401: the token is recognised, but its session may not go further until the
  // password is changed.
  EXPECT_EQ(p.api().get("/api/v1/stores/", restricted).status, 403);
  // A restricted session can still be closed.
  auto other = p.sign_in(cashier.phone, temporary);
  // This is a second restricted session, so closing it leaves the first one open for the password
  // changes below.
  ASSERT_EQ(other.status, 200);
  EXPECT_EQ(p.api().post("/api/v1/auth/logout", nlohmann::json::object(), other.body["access_token"]).status, 204);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", other.body["access_token"]).status, 401);

  // The order counts. The successful change comes last because it ends the restricted session and
  // the temporary password, both of which the refused rows still need.
  struct Case {
    nlohmann::json body;
    int status;
    std::string message;
  } cases[] = {
      {{{"current_password", temporary}, {"new_password", "court"}},
       400,
       "Le nouveau mot de passe doit contenir au moins 8 caractères."},
      {{{"current_password", "pas-le-bon"}, {"new_password", "nouveau-secret"}}, 400, "Mot de passe actuel incorrect."},
      {{{"current_password", temporary}, {"new_password", "nouveau-secret"}}, 200, ""},
  };
  // Filled by the successful row alone; if that row fails, it stays empty and the checks after the
  // loop fail too.
  std::string fresh;
  for (const auto& c : cases) {
    auto a = p.api().post("/api/v1/auth/change-password", c.body, restricted);
    EXPECT_EQ(a.status, c.status) << a.body.dump();
    if (!c.message.empty()) {
      EXPECT_EQ(a.message(), c.message);
    }
    if (a.status == 200) {
      EXPECT_EQ(a.body["password_change_required"], false);
      EXPECT_EQ(a.body["user"]["role"], "cashier");
      // The change hands out a new access token, which the client must adopt, as the restricted
      // one stops working.
      fresh = a.body["access_token"];
    }
  }
  EXPECT_EQ(p.api().get("/api/v1/stores/", fresh).status, 200);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", fresh).body["password_change_required"], false);
  EXPECT_EQ(p.api().get("/api/v1/auth/me", restricted).status, 401);
  EXPECT_EQ(p.sign_in(cashier.phone, temporary).status, 400);
  auto again = p.sign_in(cashier.phone, "nouveau-secret");
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["password_change_required"], false);
}

TEST(Auth, ResetPasswordFollowsTheRanks) {
  Provisioned p;
  auto manager = p.user("manager", "+224620000002");
  auto other_manager = p.user("manager", "+224620000012");
  auto cashier = p.user("cashier", "+224620000003");
  // Returns just the status, so each line below reads as who resets whom and with what result.
  auto reset = [&](const std::string& token, const std::string& id) {
    return p.api().post("/api/v1/auth/users/" + id + "/reset-password", nullptr, token).status;
  };
  EXPECT_EQ(reset(manager.access, cashier.id), 200);
  EXPECT_EQ(reset(manager.access, other_manager.id), 403);
  // Refused on two counts, being the manager's own account and of equal rank; the admin's attempt
  // on the next line isolates the first, as an admin may reset another admin.
  EXPECT_EQ(reset(manager.access, manager.id), 403);
  EXPECT_EQ(reset(p.admin().access, p.admin().id), 403);
  // A reset ends the target's sessions, so the other manager is the target here and the token in
  // manager stays usable for the lines above.
  EXPECT_EQ(reset(p.admin().access, other_manager.id), 200);
  // An admin outranks any target, so an id without an account shows up as 404 and not as a
  // refusal.
  EXPECT_EQ(reset(p.admin().access, "999"), 404);
}

TEST(Auth, RefusedAccountCreationsChangeNothing) {
  Provisioned p;
  // Keeps the whole list, not just its size, so that an altered account would show as well as an
  // added one.
  const auto before = p.api().get("/api/v1/auth/users", p.admin().access).body;
  // Valid as it stands, as the creation at the end proves; a refusal in the loop therefore comes
  // from the one field that the row changes.
  nlohmann::json base = {
      {"full_name", "Binta Caisse"}, {"phone", "+224620000030"}, {"password", "12345678"}, {"role", "cashier"}};
  struct Case {
    nlohmann::json change;
    int status;
  } cases[] = {
      {{{"phone", "+224620000001"}}, 409},  // the admin's phone
      {{{"phone", "abc"}}, 400},           {{{"password", "court"}}, 400},
      {{{"role", "boss"}}, 400},           {{{"pin", "12a4"}}, 400},
      {{{"store_id", "999"}}, 400},        {{{"full_name", "  "}}, 400},
  };
  for (const auto& c : cases) {
    auto body = base;
    // Overwrites a field already in base, such as phone, or adds one it lacks, such as pin or
    // store_id. The copy keeps one row's change out of the next.
    body.update(c.change);
    auto a = p.api().post("/api/v1/auth/users", body, p.admin().access);
    EXPECT_EQ(a.status, c.status) << c.change.dump() << a.body.dump();
    EXPECT_FALSE(a.message().empty());
  }
  EXPECT_EQ(p.api().get("/api/v1/auth/users", p.admin().access).body, before);
  // Most refused rows carried this same phone number. Had one of them been stored, this would
  // answer 409 instead of 201.
  auto ok = p.api().post("/api/v1/auth/users", base, p.admin().access);
  EXPECT_EQ(ok.status, 201);
  EXPECT_EQ(ok.body["role"], "cashier");
  EXPECT_EQ(p.api().get("/api/v1/auth/users", p.admin().access).body.size(), before.size() + 1);
}

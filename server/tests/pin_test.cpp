// The PIN of this terminal: set, check, block after wrong tries, quick sign-in.
#include "support/api.hpp"
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <chrono>

using zelko::test::Provisioned;

namespace {

// Compared whole against the answers of both pin/verify and pin/login, so the two routes must
// refuse a blocked PIN with the same sentence.
const char* kBlocked = "Code bloqué : connectez-vous avec votre mot de passe pour le réactiver.";
// These two states are compared with whole answer bodies, so a field added to the PIN state breaks
// the tests that use them.
const nlohmann::json kNoPin = {{"has_pin", false}, {"blocked", false}};
const nlohmann::json kHasPin = {{"has_pin", true}, {"blocked", false}};

}  // namespace

// The cases run in order on one cashier, so what each leaves behind is what the next one starts
// from. The accepted PIN has to stay last: placed earlier, the refused cases after it would read
// back kHasPin instead of kNoPin.
TEST(Pin, SetNeedsThePasswordAndAValidPin) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003");
  struct Case {
    nlohmann::json body;
    int status;
    nlohmann::json state_after;
  } cases[] = {
      {{{"password", "faux"}, {"pin", "1234"}}, 400, kNoPin},
      {{{"password", cashier.password}, {"pin", "12a4"}}, 400, kNoPin},
      {{{"password", cashier.password}, {"pin", "123"}}, 400, kNoPin},
      {{{"password", cashier.password}, {"pin", "1234567"}}, 400, kNoPin},
      {{{"pin", "1234"}}, 400, kNoPin},
      {{{"password", cashier.password}, {"pin", "123456"}}, 200, kHasPin},
  };
  for (const auto& c : cases) {
    auto a = p.api().put("/api/v1/local/account/pin", c.body, cashier.access);
    EXPECT_EQ(a.status, c.status) << c.body.dump() << a.body.dump();
    if (a.status == 200)
      EXPECT_EQ(a.body, c.state_after);
    else
      EXPECT_FALSE(a.message().empty());
    // Read back after refusals too, since a PUT answered 400 could still have stored something.
    EXPECT_EQ(p.api().get("/api/v1/local/account/pin", cashier.access).body, c.state_after);
  }
  EXPECT_EQ(p.api().get("/api/v1/local/account/pin").status, 401);
  // Removing the PIN takes the access token alone, where setting it also takes the password. The
  // answer is the new state, in the same shape as GET gives.
  auto removed = p.api().del("/api/v1/local/account/pin", cashier.access);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body, kNoPin);
}

// Both PINs exist on the same terminal and each is tried with both tokens: 1111 is right for the
// cashier and wrong for the manager, and 2222 the reverse. A check against every PIN of the
// terminal would accept all four.
TEST(Pin, VerifyChecksThePinOfTheTokensOwnUser) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003", "1111");
  auto manager = p.user("manager", "+224620000002");
  // Set apart from user(), because a PIN given there for a manager is the approval PIN, which does
  // not sign in.
  p.set_sign_in_pin(manager, "2222");
  struct Case {
    std::string token, pin;
    int status;
  } cases[] = {
      {manager.access, "1111", 400},
      {manager.access, "2222", 200},
      {cashier.access, "2222", 400},
      {cashier.access, "1111", 200},
      {"", "1111", 401},
  };
  // Each account gets a single wrong try, far from the five that block, so a 429 cannot disturb
  // the expected statuses.
  for (const auto& c : cases)
    EXPECT_EQ(p.api().post("/api/v1/local/account/pin/verify", {{"pin", c.pin}}, c.token).status, c.status) << c.pin;
}

// The wrong try that reaches the limit is itself answered 429: four answers of 400, then the block
// on the fifth, not on the sixth.
TEST(Pin, FiveWrongTriesBlockUntilAPasswordSignIn) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003", "4321");
  for (int i = 1; i <= 4; ++i) {
    auto a = p.api().post("/api/v1/local/account/pin/verify", {{"pin", "0000"}}, cashier.access);
    EXPECT_EQ(a.status, 400) << i;
    EXPECT_EQ(a.message(), "Code PIN incorrect.");
  }
  auto fifth = p.api().post("/api/v1/local/account/pin/verify", {{"pin", "0000"}}, cashier.access);
  EXPECT_EQ(fifth.status, 429);
  EXPECT_EQ(fifth.message(), kBlocked);
  // Blocked: even the right PIN is refused, everywhere, and the quick list no longer offers it.
  EXPECT_EQ(p.api().post("/api/v1/local/account/pin/verify", {{"pin", "4321"}}, cashier.access).status, 429);
  // The wrong tries were all made through pin/verify, so this refusal shows that the block belongs
  // to the account and holds for pin/login as well.
  auto login = p.api().post("/api/v1/local/account/pin/login", {{"user_id", cashier.id}, {"pin", "4321"}});
  EXPECT_EQ(login.status, 429);
  EXPECT_EQ(login.message(), kBlocked);
  // A block keeps the PIN: has_pin stays true, and after the password sign-in the same 4321 works
  // without being set again.
  EXPECT_EQ(p.api().get("/api/v1/local/account/pin", cashier.access).body,
            (nlohmann::json{{"has_pin", true}, {"blocked", true}}));
  EXPECT_TRUE(p.api().get("/api/v1/local/account/pin/users").body.empty());

  ASSERT_EQ(p.sign_in(cashier.phone, cashier.password).status, 200);
  EXPECT_EQ(p.api().get("/api/v1/local/account/pin", cashier.access).body, kHasPin);
  EXPECT_EQ(p.api().post("/api/v1/local/account/pin/verify", {{"pin", "4321"}}, cashier.access).status, 200);
  // A right PIN starts the count again.
  for (int i = 0; i < 4; ++i) p.api().post("/api/v1/local/account/pin/verify", {{"pin", "0000"}}, cashier.access);
  EXPECT_EQ(p.api().post("/api/v1/local/account/pin/verify", {{"pin", "4321"}}, cashier.access).status, 200);
  // Were the count not reset by the right PIN, this would be the fifth wrong try and give 429. The
  // answer 400 shows it is the first of a new count.
  EXPECT_EQ(p.api().post("/api/v1/local/account/pin/verify", {{"pin", "0000"}}, cashier.access).status, 400);
}

// The list and the sign-in must agree on who may use a PIN. The client is created with one, yet is
// left out of the list and gets 403 even with the right digits.
TEST(Pin, QuickListAndSignInWorkWithoutToken) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003", "1357");
  auto manager = p.user("manager", "+224620000002");  // no PIN: not offered
  auto client = p.user("client", "+224620000009", "2468");
  auto list = p.api().get("/api/v1/local/account/pin/users");
  ASSERT_EQ(list.status, 200);
  // The whole body is compared: this list is served without a token, so a further field such as
  // the phone number would make the test fail.
  EXPECT_EQ(list.body,
            (nlohmann::json::array({{{"id", cashier.id}, {"full_name", "Compte cashier"}, {"role", "cashier"}}})));

  // A wrong PIN, an account without one, an unknown id and a missing id all give 400. The right
  // PIN still works at the end because the cashier has had only one wrong try by then.
  struct Case {
    nlohmann::json body;
    int status;
  } cases[] = {
      {{{"user_id", cashier.id}, {"pin", "9999"}}, 400},
      {{{"user_id", manager.id}, {"pin", "1357"}}, 400},
      {{{"user_id", client.id}, {"pin", "2468"}}, 403},
      {{{"user_id", "999"}, {"pin", "1357"}}, 400},
      {{{"pin", "1357"}}, 400},
      {{{"user_id", cashier.id}, {"pin", "1357"}}, 200},
  };
  for (const auto& c : cases) {
    auto a = p.api().post("/api/v1/local/account/pin/login", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump() << a.body.dump();
    EXPECT_EQ(a.body.contains("access_token"), c.status == 200);
    if (a.status == 200) {
      EXPECT_EQ(a.body["user"]["id"], cashier.id);
      // The token is used on a route outside the PIN ones, to show that it opens a real session.
      EXPECT_EQ(p.api().get("/api/v1/auth/me", a.body["access_token"]).status, 200);
    }
  }
}

TEST(Pin, WrongPinsFromOneAddressAcrossAccountsAreSlowedNotRefused) {
  Provisioned p;
  std::vector<std::string> ids;
  // Seven accounts, of which the loop below uses the first six. The last one has no wrong try of
  // its own, so only the limit by address could affect it.
  for (int i = 0; i < 7; ++i) ids.push_back(p.user("cashier", "+22462000010" + std::to_string(i), "1234").id);
  // Four wrong PINs on each of six accounts: 24 tries, 20 a minute before each waits its turn.
  std::vector<std::chrono::steady_clock::time_point> starts, ends;
  // Four rounds keep each account one short of the five wrong tries that block it, so any 429 here
  // would come from the address limit.
  for (int round = 0; round < 4; ++round)
    for (std::size_t k = 0; k < 6; ++k) {
      // Times are stored by try, counted from 0: the 22nd try is index 21 and the 24th is index
      // 23.
      starts.push_back(std::chrono::steady_clock::now());
      auto a = p.api().post("/api/v1/local/account/pin/login", {{"user_id", ids[k]}, {"pin", "0000"}});
      ends.push_back(std::chrono::steady_clock::now());
      EXPECT_EQ(a.status, 400) << a.body.dump();
    }
  // Turns are a second apart from the 22nd try on: the 24th can't be answered sooner than two
  // seconds after the 22nd was sent, however long each try itself took on a busy machine.
  EXPECT_GE(std::chrono::duration<double>(ends[23] - starts[21]).count(), 2.0);
  // The seventh cashier's right PIN is not turned away.
  auto right = p.api().post("/api/v1/local/account/pin/login", {{"user_id", ids[6]}, {"pin", "1234"}});
  EXPECT_EQ(right.status, 200) << right.body.dump();
}

// Six wrong PINs are sent, one more than it takes to block the account, so the sign-in at the end
// succeeds only if none of them was counted.
TEST(Pin, WritesFromAnotherOriginAreRefusedAndCountNothing) {
  Provisioned p;
  auto cashier = p.user("cashier", "+224620000003", "1357");
  auto client = p.server().client();
  const std::string body = nlohmann::json{{"user_id", cashier.id}, {"pin", "0000"}}.dump();
  for (int i = 0; i < 6; ++i) {
    // A browser sends a text/plain POST to another origin without a preflight request, so the
    // server itself has to refuse it from the Origin header.
    auto res = client->Post("/api/v1/local/account/pin/login", {{"Origin", "http://evil.example"}}, body, "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
  }
  // From the application's own origin the PIN still works: nothing was counted.
  const std::string own = "http://127.0.0.1:" + std::to_string(p.server().port());
  auto ok = client->Post("/api/v1/local/account/pin/login", {{"Origin", own}},
                         nlohmann::json{{"user_id", cashier.id}, {"pin", "1357"}}.dump(), "application/json");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
}

TEST(Pin, TheApprovalPinAnAdminSetsNeverSignsInAndTheOwnersSignInPinNeverApproves) {
  zelko::test::PosShop s;
  auto manager = s.p.user("manager", "+224620000012", "2468");  // the approval PIN, set by the admin
  const auto pin_login = [&](const std::string& pin) {
    return s.p.api().post("/api/v1/local/account/pin/login", {{"user_id", manager.id}, {"pin", pin}});
  };
  auto refused = pin_login("2468");
  // The message says that no PIN is defined, not that it is wrong: sign-in does not look at the
  // approval PIN at all.
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "Aucun code PIN n'est défini pour ce compte sur ce poste.");
  EXPECT_EQ(s.get("/api/v1/local/account/pin", manager.access).body, kNoPin);
  EXPECT_TRUE(s.get("/api/v1/local/account/pin/users").body.empty());

  // Her own sign-in PIN, set on the terminal, opens a session; the approval PIN still does not.
  s.p.set_sign_in_pin(manager, "1357");
  EXPECT_EQ(pin_login("1357").status, 200);
  // The message is now the one for a wrong PIN, since there is a sign-in PIN to compare with.
  EXPECT_EQ(pin_login("2468").message(), "Code PIN incorrect.");
  // The admin changing the approval PIN leaves the sign-in PIN as it is.
  ASSERT_EQ(s.patch("/api/v1/auth/users/" + manager.id, {{"pin", "9753"}}).status, 200);
  EXPECT_EQ(pin_login("1357").status, 200);

  // A price under the floor takes the approval PIN, never the sign-in one.
  const auto sale = s.new_sale(manager.access);
  const nlohmann::json under = {
      {"variant_id", s.soap}, {"quantity", 1}, {"packaging_id", nullptr}, {"negotiated_price", "1500"}};
  auto with_pin = [&](const std::string& pin) {
    auto body = under;
    body["manager_pin"] = pin;
    return s.post("/api/v1/pos/sales/" + sale + "/items", body, manager.access);
  };
  EXPECT_EQ(with_pin("1357").status, 403);
  // The refusal must leave the sale without the item, not add it at another price.
  EXPECT_TRUE(s.get("/api/v1/pos/sales/" + sale).body["items"].empty());
  // 9753 is the value from the PATCH above, so this also shows that the admin's change took effect
  // for approvals.
  auto approved = with_pin("9753");
  ASSERT_EQ(approved.status, 200) << approved.body.dump();
  EXPECT_EQ(approved.body["items"][0]["unit_price"], "1500.00");
}

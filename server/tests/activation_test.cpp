// Terminal activation against this server's own company, and the state the splash and About read.
#include "support/api.hpp"

#include <gtest/gtest.h>

using zelko::test::Provisioned;

namespace {

// The whole body of the state reply before activation. Tests compare it with ==, so one extra or
// changed key fails, and they use it to show that a refused or unfinished activation left nothing
// behind.
const nlohmann::json kNotActivated = {
    {"activated", false}, {"tenant_name", nullptr}, {"terminal_code", nullptr}, {"central_url", ""}};

// The address ends in a slash on purpose: once activated, the terminal must report it without one.
nlohmann::json first_step(const std::string& phone, const std::string& password) {
  return {{"central_url", "https://zelko.example/"}, {"phone", phone}, {"password", password}, {"name", ""}};
}

}  // namespace

// With a single store there is nothing to ask, so the first call completes the activation.
TEST(Activation, OneStoreActivatesAtOnceAndASecondActivationIsRefused) {
  Provisioned p;
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body, kNotActivated);
  // The phone has a leading space and grouped digits, and must still be matched to the
  // administrator's account.
  auto done = p.api().post("/api/v1/local/sync/activate", first_step(" +224 620 00 00 01", p.admin().password));
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_FALSE(done.body.contains("needs_store"));
  EXPECT_EQ(done.body["terminal_code"], "POSTE-01-01");
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body, (nlohmann::json{{"activated", true},
                                                                          {"tenant_name", "Quincaillerie Témoin"},
                                                                          {"terminal_code", "POSTE-01-01"},
                                                                          {"central_url", "https://zelko.example"}}));

  // The credentials are right, so the 409 can only come from the terminal being activated already.
  auto again = p.api().post("/api/v1/local/sync/activate", first_step(p.admin().phone, p.admin().password));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.message(), "Ce poste est déjà activé (POSTE-01-01).");

  auto status = p.api().get("/api/v1/local/sync/status", p.admin().access);
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body["activated"], true);
  EXPECT_EQ(status.body["terminal_code"], "POSTE-01-01");
  EXPECT_EQ(status.body["central_url"], "https://zelko.example");
  EXPECT_EQ(status.body["waiting_sales"], 0);
  EXPECT_EQ(status.body["waiting_other"], 0);
  // Nothing has been pushed yet, but the activation already leaves a time for the last pull.
  EXPECT_EQ(status.body["last_push_at"], nullptr);
  EXPECT_TRUE(status.body["last_pull_at"].is_string());
  // The detailed status needs a bearer token, unlike the state read above without one.
  EXPECT_EQ(p.api().get("/api/v1/local/sync/status").status, 401);
}

// With two stores the activation takes two calls: the first checks the credentials and returns the
// stores with an `activation` value, the second sends that value and the chosen store instead of
// the phone and password.
TEST(Activation, TwoStoresAskWhichStoreThenActivateWithIt) {
  Provisioned p({"Magasin Centre", "Dépôt Matoto"});
  auto question = p.api().post("/api/v1/local/sync/activate", first_step(p.admin().phone, p.admin().password));
  ASSERT_EQ(question.status, 200) << question.body.dump();
  EXPECT_EQ(question.body["needs_store"], true);
  EXPECT_EQ(question.body["stores"], (nlohmann::json::array({{{"id", p.store_ids()[0]}, {"name", "Magasin Centre"}},
                                                             {{"id", p.store_ids()[1]}, {"name", "Dépôt Matoto"}}})));
  const std::string activation = question.body["activation"];
  EXPECT_GE(activation.size(), 22u);
  // Asking the question must not activate anything yet.
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body, kNotActivated);

  nlohmann::json step = {{"central_url", "https://zelko.example"}, {"name", "Caisse 2"}, {"activation", activation}};
  // A store that was not offered is refused without using up the activation: the same value
  // succeeds further down.
  step["store_id"] = "999";
  EXPECT_EQ(p.api().post("/api/v1/local/sync/activate", step).status, 400);
  // Here the store is valid and only the activation is unknown, so the refusal is about the
  // activation.
  step["activation"] = "inconnu";
  step["store_id"] = p.store_ids()[1];
  auto unknown = p.api().post("/api/v1/local/sync/activate", step);
  EXPECT_EQ(unknown.status, 400);
  EXPECT_NE(unknown.message().find("expiré"), std::string::npos);
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body, kNotActivated);

  step["activation"] = activation;
  auto done = p.api().post("/api/v1/local/sync/activate", step);
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_EQ(done.body["store_id"], p.store_ids()[1]);
  EXPECT_EQ(done.body["store_name"], "Dépôt Matoto");
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body["terminal_code"], "POSTE-02-01");
  // Replaying the step that just succeeded gives the conflict of an activated terminal, not a
  // second activation.
  EXPECT_EQ(p.api().post("/api/v1/local/sync/activate", step).status, 409);
}

TEST(Activation, AnExpiredStoreQuestionSendsBackToTheFirstStep) {
  // The activation lives 60 seconds and the clock is moved 61, just past the limit, without the
  // test having to wait.
  Provisioned p({"Magasin Centre", "Dépôt Matoto"}, {{"ZELKO_ACTIVATION_SECONDS", "60"}, {"ZELKO_TEST_CONTROLS", "1"}});
  auto question = p.api().post("/api/v1/local/sync/activate", first_step(p.admin().phone, p.admin().password));
  ASSERT_EQ(question.body["needs_store"], true);
  p.advance_clock(61);
  // The activation and the store are both genuine, so only the elapsed time can explain the
  // refusal.
  auto late = p.api().post("/api/v1/local/sync/activate", {{"central_url", "https://zelko.example"},
                                                           {"activation", question.body["activation"]},
                                                           {"store_id", p.store_ids()[0]}});
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(late.message(), "Activation expirée : recommencez avec votre téléphone et votre mot de passe.");
  EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body, kNotActivated);
}

// Each case spoils one thing in an otherwise acceptable first step. A wrong password and an
// unknown phone must give the same status and message, so the reply does not tell which of the two
// was wrong.
TEST(Activation, RefusalsLeaveTheTerminalNotActivated) {
  Provisioned p;
  // The cashier signs in with the right password, which makes the 403 a matter of role and not of
  // credentials.
  auto cashier = p.user("cashier", "+224620000003");
  struct Case {
    nlohmann::json body;
    int status;
    std::string message;
  } cases[] = {
      {first_step(p.admin().phone, "faux"), 400, "Identifiants invalides : téléphone ou mot de passe incorrect."},
      {first_step("+224699999999", p.admin().password), 400,
       "Identifiants invalides : téléphone ou mot de passe incorrect."},
      {first_step(cashier.phone, cashier.password), 403, "Seul un gérant ou un administrateur peut activer ce poste."},
      {{{"central_url", "zelko.example"}, {"phone", p.admin().phone}, {"password", p.admin().password}},
       400,
       "Adresse du serveur ZELKO invalide : elle doit commencer par http:// ou https://."},
      {{{"central_url", "https://zelko.example"}, {"password", p.admin().password}},
       400,
       "Le téléphone et le mot de passe sont obligatoires."},
  };
  for (const auto& c : cases) {
    auto a = p.api().post("/api/v1/local/sync/activate", c.body);
    EXPECT_EQ(a.status, c.status) << c.body.dump();
    EXPECT_EQ(a.message(), c.message);
    // Checked after each case, so a refusal that still wrote something is caught beside the case
    // that caused it.
    EXPECT_EQ(p.api().get("/api/v1/local/sync/state").body, kNotActivated);
  }
  auto status = p.api().get("/api/v1/local/sync/status", p.admin().access);
  EXPECT_EQ(status.body["activated"], false);
}

// Before activation the quick PIN list holds managers of both stores; afterwards it keeps those of
// the terminal's store and those tied to no store.
TEST(Activation, TheQuickPinListKeepsTheStaffOfTheTerminalsStore) {
  Provisioned p({"Magasin Centre", "Dépôt Matoto"});
  // Creates a manager, signs in as that manager to set the PIN with their own access token, and
  // returns the full name. The name ends with the phone's last two digits, "Gérant 11" for
  // +224620000011, which tells the three apart in the lists.
  auto make = [&](const std::string& phone, const nlohmann::json& store) {
    nlohmann::json body = {{"full_name", "Gérant " + phone.substr(phone.size() - 2)},
                           {"phone", phone},
                           {"password", "12345678"},
                           {"role", "manager"},
                           {"store_id", store}};
    auto a = p.api().post("/api/v1/auth/users", body, p.admin().access);
    EXPECT_EQ(a.status, 201) << a.body.dump();
    // The quick sign-in PIN is the account's own.
    auto signed_in = p.sign_in(phone, "12345678");
    zelko::test::Account own;
    own.phone = phone;
    own.password = "12345678";
    own.access = signed_in.body.value("access_token", "");
    p.set_sign_in_pin(own, "1234");
    return a.body["full_name"].get<std::string>();
  };
  const auto centre = make("+224620000011", p.store_ids()[0]);
  const auto depot = make("+224620000012", p.store_ids()[1]);
  // A null store makes a manager tied to none, who must stay listed wherever the terminal is
  // activated.
  const auto roaming = make("+224620000013", nullptr);
  // Fetches the list anew at each call, without a token, and keeps its order, which the
  // comparisons check too.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& u : p.api().get("/api/v1/local/account/pin/users").body) out.push_back(u["full_name"]);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{centre, depot, roaming}));
  // Two stores again mean two steps; the second one picks the depot, so the manager of the centre
  // must drop out.
  auto question = p.api().post("/api/v1/local/sync/activate", first_step(p.admin().phone, p.admin().password));
  ASSERT_EQ(p.api()
                .post("/api/v1/local/sync/activate", {{"central_url", "https://zelko.example"},
                                                      {"activation", question.body["activation"]},
                                                      {"store_id", p.store_ids()[1]}})
                .status,
            200);
  EXPECT_EQ(names(), (std::vector<std::string>{depot, roaming}));
}

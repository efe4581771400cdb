// `zelko-server provision`: the first company, stores and admin, with no built-in password.
#include "support/api.hpp"

#include <gtest/gtest.h>

#include <regex>

using zelko::test::Api;
using zelko::test::run_server_command;
using zelko::test::server_env;
using zelko::test::ServerProcess;
using zelko::test::TempDir;

TEST(Provision, GeneratesAPasswordShownOnceAndRefusesASecondRun) {
  TempDir home;
  // Every run below and the server share this home, so each one meets what the first run stored.
  const auto env = server_env(home.path());
  const auto first = run_server_command({"provision", "--admin-phone", "+224 620 11 22 33", "--tenant", "Épicerie Sow",
                                         "--store", "Madina", "--store", "Kaloum"},
                                        env);
  ASSERT_EQ(first.exit_code, 0) << first.output;
  std::smatch m;
  // The match holds iterators into `first.output`, which therefore has to stay alive until the
  // password is copied out. A longer password would still match on its first 14 characters, but
  // the login below would then fail.
  ASSERT_TRUE(std::regex_search(first.output, m, std::regex("mot de passe ([A-Za-z0-9]{14})"))) << first.output;
  const std::string password = m[1];

  // Another phone number is given here, so that the last login of the test can tell whether these
  // two runs added an account.
  const auto again = run_server_command({"provision", "--admin-phone", "+224620999999"}, env);
  EXPECT_EQ(again.exit_code, 6);
  EXPECT_NE(again.output.find("déjà provisionné"), std::string::npos) << again.output;
  // With --if-needed an existing company is a success, not exit code 6, and no password is printed
  // since none is made.
  const auto quiet = run_server_command({"provision", "--if-needed", "--admin-phone", "+224620999999"}, env);
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.output.find("mot de passe"), std::string::npos) << quiet.output;

  ServerProcess::Options options;
  options.home = home.path();
  ServerProcess server(options);
  Api api(server);
  // The number was typed with spaces at provisioning and is sent without them here: both forms
  // must lead to the same account.
  auto login = api.post("/api/v1/auth/login", {{"phone", "+224620112233"}, {"password", password}});
  ASSERT_EQ(login.status, 200) << login.body.dump();
  EXPECT_EQ(login.body["user"]["role"], "admin");
  EXPECT_EQ(login.body["user"]["tenant_name"], "Épicerie Sow");
  auto stores = api.get("/api/v1/stores/", login.body["access_token"]);
  ASSERT_EQ(stores.body.size(), 2u);
  // Stores keep the order of the --store options, Madina then Kaloum, and the admin is attached to
  // the first.
  EXPECT_EQ(stores.body[1]["name"], "Kaloum");
  EXPECT_EQ(login.body["user"]["store_id"], stores.body[0]["id"]);
  EXPECT_EQ(api.post("/api/v1/auth/login", {{"phone", "+224620999999"}, {"password", password}}).status, 400);
}

TEST(Provision, TakesThePasswordFromStandardInputOrTheSettingAndNeverPrintsIt) {
  // The input ends with a newline that the expected password lacks: the line ending must not
  // become part of the password.
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string input;
    std::string password;
  } cases[] = {
      {{"--password-stdin"}, {}, "depuis-l-entree\n", "depuis-l-entree"},
      {{}, {{"ZELKO_ADMIN_PASSWORD", "depuis-le-reglage"}}, "", "depuis-le-reglage"},
  };
  for (const auto& c : cases) {
    // A new home for each case, as a second run in the same one would exit with 6.
    TempDir home;
    auto env = server_env(home.path());
    // insert adds keys without replacing those already there, so a case can add a setting but not
    // override one.
    env.insert(c.env.begin(), c.env.end());
    std::vector<std::string> args = {"provision", "--admin-phone", "+224620000001"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto run = run_server_command(args, env, c.input);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.output.find(c.password), std::string::npos) << run.output;
    ServerProcess::Options options;
    options.home = home.path();
    // Declared after `home`, hence destroyed before it at the end of each turn.
    ServerProcess server(options);
    EXPECT_EQ(Api(server).post("/api/v1/auth/login", {{"phone", "+224620000001"}, {"password", c.password}}).status,
              200);
  }
}

TEST(Provision, RefusesBadInputAndWritesNothing) {
  // One home serves all the cases: had any of them left a company behind, the last run, made
  // without --if-needed, would exit with 6 instead of 0.
  TempDir home;
  const auto env = server_env(home.path());
  // In order: no phone, a phone that is not a number, a password of five letters, a blank store
  // name and an unknown option. Each must give the usage code 2.
  struct Case {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"provision"}, ""},
      {{"provision", "--admin-phone", "pas-un-numero"}, ""},
      {{"provision", "--admin-phone", "+224620000001", "--password-stdin"}, "court\n"},
      {{"provision", "--admin-phone", "+224620000001", "--store", " "}, ""},
      {{"provision", "--admin-phone", "+224620000001", "--bogus"}, ""},
  };
  for (const auto& c : cases) {
    const auto run = run_server_command(c.args, env, c.input);
    EXPECT_EQ(run.exit_code, 2) << run.output;
  }
  // Nothing was kept: a good run still provisions.
  EXPECT_EQ(run_server_command({"provision", "--admin-phone", "+224620000001"}, env).exit_code, 0);
}

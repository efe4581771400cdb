// The real zelko-server binary: start-up refusals, browser mode and the request log.
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <fstream>

using zelko::test::ServerProcess;
using zelko::test::TempDir;

TEST(ServerProcess, RefusesATakenPort) {
  ServerProcess first;
  ServerProcess::Options options;
  options.env["ZELKO_LOCAL_PORT"] = std::to_string(first.port());
  // Without this the constructor would wait for a readiness that cannot come; here the test wants
  // the exit code instead.
  options.wait_ready = false;
  ServerProcess second(options);
  const int code = second.wait_exit(10000);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_NE(second.output().find("déjà utilisé"), std::string::npos) << second.output();
  // The first one is untouched.
  auto res = first.client()->Get("/api/v1/nothing");
  // The result is empty when no HTTP answer came at all. A 404 is therefore good news: the first
  // server still accepts and answers.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

// Another server already on the port answers connections: that is not this one being ready.
TEST(ServerProcess, IsReadyOnlyWhenItListensItself) {
  ServerProcess first;
  ServerProcess::Options options;
  options.env["ZELKO_LOCAL_PORT"] = std::to_string(first.port());
  try {
    // Waits for readiness, since wait_ready keeps its default. The constructor must throw with the
    // process's message; reaching the next line means the first server's answers were taken for
    // the second's.
    ServerProcess second(options);
    ADD_FAILURE() << "le second serveur passe pour prêt sur le port du premier";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("déjà utilisé"), std::string::npos) << e.what();
  }
}

TEST(ServerProcess, RefusesADataFolderItCannotWrite) {
  TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  ServerProcess::Options options;
  // A folder below a regular file cannot be created whatever rights the user has, so the test also
  // holds when run as root, where a read-only folder would not stop the server.
  options.env["ZELKO_DATA_DIR"] = (dir.path() / "file" / "data").string();
  options.wait_ready = false;
  ServerProcess server(options);
  const int code = server.wait_exit(10000);
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_NE(server.output().find("dossier de données"), std::string::npos) << server.output();
}

TEST(ServerProcess, RefusesABadPortSetting) {
  ServerProcess::Options options;
  // Starts and ends with digits on purpose: a parser that stops at the first bad character would
  // accept it as port 87.
  options.env["ZELKO_LOCAL_PORT"] = "87x65";
  options.wait_ready = false;
  ServerProcess server(options);
  EXPECT_EQ(server.wait_exit(10000), 2);
  EXPECT_NE(server.output().find("ZELKO_LOCAL_PORT"), std::string::npos);
}

TEST(ServerProcess, BrowserModeServesTheClientWithRouteFallback) {
  TempDir web;
  std::filesystem::create_directories(web.path() / "assets");
  std::ofstream(web.path() / "index.html") << "<!doctype html><title>app</title>";
  std::ofstream(web.path() / "assets" / "main-abc.js") << "console.log(1)";
  ServerProcess::Options options;
  options.args = {"--web-root", web.path().string()};
  ServerProcess server(options);
  auto c = server.client();

  auto index = c->Get("/");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->status, 200);
  EXPECT_EQ(index->body, "<!doctype html><title>app</title>");

  // No such file exists; client-side routes get the page itself, so reloading one in the browser
  // works.
  auto route = c->Get("/pos/history");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->status, 200);
  EXPECT_EQ(route->body, index->body);

  auto script = c->Get("/assets/main-abc.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "console.log(1)");
  // rfind with position 0 tests the start of the value, which leaves room for a charset after the
  // type.
  EXPECT_EQ(script->get_header_value("Content-Type").rfind("text/javascript", 0), 0u);

  // The route fallback must not reach the assets: a missing script answered with the page would
  // give the browser HTML to run as JavaScript.
  auto missing = c->Get("/assets/none.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  // Unknown API paths are kept out of the fallback too and answer in JSON.
  auto api = c->Get("/api/v1/unknown");
  ASSERT_TRUE(api);
  EXPECT_EQ(api->status, 404);
  EXPECT_EQ(api->get_header_value("Content-Type").rfind("application/json", 0), 0u);
}

TEST(ServerProcess, LogsOneLinePerRequestWithoutQueryOrSecrets) {
  ServerProcess server;
  auto c = server.client();
  // Both the query and the token contain "secret", so one search of the log covers the two.
  ASSERT_TRUE(c->Get("/api/v1/nothing?search=secret-word", {{"Authorization", "Bearer secret-token"}}));
  // Stopped first, so that the log is read once the process has finished writing.
  server.stop();
  const auto log = server.output();
  EXPECT_NE(log.find("GET /api/v1/nothing 404"), std::string::npos) << log;
  EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// No request is sent: starting up is enough to create the file.
TEST(ServerProcess, CreatesItsDatabaseInTheDataFolder) {
  ServerProcess server;
  server.stop();
  EXPECT_TRUE(std::filesystem::exists(server.data_dir() / "zelko.db"));
}

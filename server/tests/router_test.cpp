// The router and HTTP edge, in-process: matching, errors, CORS and the write transaction.
#include "http/router.hpp"
#include "db/database.hpp"
#include "http/server.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace zelko;
using nlohmann::json;

namespace {

// Runs a small route table behind a real HTTP server on a loopback port and talks to it with an
// HTTP client, so a request passes through the server set-up, the router and a handler working on
// a database file. SetUp builds these in the order they depend on each other and returns once the
// server is running; TearDown stops the server and joins its thread. The static file test at the
// end needs no server and calls the path functions directly.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto connection = std::make_unique<db::Connection>(dir_.path() / "t.db");
    // The table is made now because the connection is handed over to the Database on the next
    // line.
    connection->exec("CREATE TABLE items (name TEXT NOT NULL)");
    database_ = std::make_unique<db::Database>(std::move(connection));
    router_ = std::make_unique<http::Router>(*database_);
    using http::Access;
    using http::Method;
    // The {id} route is added before the literal count route on purpose: a router that took the
    // first match would answer "count" as an id, and the matching test would fail.
    router_->add({
        {Method::Get, "/api/v1/items/{id}",
         [](http::Request& r) -> Result<http::Reply> {
           return http::Reply::json({{"id", r.param("id")}});
         },
         Access::public_route(), http::Mode::Read},
        {Method::Get, "/api/v1/items/count",
         [](http::Request& r) -> Result<http::Reply> {
           db::Statement q(r.db(), "SELECT COUNT(*) AS n FROM items");
           q.step();
           return http::Reply::json({{"count", q.get_int("n")}});
         },
         Access::public_route(), http::Mode::Read},
        {Method::Post, "/api/v1/items/",
         [](http::Request& r) -> Result<http::Reply> {
           const auto name = r.body.value("name", "");
           db::Statement(r.db(), "INSERT INTO items (name) VALUES (?)").bind_all(name).run();
           // The refusal comes after the INSERT has run, so the row can disappear only if the
           // router rolls the write back on an error result.
           if (name == "refusé") return Error::invalid("Nom refusé.").field("name", "Ce nom est réservé.");
           return http::Reply::json({{"ok", true}}, 201);
         },
         Access::public_route(), http::Mode::Write},
        {Method::Get, "/api/v1/private", [](http::Request&) -> Result<http::Reply> { return http::Reply::json({}); },
         Access::signed_in(), http::Mode::Read},
    });
    // Bound before it is configured, so no other process can take the port in between.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    http::ServerOptions options;
    // The server's own origin includes this port, and the CORS test expects that origin to be
    // accepted.
    options.port = port_;
    options.log_requests = false;
    http::configure(server_, *router_, options);
    // listen_after_bind blocks until stop is called, so it needs its own thread. The wait below
    // keeps a test from sending a request before the server is running.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  void TearDown() override {
    server_.stop();
    // The join has to follow stop, which ends the listening call. Destroying a thread that is
    // still joinable would end the whole process.
    thread_.join();
  }
  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }

  // Members are destroyed in reverse order, so the directory, declared first, outlives the
  // database whose file it holds.
  test::TempDir dir_;
  std::unique_ptr<db::Database> database_;
  std::unique_ptr<http::Router> router_;
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace

TEST_F(RouterTest, MatchesWithAndWithoutTrailingSlash) {
  auto c = client();
  // The route is registered without a slash; the id must be "42" in both cases, with no slash left
  // in it.
  for (const char* path : {"/api/v1/items/42", "/api/v1/items/42/"}) {
    auto res = c.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(json::parse(res->body)["id"], "42") << path;
  }
  // A literal segment wins over a parameter.
  auto res = c.Get("/api/v1/items/count/");
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body)["count"], 0);
}

TEST_F(RouterTest, ErrorsAreJsonWithFrenchMessages) {
  auto c = client();
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
  };
  // DELETE on an existing path gives 405, not 404, since the path matches and the method does not.
  // The broken JSON must be refused with 400, and the private route is called without a token.
  const Case cases[] = {
      {"GET", "/api/v1/nothing", "", 404},
      {"DELETE", "/api/v1/items/3", "", 405},
      {"POST", "/api/v1/items", "{not json", 400},
      {"GET", "/api/v1/private", "", 401},
  };
  for (const auto& k : cases) {
    httplib::Request req;
    // The request is built by hand because the method changes from case to case.
    req.method = k.method;
    req.path = k.path;
    req.body = k.body;
    req.set_header("Content-Type", "application/json");
    auto res = c.send(req);
    ASSERT_TRUE(res) << k.path;
    EXPECT_EQ(res->status, k.status) << k.method << ' ' << k.path;
    auto body = json::parse(res->body);
    EXPECT_TRUE(body["message"].is_string() && !body["message"].get<std::string>().empty()) << res->body;
  }
}

TEST_F(RouterTest, RefusedWriteChangesNothing) {
  auto c = client();
  auto refused = c.Post("/api/v1/items", R"({"name":"refusé"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 422);
  auto body = json::parse(refused->body);
  EXPECT_EQ(body["message"], "Nom refusé.");
  // Field errors are nested under errors.json and the field's name, as a list of texts.
  EXPECT_EQ(body["errors"]["json"]["name"][0], "Ce nom est réservé.");

  auto accepted = c.Post("/api/v1/items/", R"({"name":"riz"})", "application/json");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 201);
  // One row, not two: the refused name was inserted and then undone, while "riz" stayed.
  EXPECT_EQ(json::parse(c.Get("/api/v1/items/count")->body)["count"], 1);
}

TEST_F(RouterTest, CorsForTheShellAndItsOwnOriginOnly) {
  auto c = client();
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  for (const std::string& origin : {std::string("zelko://app"), own}) {
    // Error replies carry the header too, or the page could not read the message.
    auto res = c.Get("/api/v1/nothing", {{"Origin", origin}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), origin);

    // The preflight that a browser sends before a POST with these headers. It must list PATCH too,
    // although this one asks about POST.
    auto pre = c.Options("/api/v1/items", {{"Origin", origin},
                                           {"Access-Control-Request-Method", "POST"},
                                           {"Access-Control-Request-Headers", "authorization,content-type"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->status, 204);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
    EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("PATCH"), std::string::npos);
  }
  // The request is still answered; leaving the header out is what makes a browser withhold the
  // reply from the page.
  auto foreign = c.Get("/api/v1/items/1", {{"Origin", "http://evil.example"}});
  ASSERT_TRUE(foreign);
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
  // Same host but another port, so the port must count when origins are compared.
  auto foreign_pre = c.Options("/api/v1/items", {{"Origin", "http://127.0.0.1:1"}});
  ASSERT_TRUE(foreign_pre);
  EXPECT_FALSE(foreign_pre->has_header("Access-Control-Allow-Methods"));
}

TEST(StaticFiles, StayInsideTheWebRoot) {
  // Nothing here creates this folder, so the answers have to come from the path text alone.
  const std::filesystem::path root = "/srv/web";
  EXPECT_EQ(http::resolve_static(root, "/"), root / "index.html");
  EXPECT_EQ(http::resolve_static(root, "/assets/app.js"), root / "assets/app.js");
  EXPECT_FALSE(http::resolve_static(root, "/../etc/passwd"));
  // One step down and two up ends above the root, so looking only at the start of the path would
  // not be enough.
  EXPECT_FALSE(http::resolve_static(root, "/assets/../../x"));
  EXPECT_FALSE(http::resolve_static(root, "relative"));
  // rfind with position 0 tests the beginning only, which leaves room for a charset after the
  // type.
  EXPECT_EQ(http::media_type_for("a/b.js").rfind("text/javascript", 0), 0u);
  EXPECT_EQ(http::media_type_for("font.woff2"), "font/woff2");
}

// The company profile against the real server: who may change it, the checked fields, the module
// states, the images.
#include "support/upload.hpp"

#include <gtest/gtest.h>

using namespace zelko::test;

// Keeps the whole profile as it was, sends changes that must be refused, compares the profile
// again, then sends a valid change to show that the same fields can be written.
TEST(Tenant, ProfileChecksEachFieldAndChangesNothingOnRefusal) {
  Provisioned p;
  auto manager = p.user("manager", "+224620000002");
  const auto before = p.api().get("/api/v1/tenant/profile", p.admin().access).body;
  // Decimals travel as text: the rate and the multiplier without needless zeros, the amount in
  // francs with two decimals.
  EXPECT_EQ(before["vat_rate"], "18");
  EXPECT_EQ(before["distribution_recruiter_multiplier"], "2");
  EXPECT_EQ(before["loyalty_gnf_per_point"], "1000.00");

  // The value is a valid one, so the 403 comes from the manager's role.
  EXPECT_EQ(p.api().patch("/api/v1/tenant/profile", {{"vat_rate", "5"}}, manager.access).status, 403);
  // Each row breaks one rule. 100.01 and -1 lie just outside 0 to 100, and 18 as a JSON number is
  // refused where the text "18" is the form the profile uses.
  struct Case {
    nlohmann::json body;
    int status;
  } cases[] = {
      {{{"website", "javascript:alert(1)"}}, 400},
      {{{"website", "ftp://exemple.gn"}}, 400},
      {{{"currency", "gnf"}}, 400},
      {{{"currency", "GNFX"}}, 400},
      {{{"vat_rate", "100.01"}}, 400},
      {{{"vat_rate", "-1"}}, 400},
      {{{"vat_rate", 18}}, 400},
      {{{"distribution_recruiter_multiplier", "1.2"}}, 400},
      {{{"distribution_recruiter_multiplier", "10.5"}}, 400},
      {{{"distribution_recruiter_multiplier", "0.5"}}, 400},
      {{{"feature_overrides", {{"inconnu", true}}}}, 400},
      {{{"document_formats", {{"invoice", "A3"}}}}, 400},
      {{{"business_type", "casino"}}, 400},
      {{{"name", "  "}}, 400},
      // A valid change beside a bad one is not kept either.
      {{{"vat_rate", "10"}, {"currency", "usd"}}, 400},
  };
  for (const auto& c : cases)
    EXPECT_EQ(p.api().patch("/api/v1/tenant/profile", c.body, p.admin().access).status, c.status) << c.body.dump();
  // One comparison after the loop is enough: no accepted change comes between, so a field kept
  // from any refused row would show here.
  EXPECT_EQ(p.api().get("/api/v1/tenant/profile", p.admin().access).body, before);

  auto ok = p.api().patch("/api/v1/tenant/profile",
                          {{"website", "https://exemple.gn"},
                           {"currency", "EUR"},
                           {"vat_rate", "18.50"},
                           {"vat_enabled", true},
                           {"distribution_recruiter_multiplier", "2.5"},
                           {"loyalty_gnf_per_point", "2000"},
                           {"legal_name", nullptr}},
                          p.admin().access);
  ASSERT_EQ(ok.status, 200) << ok.body.dump();
  // Sent as "18.50" and given back as "18.5": the answer holds the normalised number, not the text
  // received.
  EXPECT_EQ(ok.body["vat_rate"], "18.5");
  EXPECT_EQ(ok.body["distribution_recruiter_multiplier"], "2.5");
  EXPECT_EQ(ok.body["loyalty_gnf_per_point"], "2000.00");
  // The manager may read the tax settings without being able to change them. The whole object is
  // compared, so one more or one missing field also fails.
  auto fiscal = p.api().get("/api/v1/tenant/fiscal", manager.access).body;
  EXPECT_EQ(fiscal, nlohmann::json({{"vat_enabled", true},
                                    {"vat_rate", "18.5"},
                                    {"invoice_deliver_default", true},
                                    {"debt_acknowledgment_enabled", false}}));
}

TEST(Tenant, ModulesFollowTheBusinessTypeAndTheOverrides) {
  Provisioned p;
  // Sends one change as the admin and returns the full profile, whose "capabilities" hold the
  // resulting state of each module.
  auto set = [&](const nlohmann::json& body) {
    auto a = p.api().patch("/api/v1/tenant/profile", body, p.admin().access);
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body;
  };
  // Retail has loyalty without production, and the production type has the reverse, so each module
  // is seen both on and off before overrides come in.
  auto retail = set({{"business_type", "retail"}});
  EXPECT_FALSE(retail["capabilities"]["production"]);
  EXPECT_TRUE(retail["capabilities"]["loyalty"]);
  auto production = set({{"business_type", "production"}});
  EXPECT_TRUE(production["capabilities"]["production"]);
  EXPECT_FALSE(production["capabilities"]["loyalty"]);
  // An override wins over the type, both ways; without it the type decides again.
  auto forced = set({{"feature_overrides", {{"loyalty", true}, {"production", false}}}});
  EXPECT_TRUE(forced["capabilities"]["loyalty"]);
  EXPECT_FALSE(forced["capabilities"]["production"]);
  // The overrides are replaced as a whole, not merged. Sending loyalty alone drops
  // production=false, so production is true again from the type, while loyalty stays true against
  // it.
  auto back = set({{"feature_overrides", {{"loyalty", true}}}});
  EXPECT_TRUE(back["capabilities"]["production"]);
  EXPECT_EQ(back["feature_overrides"], nlohmann::json({{"loyalty", true}}));
  // Every signed-in session carries the states, so its menus follow the change at once.
  auto manager = p.user("manager", "+224620000002");
  // The manager made none of these changes, yet the session's states must equal those the admin's
  // last change returned.
  EXPECT_EQ(p.api().get("/api/v1/auth/me", manager.access).body["capabilities"], back["capabilities"]);
  set({{"feature_overrides", {{"payroll", false}}}});
  EXPECT_FALSE(p.api().get("/api/v1/auth/me", p.admin().access).body["capabilities"]["payroll"]);
}

// Each upload is named image.png and declared as application/octet-stream, so neither name nor
// declared type can explain why one row passes and another fails: the bytes decide.
TEST(Tenant, ImagesArePngJpegOrWebpUnderTheCap) {
  Provisioned p;
  auto manager = p.user("manager", "+224620000002");
  // The 8-byte PNG signature and 64 NULs, 72 bytes in all. It is no drawable picture, yet it is
  // accepted, so a test image needs no more than the right beginning.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
  struct Case {
    std::string kind, bytes;
    int status;
  } cases[] = {
      {"logo", png, 200},
      {"stamp", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(32, 'j'), 200},
      // Sized by hand: the NULs of the RIFF length would end a plain literal.
      {"signature", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(16, 'w'), 200},
      {"logo", "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>", 400},
      {"logo", "GIF89a" + std::string(16, 'g'), 400},
      {"logo", png + std::string(1024 * 1024, 'x'), 400},
      {"logo", "", 400},
      {"banner", png, 404},
  };
  // The oversized row starts with a valid signature and is 1048576 + 72 = 1048648 bytes long, so
  // its size is what gets it refused. "banner" answers 404 because no such image kind exists.
  for (const auto& c : cases) {
    auto res = upload(p, "/api/v1/tenant/" + c.kind + "/image", "image.png", c.bytes, p.admin().access);
    EXPECT_EQ(res.status, c.status) << c.kind << ' ' << c.bytes.size() << ' ' << res.body.dump();
  }
  EXPECT_EQ(upload(p, "/api/v1/tenant/logo/image", "image.png", png, manager.access).status, 403);

  // Read after the refused logos, so the URL and the bytes below also show that none of them
  // replaced the first one.
  const auto profile = p.api().get("/api/v1/tenant/profile", p.admin().access).body;
  ASSERT_TRUE(profile["logo_url"].is_string());
  // Fetched with the bare client because the reply is an image, not JSON.
  auto logo = p.server().client()->Get(profile["logo_url"].get<std::string>(),
                                       httplib::Headers{{"Authorization", "Bearer " + p.admin().access}});
  ASSERT_TRUE(logo);
  // The upload did not declare image/png, so the type served here was worked out by the server.
  EXPECT_EQ(logo->get_header_value("Content-Type"), "image/png");
  EXPECT_EQ(logo->body, png);
  // The session's user carries the new logo.
  EXPECT_EQ(p.api().get("/api/v1/auth/me", p.admin().access).body["tenant_logo_url"], profile["logo_url"]);
}

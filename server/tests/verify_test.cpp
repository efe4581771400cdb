// The public verification of a document: masked names, unknown tokens, throttling.
#include "support/api.hpp"
#include "verify/records.hpp"
#include "verify/rules.hpp"

#include <gtest/gtest.h>

using zelko::Money;
using zelko::test::Provisioned;
namespace verify = zelko::verify;

// Checks how a document's public page hides personal data and how the route treats callers.
// Masking is tested directly, then through HTTP: a document is seeded in the database, the token
// returned by that seeding is put in the URL, and the masked JSON is compared whole. The expected
// masks count letters rather than bytes, so "Élodie" becomes É and five bullets; labels keep the
// first half of a word, rounded up ("Crème" keeps three of five), and two-character words stay
// whole.
TEST(VerifyMasking, KeepsTheStartOfWordsAndWholeLetters) {
  EXPECT_EQ(verify::mask_name("Mamadou Diallo"), "M•••••• D•••••");
  EXPECT_EQ(verify::mask_name("Élodie Bah"), "É••••• B••");
  EXPECT_EQ(verify::mask_name(""), "");
  EXPECT_EQ(verify::mask_label("Ciment Portland 50 kg"), "Cim••• Port•••• 50 kg");
  EXPECT_EQ(verify::mask_label("Pneu 195/65"), "Pn•• 195•••");
  EXPECT_EQ(verify::mask_label("Crème"), "Crè••");
}

TEST(Verify, AnswersAKnownDocumentMaskedAndItsCurrentStatus) {
  Provisioned p;
  std::string token;
  p.seed([&](zelko::db::Connection& db) {
    verify::VerifiableDocument d;
    d.kind_label = "Facture";
    d.number = "FA-2026-0042";
    d.date = "2026-12-14";
    d.party = "Mamadou Diallo";
    d.amount = Money::from_units(1500);
    d.status = "Payée";
    d.tone = "success";
    // The second line has no amount, which must come out as a JSON null rather than a missing
    // field or a zero.
    d.lines = {{"Ciment Portland 50 kg", "2", Money::from_units(1000)}, {"Livraison", "1", std::nullopt}};
    token = verify::issue_verification(db, d);
  });
  EXPECT_GE(token.size(), 26u);  // 160 bits in base64url
  auto a = p.api().get("/api/v1/public/verify/" + token);
  ASSERT_EQ(a.status, 200) << a.body.dump();
  // Equality on the whole body also fails on an added field, so the unmasked party cannot slip out
  // beside the masked one.
  EXPECT_EQ(a.body, (nlohmann::json{{"issuer", "Quincaillerie Témoin"},
                                    {"kind_label", "Facture"},
                                    {"number", "FA-2026-0042"},
                                    {"date", "2026-12-14"},
                                    {"party", "M•••••• D•••••"},
                                    {"amount", "1500.00"},
                                    {"currency", "GNF"},
                                    {"status", "Payée"},
                                    {"tone", "success"},
                                    {"lines",
                                     {{{"label", "Cim••• Port•••• 50 kg"}, {"quantity", "2"}, {"amount", "1000.00"}},
                                      {{"label", "Livra••••"}, {"quantity", "1"}, {"amount", nullptr}}}}}));

  // The update goes through the same token, so a link already handed out shows the new status.
  p.seed([&](zelko::db::Connection& db) { verify::update_verification_status(db, token, "Annulée", "danger"); });
  a = p.api().get("/api/v1/public/verify/" + token);
  EXPECT_EQ(a.body["status"], "Annulée");
  EXPECT_EQ(a.body["tone"], "danger");
  p.server().stop();
  EXPECT_EQ(p.server().output().find(token), std::string::npos);
  EXPECT_NE(p.server().output().find("GET /api/v1/public/verify/… 200"), std::string::npos) << p.server().output();
}

TEST(Verify, UnknownTokensAre404AndOneClientAskingTooOftenIs429) {
  Provisioned p;
  // A malformed token gets the same status and message as an unknown one.
  for (const char* token : {"AAAAAAAAAAAAAAAAAAAAAAAAAAA", "abc", "x%27%20OR%201%3D1--aaaaaaaaaaaaaa"}) {
    auto a = p.api().get(std::string("/api/v1/public/verify/") + token);
    EXPECT_EQ(a.status, 404) << token;
    EXPECT_EQ(a.message(), "Ce document est introuvable ou n'est pas authentique.");
  }
  // The three requests above count towards the same limit, so 27 of these 30 pass and the last
  // three are throttled. Another request added earlier in this test would change that figure.
  int throttled = 0;
  for (int i = 0; i < 30; ++i) {
    auto a = p.api().get("/api/v1/public/verify/AAAAAAAAAAAAAAAAAAAAAAAAAAA");
    if (a.status == 429) {
      ++throttled;
      EXPECT_EQ(a.message(), "Trop de vérifications. Réessayez dans une minute.");
    }
  }
  EXPECT_EQ(throttled, 3);  // 33 asked, 30 a minute
}

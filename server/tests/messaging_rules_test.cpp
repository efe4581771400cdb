// WhatsApp's pure rules: the number the provider is given, who a document goes to, and what the
// provider's answers mean.
#include "messaging/provider.hpp"
#include "messaging/rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zelko::messaging;

// Spaces, dashes, dots and parentheses are dropped. A leading "+" or "00" means that the country
// code is already there, so "+33 6…" keeps its 33 although the default is 224; otherwise the given
// code goes in front. The two prefixes together, a "+" elsewhere and a letter are refused, not
// cleaned up.
TEST(MessagingRules, PhonesBecomeInternationalDigits) {
  struct Case {
    const char* typed;
    const char* code;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"620 12 34 56", "224", "224620123456"},
      {"620-12-34-56", "224", "224620123456"},
      {"+224 620.12.34.56", "224", "224620123456"},
      {"00224 620123456", "224", "224620123456"},
      {"+33 6 12 34 56 78", "224", "33612345678"},
      {"(620) 12 34 56", "1", "1620123456"},
      {"620", "224", nullptr},                // too short to be anyone's number
      {"62012345678901234", "224", nullptr},  // beyond 15 digits
      {"620 12 34 5a", "224", nullptr},
      {"62+0123456", "224", nullptr},
      {"+00224620123456", "224", nullptr},
      {"", "224", nullptr},
  };
  for (const auto& c : cases) {
    auto phone = normalize_phone(c.typed, c.code);
    // A refused row ends here, because a failed result has no phone number to compare.
    if (!c.expected) {
      ASSERT_FALSE(phone) << c.typed;
      EXPECT_EQ(phone.error().kind, zelko::ErrorKind::Invalid) << c.typed;
      continue;
    }
    ASSERT_TRUE(phone) << c.typed << " " << phone.error().message;
    EXPECT_EQ(phone.value(), c.expected) << c.typed;
  }
}

TEST(MessagingRules, RecipientsOfEachDocumentKind) {
  // The last field is the consent. The spaces around this number are there to be trimmed from the
  // result.
  const Recipient consenting{RecipientKind::Customer, " 620123456 ", true};
  const Recipient refusing{RecipientKind::Customer, "620123456", false};
  // Consent is false for the third party and the suppliers on purpose: it is asked of customers
  // only, so these can still be written to.
  const Recipient party{RecipientKind::ThirdParty, "655000000", false};
  const Recipient supplier{RecipientKind::Supplier, "664000000", false};
  const Recipient mute_supplier{RecipientKind::Supplier, "  ", false};
  // A missing number and a blank one, as for the supplier above, are both treated as having no
  // phone.
  const Recipient mute_customer{RecipientKind::Customer, std::nullopt, true};
  // Each row sets either the phone or the refusal and leaves the other null. The results are
  // computed while the table is built, so the loop below only compares them. For a ledger entry
  // the customer comes before the third party, and a customer who refuses ends the search: the
  // message must not go to someone else instead.
  struct Case {
    const char* name;
    zelko::Result<std::string> got;
    const char* phone;    // or
    const char* refusal;  // the 422's text
  } cases[] = {
      {"client consentant", recipient_phone(consenting), "620123456", nullptr},
      {"client sans accord", recipient_phone(refusing), nullptr,
       "Ce client n'a pas accepté de recevoir des messages WhatsApp."},
      {"client sans téléphone", recipient_phone(mute_customer), nullptr, "Ce client n'a pas de numéro de téléphone."},
      {"fournisseur, sans accord à donner", recipient_phone(supplier), "664000000", nullptr},
      {"fournisseur sans téléphone", recipient_phone(mute_supplier), nullptr,
       "Ce fournisseur n'a pas de numéro de téléphone."},
      {"écriture d'un client, avant son tiers", ledger_recipient_phone(consenting, party), "620123456", nullptr},
      {"écriture d'un client sans accord : pas de repli sur le tiers", ledger_recipient_phone(refusing, party), nullptr,
       "Ce client n'a pas accepté de recevoir des messages WhatsApp."},
      {"écriture d'un tiers", ledger_recipient_phone(std::nullopt, party), "655000000", nullptr},
      {"écriture sans personne", ledger_recipient_phone(std::nullopt, std::nullopt), nullptr,
       "Aucun destinataire WhatsApp pour cette écriture."},
  };
  for (const auto& c : cases) {
    if (c.phone) {
      ASSERT_TRUE(c.got) << c.name << " " << c.got.error().message;
      EXPECT_EQ(c.got.value(), c.phone) << c.name;
    } else {
      ASSERT_FALSE(c.got) << c.name;
      EXPECT_EQ(c.got.error().kind, zelko::ErrorKind::Invalid) << c.name;
      EXPECT_EQ(c.got.error().message, c.refusal) << c.name;
    }
  }
}

// The token is handed to read_answer so that it can be removed from whatever the service says.
// "Invalid token EAAGsecret123\n" with code 190 becomes "Invalid token *** (code 190)": token
// masked, line break dropped, code appended. A body that is not JSON leaves only the HTTP status
// to report, and a 200 without an id counts as a failure.
TEST(MessagingRules, ProviderAnswersGiveAnIdOrAScrubbedReason) {
  const std::string token = "EAAGsecret123";
  struct Case {
    const char* name;
    ProviderAnswer answer;
    const char* id;
    const char* refusal;
  } cases[] = {
      {"message envoyé", {false, 200, R"({"messages":[{"id":"wamid.1"}]})"}, "wamid.1", ""},
      {"média reçu", {false, 200, R"({"id":"987"})"}, "987", ""},
      {"jeton refusé, cité par le service",
       {false, 401, R"({"error":{"message":"Invalid token EAAGsecret123\n","code":190}})"},
       nullptr,
       "Invalid token *** (code 190)"},
      {"refus sans motif", {false, 500, "<html>oops</html>"}, nullptr, "réponse HTTP 500"},
      {"succès sans identifiant", {false, 200, R"({"messages":[]})"}, nullptr, "réponse inattendue"},
  };
  for (const auto& c : cases) {
    const auto outcome = read_answer(c.answer, token);
    // The refusal is compared only when no id is expected; its empty text in the successful rows
    // is never read.
    if (c.id) {
      EXPECT_EQ(outcome.id, std::optional<std::string>(c.id)) << c.name;
    } else {
      EXPECT_FALSE(outcome.id) << c.name;
      EXPECT_EQ(outcome.refusal, c.refusal) << c.name;
    }
  }
  // The reason already ends with a full stop, and the sentence must not end with two.
  EXPECT_EQ(refused_text("Invalid token *** (code 190)."), "Refus du service WhatsApp : Invalid token *** (code 190).");
}

TEST(MessagingRules, DocumentsAreUploadedThenSentByTheirMediaId) {
  // This base ends with a slash and the one used for the message below does not. Both must give a
  // single slash before the number's id.
  const auto upload = media_upload("http://x/v21.0/", "1234", "facture-FA-1.pdf", "%PDF-1.4 data", "B0");
  EXPECT_EQ(upload.url, "http://x/v21.0/1234/media");
  EXPECT_EQ(upload.content_type, "multipart/form-data; boundary=B0");
  // In a multipart body an empty line separates a part's headers from its content, hence the
  // doubled CRLF.
  EXPECT_NE(upload.body.find("name=\"messaging_product\"\r\n\r\nwhatsapp\r\n"), std::string::npos);
  // The document's bytes go in unchanged, followed by a CRLF and the closing boundary, which is
  // the boundary between two pairs of dashes.
  EXPECT_NE(upload.body.find("filename=\"facture-FA-1.pdf\"\r\nContent-Type: application/pdf\r\n\r\n%PDF-1.4 data\r\n"
                             "--B0--\r\n"),
            std::string::npos);
  // "m-1" stands where the id returned by the upload goes: the message refers to the file and does
  // not carry it.
  const auto message = document_message("http://x/v21.0", "1234", "224620123456", "m-1", "facture-FA-1.pdf", "Facture");
  EXPECT_EQ(message.url, "http://x/v21.0/1234/messages");
  // Parsed before comparing, so the order of the keys in the text does not matter.
  const auto body = nlohmann::json::parse(message.body);
  EXPECT_EQ(body["to"], "224620123456");
  EXPECT_EQ(body["type"], "document");
  EXPECT_EQ(body["document"],
            nlohmann::json({{"id", "m-1"}, {"filename", "facture-FA-1.pdf"}, {"caption", "Facture"}}));
}

TEST(MessagingRules, OnlyATestServerMayPointAtAnotherProvider) {
  struct Case {
    bool test_controls;
    const char* asked;
    const char* used;
  } cases[] = {
      {true, "http://127.0.0.1:8099/v21.0", "http://127.0.0.1:8099/v21.0"},
      {true, "http://127.0.0.1:8099", "http://127.0.0.1:8099"},
      {false, "http://127.0.0.1:8099/v21.0", kProviderBase},
      {true, "http://10.0.0.5:8099/v21.0", kProviderBase},
      {true, "http://127.0.0.1.evil.example:80/", kProviderBase},
      {true, "https://127.0.0.1:8099", kProviderBase},
      {true, "", kProviderBase},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_base(c.test_controls, c.asked), c.used) << c.asked;
}

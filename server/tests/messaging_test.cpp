// WhatsApp on the real server, with a fake provider started by the test: the write-only token,
// simulation, real sends of a text and of the documents, refusals and an unreachable service.
#include "support/fake_whatsapp.hpp"
#include "support/pos_shop.hpp"

#include <future>

namespace zelko::test {
namespace {

using json = nlohmann::json;
// The tests search replies, rows and server output for this value, so it has to be a text that
// nothing else would produce.
const std::string kToken = "EAAGtestTOKEN0123456789";
const std::string kConfig = "/api/v1/messaging/config";
const std::string kLog = "/api/v1/messaging/messages";

// A shop whose server sends its WhatsApp calls to the test's fake. The helpers create what a
// message can be about and return its id; they stop at the first unexpected status, so a later
// failure concerns the messaging itself.
struct Shop : PosShop {
  // Held by reference: the fake must be declared before the shop, so that it outlives it.
  FakeWhatsApp& provider;
  // The address is given to the server through its environment, so the fake must already have one
  // when the shop is built. ZELKO_TEST_CONTROLS has to go with it, otherwise the address is
  // ignored.
  explicit Shop(FakeWhatsApp& fake)
      : PosShop({{"ZELKO_TEST_CONTROLS", "1"}, {"ZELKO_WHATSAPP_API_BASE", fake.base()}}), provider(fake) {}

  std::string customer(const std::string& name, const std::string& phone, bool opt_in) {
    auto a = post("/api/v1/customers", {{"full_name", name}, {"phone", phone}, {"whatsapp_opt_in", opt_in}});
    must(a.status == 201, "client", a);
    return a.body["id"];
  }
  // The number's id, the token and the switch go in one request, because real sending cannot be
  // enabled while either of the first two is missing.
  void go_live() {
    auto a = p.api().put(kConfig, {{"phone_number_id", "1098765"}, {"access_token", kToken}, {"enabled", true}}, token);
    must(a.status == 200, "réglages", a);
  }
  // The rows come newest first, and the tests index them in that order.
  json log() { return get(kLog).body; }
  // An invoice paid in cash, issued to the customer.
  std::string invoice(const std::string& customer_id) {
    // 2 waters at 1000 make 2000, which the cash payment covers in full.
    auto a = post("/api/v1/invoicing/documents",
                  {{"store_id", store},
                   {"mode", "invoice"},
                   {"customer_id", customer_id},
                   {"pricing_mode", "retail"},
                   {"lines", {{{"variant_id", water}, {"quantity", "2"}, {"unit_price", "1000"}}}},
                   {"payments", {{{"method", "cash"}, {"amount", "2000"}}}},
                   {"delivered", true}});
    must(a.status == 201, "facture", a);
    return a.body["id"];
  }
  // The idempotency key is fixed, so this is meant to be called once per shop: a second payment
  // would carry the same key.
  std::string supplier_payment(const std::string& phone) {
    auto s = post("/api/v1/suppliers", {{"name", "Sodiprix"}, {"phone", phone}});
    must(s.status == 201, "fournisseur", s);
    auto a = post("/api/v1/suppliers/" + s.body["id"].get<std::string>() + "/payments", {{"amount", "6000"},
                                                                                         {"method", "cash"},
                                                                                         {"account_id", nullptr},
                                                                                         {"payment_date", "2026-12-03"},
                                                                                         {"idempotency_key", "wa-1"}});
    must(a.status == 200, "règlement", a);
    return a.body["id"];
  }
  // The id returned is that of the ledger entry, which is what the receipt is asked for by, not
  // that of the movement or the party. The account opens with 50000 so that the 1000 going out is
  // covered.
  std::string agent_entry() {
    auto party =
        post("/api/v1/treasury/third-parties", {{"kind", "om_agent"}, {"name", "Agent"}, {"phone", "655 00 00 00"}});
    must(party.status == 201, "tiers", party);
    auto safe = post("/api/v1/treasury/accounts", {{"name", "Coffre"}, {"kind", "cash"}, {"opening_balance", "50000"}});
    must(safe.status == 201, "compte", safe);
    auto m = post("/api/v1/treasury/third-parties/" + party.body["id"].get<std::string>() + "/movement",
                  {{"amount", "1000"},
                   {"account_id", safe.body["id"]},
                   {"direction", "out"},
                   {"tp_effect", "charge"},
                   {"settled_in", "cash"},
                   {"counterpart_account_id", nullptr},
                   {"fx_rate", nullptr},
                   {"entry_date", nullptr},
                   {"note", nullptr}});
    must(m.status == 201, "mouvement", m);
    return m.body["ledger_entry_id"];
  }
};

TEST(MessagingHttp, SettingsKeepTheTokenWriteOnly) {
  FakeWhatsApp fake;
  Shop s(fake);
  auto first = s.get(kConfig);
  ASSERT_EQ(first.status, 200);
  // The whole body is compared, so a token field added to the reply would fail here. All that is
  // told about the token is whether there is one.
  EXPECT_EQ(first.body, json({{"business_name", nullptr},
                              {"phone_number_id", nullptr},
                              {"default_country_code", "224"},
                              {"enabled", false},
                              {"has_token", false}}));
  // A plain client, because this check needs the response headers. The settings must not stay in a
  // cache.
  httplib::Client raw("127.0.0.1", s.p.server().port());
  auto headers = raw.Get(kConfig.c_str(), {{"Authorization", "Bearer " + s.token}});
  ASSERT_TRUE(headers);
  EXPECT_EQ(headers->get_header_value("Cache-Control"), "no-store");

  // The rows run in order against the same server and build on each other. The token stays absent
  // through the refusals, is stored by the sixth row, and the last one enables sending without
  // repeating it. A null message means that only the status is checked.
  struct Case {
    const char* name;
    json body;
    int status;
    const char* message;
    bool has_token;
  } cases[] = {
      {"activer sans jeton",
       {{"phone_number_id", "1098765"}, {"enabled", true}},
       422,
       "Renseignez l'identifiant du numéro et le jeton avant d'activer l'envoi réel.",
       false},
      {"jeton blanc",
       {{"access_token", "   "}},
       422,
       "Le jeton d'accès est vide : collez-le, ou n'envoyez rien pour garder l'actuel.",
       false},
      {"identifiant non numérique",
       {{"phone_number_id", "12a"}},
       422,
       "L'identifiant du numéro ne contient que des chiffres.",
       false},
      {"indicatif de 5 chiffres",
       {{"default_country_code", "22412"}},
       422,
       "L'indicatif pays est fait de 1 à 4 chiffres (224 pour la Guinée).",
       false},
      {"nom trop long", {{"business_name", std::string(101, 'a')}}, 422, nullptr, false},
      {"jeton enregistré",
       {{"business_name", "  Boutique Kaloum "}, {"phone_number_id", "1098765"}, {"access_token", kToken}},
       200,
       nullptr,
       true},
      {"jeton absent : gardé, envoi activé", {{"enabled", true}, {"default_country_code", "224"}}, 200, nullptr, true},
  };
  for (const auto& c : cases) {
    auto a = s.p.api().put(kConfig, c.body, s.token);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body;
    if (c.message) {
      EXPECT_EQ(a.message(), c.message) << c.name;
    }
    // Read back after each request: a refused one must not have stored a token, and one that
    // leaves it out must not have erased it.
    EXPECT_EQ(s.get(kConfig).body["has_token"], c.has_token) << c.name;
    // Checked on refusals as well, since an error that quotes its input would give the token away.
    EXPECT_EQ(a.body.dump().find(kToken), std::string::npos) << c.name;
  }
  // The name was trimmed, and the fields that the last request left out kept their values.
  EXPECT_EQ(s.get(kConfig).body, json({{"business_name", "Boutique Kaloum"},
                                       {"phone_number_id", "1098765"},
                                       {"default_country_code", "224"},
                                       {"enabled", true},
                                       {"has_token", true}}));

  // The token and real sending are the settings' managers', not any manager's.
  auto manager = s.p.user("manager", "620300001");
  // A manager may read the settings but not change them; a cashier may do neither, nor see the
  // log, nor send.
  auto cashier = s.p.user("cashier", "620300002");
  EXPECT_EQ(s.p.api().put(kConfig, {{"enabled", false}}, manager.access).status, 403);
  EXPECT_EQ(s.p.api().get(kConfig, manager.access).status, 200);
  for (const auto& path : {kConfig, kLog}) EXPECT_EQ(s.p.api().get(path, cashier.access).status, 403) << path;
  EXPECT_EQ(s.p.api().post("/api/v1/messaging/send", {{"customer_id", "1"}, {"text", "x"}}, cashier.access).status,
            403);
  // Saving settings, even with sending enabled, and a forbidden send make no call to the provider.
  EXPECT_TRUE(fake.requests().empty());
}

TEST(MessagingHttp, SimulationSendsNothingAndConsentHoldsOnTheServer) {
  FakeWhatsApp fake;
  Shop s(fake);
  // Two customers who differ in their consent, so that the same request succeeds for one and is
  // refused for the other.
  const auto ana = s.customer("Ana Diallo", "620 11 22 33", true);
  const auto ibra = s.customer("Ibrahima Sow", "620445566", false);

  // The outer spaces are to be trimmed and the line break inside kept, as the logged body shows
  // further down.
  const auto sent = s.post("/api/v1/messaging/send", {{"customer_id", ana}, {"text", "  Bonjour,\nà demain.  "}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, json({{"status", "simulated"}}));
  struct Refusal {
    const char* name;
    json body;
    int status;
    const char* message;
  } refusals[] = {
      {"sans accord WhatsApp",
       {{"customer_id", ibra}, {"text", "Bonjour"}},
       422,
       "Ce client n'a pas accepté de recevoir des messages WhatsApp."},
      {"sans client", {{"text", "Bonjour"}}, 422, "Choisissez un client."},
      {"client inconnu", {{"customer_id", "9999"}, {"text", "Bonjour"}}, 404, "Client introuvable."},
      {"message vide", {{"customer_id", ana}, {"text", "   "}}, 422, "Écrivez le message à envoyer."},
      {"message trop long", {{"customer_id", ana}, {"text", std::string(1001, 'a')}}, 422, nullptr},
  };
  // These refusals apply in simulation too, so that a message which passes here is not refused for
  // its content or its customer once real sending is on.
  for (const auto& r : refusals) {
    auto a = s.post("/api/v1/messaging/send", r.body);
    EXPECT_EQ(a.status, r.status) << r.name << " " << a.body;
    if (r.message) {
      EXPECT_EQ(a.message(), r.message) << r.name;
    }
  }
  // The documents follow the settings too: simulated while real sending is off.
  const auto invoice = s.invoice(ana);
  EXPECT_EQ(s.post("/api/v1/messaging/whatsapp/sale-invoice/" + invoice, json::object()).body,
            json({{"status", "simulated"}}));
  // The consent is looked up from the invoice's customer. The request names only the invoice, so
  // the page cannot get round it.
  EXPECT_EQ(s.post("/api/v1/messaging/whatsapp/sale-invoice/" + s.invoice(ibra), json::object()).message(),
            "Ce client n'a pas accepté de recevoir des messages WhatsApp.");
  EXPECT_EQ(s.post("/api/v1/messaging/whatsapp/sale-invoice/99999", json::object()).status, 404);
  // A payment voucher is not simulated: the supplier would be told it was sent.
  const auto voucher =
      s.post("/api/v1/messaging/whatsapp/supplier-payment/" + s.supplier_payment("664 00 00 00"), json::object());
  EXPECT_EQ(voucher.status, 422) << voucher.body;
  EXPECT_EQ(voucher.message(), "WhatsApp n'est pas configuré : réglez-le dans l'administration.");

  const auto log = s.log();
  // Only Ana's text and Ana's invoice are logged. The refusals above, the voucher included, leave
  // no row.
  ASSERT_EQ(log.size(), 2u) << log;
  EXPECT_EQ(log[0]["doc_type"], "sale_invoice");
  // The number is logged as the provider would get it: "620 11 22 33" with 224 in front and the
  // spaces gone.
  EXPECT_EQ(log[1]["to_phone"], "224620112233");
  EXPECT_EQ(log[1]["body"], "Bonjour,\nà demain.");
  for (const auto& row : log) EXPECT_EQ(row["status"], "simulated");
  EXPECT_TRUE(fake.requests().empty());
}

TEST(MessagingHttp, RealSendsReachTheProviderAsItExpects) {
  FakeWhatsApp fake;
  Shop s(fake);
  s.go_live();
  const auto ana = s.customer("Ana Diallo", "+224 620 11 22 33", true);

  auto sent = s.post("/api/v1/messaging/send", {{"customer_id", ana}, {"text", "Bonjour"}});
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body, json({{"status", "sent"}}));
  auto calls = fake.requests();
  // A text takes a single call, unlike a document, which takes two.
  ASSERT_EQ(calls.size(), 1u);
  // The path is made of the base given by the fake, the id of the sending number from the
  // settings, and the action.
  EXPECT_EQ(calls[0].path, "/v21.0/1098765/messages");
  EXPECT_EQ(calls[0].authorization, "Bearer " + kToken);
  const auto text = json::parse(calls[0].body);
  EXPECT_EQ(text["to"], "224620112233");
  EXPECT_EQ(text["type"], "text");
  EXPECT_EQ(text["text"]["body"], "Bonjour");

  // Each document: uploaded as a PDF, then sent by its media id with its file name.
  const auto invoice = s.invoice(ana);
  // This shop has issued one invoice, so the first of the list is the one just made. Its number is
  // needed for the expected file name.
  const auto number = s.get("/api/v1/invoicing/documents").body[0]["invoice_number"].get<std::string>();
  // An empty file name means that the name itself is not checked, only that the upload and the
  // message agree on it. The phones were typed in different ways and are expected in international
  // digits.
  struct Document {
    std::string path, file, to;
  } documents[] = {
      {"/api/v1/messaging/whatsapp/sale-invoice/" + invoice, "facture-" + number + ".pdf", "224620112233"},
      {"/api/v1/messaging/whatsapp/supplier-payment/" + s.supplier_payment("664 00 00 00"), "", "224664000000"},
      {"/api/v1/messaging/whatsapp/ledger-receipt/" + s.agent_entry(), "", "224655000000"},
  };
  for (const auto& d : documents) {
    // The fake keeps all requests since the start, so the calls of this document are found by
    // their position after those already there.
    const auto before = fake.requests().size();
    auto a = s.post(d.path, json::object());
    ASSERT_EQ(a.status, 200) << d.path << " " << a.body;
    EXPECT_EQ(a.body, json({{"status", "sent"}})) << d.path;
    calls = fake.requests();
    // Exactly two more calls: the upload at index `before`, then the message right after it. The
    // message needs the id that the upload returns, so the order cannot change.
    ASSERT_EQ(calls.size(), before + 2) << d.path;
    const auto& upload = calls[before];
    EXPECT_EQ(upload.path, "/v21.0/1098765/media") << d.path;
    EXPECT_EQ(upload.authorization, "Bearer " + kToken);
    ASSERT_TRUE(upload.parts.contains("file")) << d.path;
    // A PDF begins with these bytes, which tells a real document from an error page or an empty
    // file.
    EXPECT_TRUE(upload.parts.at("file").second.starts_with("%PDF")) << d.path;
    EXPECT_EQ(upload.parts.at("messaging_product").second, "whatsapp");
    const auto message = json::parse(calls[before + 1].body);
    EXPECT_EQ(message["to"], d.to) << d.path;
    EXPECT_EQ(message["type"], "document");
    // The fake numbers its media by request. For the invoice, one call came before, so the upload
    // is the second request and its id is "media-2"; for the supplier payment it is "media-4".
    EXPECT_EQ(message["document"]["id"], "media-" + std::to_string(before + 1)) << d.path;
    EXPECT_EQ(message["document"]["filename"], upload.parts.at("file").first) << d.path;
    if (!d.file.empty()) {
      EXPECT_EQ(upload.parts.at("file").first, d.file);
    }
  }
  const auto log = s.log();
  // One text and three documents: an upload and its message make one row, not two.
  ASSERT_EQ(log.size(), 4u);
  std::vector<std::string> kinds;
  for (const auto& row : log) {
    EXPECT_EQ(row["status"], "sent") << row;
    kinds.push_back(row["doc_type"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"ledger_receipt", "supplier_payment", "sale_invoice", "text"}));
}

TEST(MessagingHttp, FailuresAreRefusedInFrenchAndKeptInTheLog) {
  FakeWhatsApp fake;
  Shop s(fake);
  s.go_live();
  const auto ana = s.customer("Ana Diallo", "620112233", true);
  const json body = {{"customer_id", ana}, {"text", "Bonjour"}};

  // The fake's reason quotes the token, so that the reply and the log can be checked for masking
  // it.
  fake.refuse(401, "Error validating access token " + kToken + ": Session has expired.");
  auto refused = s.post("/api/v1/messaging/send", body);
  EXPECT_EQ(refused.status, 502) << refused.body;
  // The token is replaced by ***, the code goes at the end, and the full stop that closed the
  // reason moves behind it.
  EXPECT_EQ(refused.message(),
            "Refus du service WhatsApp : Error validating access token ***: Session has expired (code 190).");

  // Done last, since the refusal above needs a provider that answers. From here the connection
  // itself fails, which has its own message but the same 502.
  fake.stop();
  auto unreachable = s.post("/api/v1/messaging/send", body);
  EXPECT_EQ(unreachable.status, 502) << unreachable.body;
  EXPECT_EQ(unreachable.message(), "Envoi impossible : le service WhatsApp est injoignable (connexion Internet ?).");

  const auto log = s.log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["status"], "failed");
  // The log keeps the very sentence that the user was shown. Row 0 is the later failure, the
  // unreachable service.
  EXPECT_EQ(log[0]["error"], unreachable.message());
  EXPECT_EQ(log[1]["status"], "failed");
  EXPECT_EQ(log[1]["error"], refused.message());
  // The token went to the provider in the header alone: no reply, row or log line holds it.
  EXPECT_EQ(log.dump().find(kToken), std::string::npos);
  EXPECT_EQ(s.get(kConfig).body.dump().find(kToken), std::string::npos);
  EXPECT_EQ(s.p.server().output().find(kToken), std::string::npos);
  // The beginning of the token is searched for as well, because a shortened token in the output
  // would escape the search for the whole one.
  EXPECT_EQ(s.p.server().output().find("EAAG"), std::string::npos);
}

TEST(MessagingHttp, ASlowProviderLeavesTheWriterFree) {
  FakeWhatsApp fake;
  Shop s(fake);
  s.go_live();
  const auto ana = s.customer("Ana Diallo", "620112233", true);
  // Long enough for the movement below to be made and answered while the provider has not replied
  // yet.
  fake.hold(std::chrono::seconds(5));
  // std::launch::async starts the request at once on another thread; a deferred one would not
  // begin until get(). It uses a client of its own, so that the shop's client stays free for the
  // movement.
  auto held = std::async(std::launch::async, [&] {
    Api own(s.p.server());
    return own.post("/api/v1/messaging/send", {{"customer_id", ana}, {"text", "Bonjour"}}, s.token);
  });
  // Until the send reaches the provider, with a deadline generous enough for a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (fake.requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Either the send has arrived or the deadline has passed. Without a send in progress the rest
  // would prove nothing.
  ASSERT_EQ(fake.requests().size(), 1u);
  // While the provider holds the send, a movement goes through the writer and answers.
  auto m = s.post("/api/v1/treasury/movements",
                  {{"account_id", s.accounts["cash"]}, {"direction", "in"}, {"amount", "1000"}, {"note", "Apport"}});
  EXPECT_EQ(m.status, 201) << m.body;
  // A wait of zero only asks whether the send is over. It must still be pending, which shows that
  // the movement was answered during the wait and not after it.
  EXPECT_EQ(held.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  // The held send completes normally once the provider answers.
  EXPECT_EQ(held.get().status, 200);
}

TEST(MessagingHttp, WithoutTestControlsTheProviderAddressIsIgnored) {
  FakeWhatsApp fake;
  // The same address as in the shops above but without ZELKO_TEST_CONTROLS. The server still
  // starts, and says in its output that the setting is ignored.
  Provisioned p({"Magasin Centre"}, {{"ZELKO_WHATSAPP_API_BASE", fake.base()}});
  EXPECT_NE(p.server().output().find("ZELKO_WHATSAPP_API_BASE ignorée"), std::string::npos) << p.server().output();
}

}  // namespace
}  // namespace zelko::test

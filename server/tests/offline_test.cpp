// The offline road over HTTP: terminals registered once per device, and queued sales uploaded again and
// again that land exactly once.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

// Ends in a slash because the tests append either "offline" or a sale id straight after it.
const std::string kSales = "/api/v1/pos/sales/";
// Only the first test hands this map to its shop, and only that test calls the /api/v1/test/
// routes, which switch a terminal off and on.
const std::map<std::string, std::string> kControls = {{"ZELKO_TEST_CONTROLS", "1"}};

// The year in UTC, not local time. tm_year counts from 1900, so 126 gives "2026". The replay test
// puts it in its invoice number.
std::string year_now() {
  const auto t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return std::to_string(tm.tm_year + 1900);
}

// One queued sale as a terminal uploads it. The same list goes out as pending_payments and as
// payments, and items stays empty because the draft already holds its lines. Terminal and invoice
// are JSON null unless a test passes them.
json queued(const std::string& reference, const std::string& draft, const json& pending, const json& terminal = nullptr,
            const json& invoice = nullptr) {
  return {{"client_reference", reference}, {"draft_sale_id", draft},    {"delivery", "now"},
          {"terminal_id", terminal},       {"invoice_number", invoice}, {"pending_payments", pending},
          {"payments", pending},           {"items", json::array()},    {"sold_at", "2026-01-01T00:00:00Z"}};
}

// A list holding one cash payment. The idempotency key is what ties an upload to a payment already
// taken, so tests reuse a key only where they mean the same payment.
json cash(const std::string& amount, const std::string& key) {
  return json::array({json{{"method", "cash"}, {"amount", amount}, {"idempotency_key", key}}});
}

}  // namespace

// One device key goes through its whole life: registered, registered again from another store,
// disabled, enabled again. The id and the code must survive the second registration.
TEST(OfflineHttp, TerminalsRegisterOncePerDeviceAndADisabledOneIsRefused) {
  PosShop s(kControls);
  const std::string key(32, 'a');
  const auto other_store = s.p.store_ids().back();
  auto first =
      s.post("/api/v1/offline/terminals/register",
             {{"device_key", key}, {"name", "Caisse web — Linux"}, {"platform", "web"}, {"store_id", s.store}});
  ASSERT_EQ(first.status, 200) << first.body.dump();
  // A new terminal has issued no invoice, so its count starts at 0; the replay test shows it move
  // to 7.
  EXPECT_EQ(first.body["last_numbers"]["sale_invoice"], 0);
  auto again =
      s.post("/api/v1/offline/terminals/register",
             {{"device_key", key}, {"name", "Caisse web — Linux"}, {"platform", "web"}, {"store_id", other_store}});
  ASSERT_EQ(again.status, 200);
  // The same key finds the same terminal: id and code stay, and only the store follows the latest
  // registration.
  EXPECT_EQ(again.body["id"], first.body["id"]);
  EXPECT_EQ(again.body["code"], first.body["code"]);
  EXPECT_EQ(again.body["store_id"], other_store);
  auto second =
      s.post("/api/v1/offline/terminals/register", {{"device_key", std::string(32, 'b')}, {"store_id", s.store}});
  ASSERT_EQ(second.status, 200);
  EXPECT_NE(second.body["code"], first.body["code"]);
  // Each key breaks one thing: 31 characters instead of 32, upper case, and a letter just past the
  // hexadecimal range.
  for (const auto& bad : {std::string(31, 'a'), std::string(32, 'A'), std::string(32, 'g')})
    EXPECT_EQ(s.post("/api/v1/offline/terminals/register", {{"device_key", bad}, {"store_id", s.store}}).status, 400)
        << bad;

  const std::string id = first.body["id"];
  // From here the terminal is refused both when it registers and when it uploads, until it is
  // enabled again below.
  ASSERT_EQ(s.post("/api/v1/test/offline-terminals/" + id + "/active", {{"active", false}}).status, 200);
  EXPECT_EQ(s.post("/api/v1/offline/terminals/register", {{"device_key", key}, {"store_id", s.store}}).status, 403);
  // The draft is opened and filled while the terminal is disabled. Only the upload names the
  // terminal id, so the 403 falls on the upload and the draft must stay a draft.
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 1);
  auto refused = s.post(kSales + "offline", queued("off-1", sale, cash("2500", "off-1-cash"), id));
  EXPECT_EQ(refused.status, 403) << refused.body.dump();
  EXPECT_EQ(s.get(kSales + sale).body["status"], "draft");
  ASSERT_EQ(s.post("/api/v1/test/offline-terminals/" + id + "/active", {{"active", true}}).status, 200);
  EXPECT_EQ(s.post("/api/v1/offline/terminals/register", {{"device_key", key}, {"store_id", s.store}}).status, 200);
}

// The same body is sent three times and must give the same paid sale each time, with one payment,
// one stock movement and one invoice number.
TEST(OfflineHttp, AReplayedUploadLandsOnceAndTheTerminalLearnsItsLastNumber) {
  PosShop s;
  auto t = s.post("/api/v1/offline/terminals/register", {{"device_key", std::string(32, 'c')}, {"store_id", s.store}});
  ASSERT_EQ(t.status, 200);
  const std::string terminal = t.body["id"], code = t.body["code"];
  // The terminal's own code sits inside the number, and the tail 00007 is what comes back as last
  // number 7 further down.
  const auto invoice = "FCT-" + year_now() + "-" + code + "-00007";

  const auto sale = s.new_sale();
  s.add(sale, s.water, 3);
  const auto body = queued("off-abc-1", sale, cash("5000", "off-abc-1-cash"), terminal, invoice);
  // A replay answers 200 with the paid sale, not a conflict, so a terminal that missed a reply can
  // send again. A payments size of 1 shows that the repeated key added nothing.
  for (int i = 0; i < 3; ++i) {
    auto a = s.post(kSales + "offline", body);
    ASSERT_EQ(a.status, 200) << i << " " << a.body.dump();
    EXPECT_EQ(a.body["status"], "paid");
    EXPECT_EQ(a.body["invoice_number"], invoice);
    EXPECT_EQ(a.body["payments"].size(), 1u);
  }
  // Three units left once. Had every upload landed, 91 would remain here and the cash balance
  // would be 9000.00.
  EXPECT_EQ(s.stock_of(s.water), "97");
  EXPECT_EQ(s.balance_of("cash"), "3000.00");  // 5 000 tendered, 2 000 back
  auto later =
      s.post("/api/v1/offline/terminals/register", {{"device_key", std::string(32, 'c')}, {"store_id", s.store}});
  EXPECT_EQ(later.body["last_numbers"]["sale_invoice"], 7);

  // Another sale carrying the same invoice number is a clash, and changes nothing.
  const auto other = s.new_sale();
  s.add(other, s.soap, 1);
  // The reference, the draft and the payment key are all new; the repeated invoice number is the
  // only reason for the 409.
  auto clash =
      s.post(kSales + "offline", queued("off-abc-2", other, cash("2500", "off-abc-2-cash"), terminal, invoice));
  EXPECT_EQ(clash.status, 409) << clash.body.dump();
  EXPECT_EQ(s.get(kSales + other).body["status"], "draft");
  // The cash sent with the refused sale must not stay behind on the draft.
  EXPECT_EQ(s.get(kSales + other).body["payments"], json::array());
}

// First an upload of a sale that is already settled, accepted without effect, then five uploads
// that must be refused without touching payments, balances or stock.
TEST(OfflineHttp, ALostCheckoutReplyIsAcceptedAndBadDraftsAreRefusedWithoutEffect) {
  PosShop s;
  // The register paid and checked out, but never heard back: the queued copy names the same key.
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 2);
  ASSERT_EQ(s.pay(sale, "cash", "5000", "off-x-cash").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  // Taken before the upload, so that the comparison below covers the whole sale and not a few
  // chosen fields.
  const auto paid = s.get(kSales + sale).body;
  auto lost = s.post(kSales + "offline", queued("off-x", sale, cash("5000", "off-x-cash")));
  ASSERT_EQ(lost.status, 200) << lost.body.dump();
  EXPECT_EQ(s.get(kSales + sale).body, paid);
  // The checkout took two units; a second landing would leave 46.
  EXPECT_EQ(s.stock_of(s.soap), "48");

  const auto cancelled = s.new_sale();
  s.add(cancelled, s.soap, 1);
  ASSERT_EQ(s.post(kSales + cancelled + "/cancel", json::object()).status, 200);
  // This draft owes 5 000 and serves two cases. Paying 1 000 leaves 4 000 due, while the case
  // without a reference pays in full, so that the empty reference is its only fault.
  const auto short_paid = s.new_sale();
  s.add(short_paid, s.soap, 2);
  struct Case {
    const char* name;
    json body;
    int status;
  } refused[] = {
      {"a payment of the paid sale missing", queued("off-y", sale, cash("100", "off-y-cash")), 409},
      {"a cancelled draft", queued("off-z", cancelled, cash("2500", "off-z-cash")), 409},
      {"an unknown draft", queued("off-w", "999999", cash("2500", "off-w-cash")), 404},
      {"a balance still due",
       queued("off-v", short_paid,
              json::array({json{{"method", "orange_money"}, {"amount", "1000"}, {"idempotency_key", "off-v-om"}}})),
       422},
      {"no reference", queued("", short_paid, cash("5000", "off-u-cash")), 400},
  };
  for (const auto& c : refused) {
    auto a = s.post(kSales + "offline", c.body);
    EXPECT_EQ(a.status, c.status) << c.name << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  // The 1 000 of the balance-still-due case must have been undone: no payment on the draft,
  // nothing in the orange_money account, and no stock taken.
  EXPECT_EQ(s.get(kSales + short_paid).body["payments"], json::array());
  EXPECT_EQ(s.balance_of("orange_money"), "0.00");
  EXPECT_EQ(s.stock_of(s.soap), "48");
}

// Both sync actions need an activated post and answer 409 with a message until then.
TEST(OfflineHttp, SyncRunsOnAPostNotActivatedAreRefused) {
  PosShop s;  // provisioned, never activated
  ASSERT_EQ(s.get("/api/v1/local/sync/status").body["activated"], false);
  for (const auto* path : {"/api/v1/local/sync/run", "/api/v1/local/sync/retry-refused"}) {
    auto a = s.post(path, json());
    EXPECT_EQ(a.status, 409) << path;
    EXPECT_FALSE(a.message().empty()) << path;
    // The same call without a token gets 401, so the login is checked before the activation.
    EXPECT_EQ(s.p.api().post(path, json()).status, 401) << path;
  }
  EXPECT_EQ(s.get("/api/v1/local/sync/status").body["refused_documents"], 0);
}

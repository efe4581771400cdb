// Every franc of the till in exactly one cash session, over HTTP: the register takes money only into
// its cashier's open session, a late offline upload lands in the session it was sold in, and a Z
// report's lines add up to the cash expected in the drawer.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <ctime>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

const std::string kSales = "/api/v1/pos/sales/";
const std::string kSessions = "/api/v1/pos/cash-sessions/";

json no_session_body() {
  return json::parse(R"({"message": "Aucune session de caisse ouverte : ouvrez une session pour encaisser.",
                         "errors": {"json": {"cash_session": ["Aucune session de caisse ouverte."]}}})");
}

std::string current_session(PosShop& s) { return s.get(kSessions + "current").body.value("id", ""); }

json z_of(PosShop& s, const std::string& session) { return s.get(kSessions + session + "/zreport").body; }

std::string customer(PosShop& s, int points = 0) {
  std::string id;
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(db,
                         "INSERT INTO customers (full_name, phone, loyalty_points, created_at) VALUES (?, ?, ?, 'x')")
        .bind_all("Mariama Diallo", "620000002", points)
        .run();
    id = std::to_string(db.last_insert_id());
  });
  s.token = s.p.admin().access;
  return id;
}

json upload(const std::string& reference, const std::string& draft, const std::string& amount,
            const json& session = nullptr, const json& terminal = nullptr, const json& invoice = nullptr) {
  return {{"client_reference", reference},
          {"draft_sale_id", draft},
          {"delivery", "now"},
          {"terminal_id", terminal},
          {"invoice_number", invoice},
          {"cash_session_id", session},
          {"pending_payments",
           json::array({{{"method", "cash"}, {"amount", amount}, {"idempotency_key", reference + "-k"}}})},
          {"items", json::array()},
          {"sold_at", "2026-01-01T00:00:00Z"}};
}

std::string year_now() {
  const auto t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return std::to_string(tm.tm_year + 1900);
}

}  // namespace

// A payment taken on a sale left open is named when closing and listed apart in the Z; after the
// closing, neither a payment nor a checkout goes through, and each refusal changes nothing.
TEST(TillSessionsHttp, NoMoneyWithoutAnOpenSessionAndOpenSalesPaymentsListedApart) {
  PosShop s;
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 2);
  ASSERT_EQ(s.pay(sale, "cash", "5000", "k-open").status, 200);
  const auto session = current_session(s);
  const auto current = s.get(kSessions + "current").body;
  ASSERT_EQ(current["open_sales_with_payments"].size(), 1u) << current.dump();
  EXPECT_EQ(current["open_sales_with_payments"][0]["id"], sale);
  EXPECT_EQ(current["open_sales_with_payments"][0]["paid"], "5000.00");

  auto closed = s.post(kSessions + session + "/close", {{"counted_cash", "5000"}});
  ASSERT_EQ(closed.status, 200) << closed.body.dump();
  EXPECT_EQ(closed.body["sales_count"], 0);
  EXPECT_EQ(closed.body["open_sales_by_method"], json({{"cash", "5000.00"}}));
  EXPECT_EQ(closed.body["cash_open_sales"], "5000.00");
  EXPECT_EQ(closed.body["expected_cash"], "5000.00");
  EXPECT_EQ(closed.body["cash_variance"], "0.00");

  const auto walk_in = s.post("/api/v1/pos/sales", {{"store_id", s.store}, {"channel", "pos_cashier"}}).body["id"];
  s.add(walk_in, s.soap, 1);
  struct Case {
    const char* name;
    std::string path;
    json body;
  } refused[] = {
      {"checkout of the sale paid in the closed session", kSales + sale + "/checkout", {{"delivery", "now"}}},
      {"payment of a new sale",
       kSales + walk_in.get<std::string>() + "/payments",
       {{"method", "cash"}, {"amount", "2500"}, {"idempotency_key", "k-none"}}},
  };
  const auto cash_before = s.balance_of("cash");
  for (const auto& c : refused) {
    auto a = s.post(c.path, c.body);
    EXPECT_EQ(a.status, 409) << c.name;
    EXPECT_EQ(a.body, no_session_body()) << c.name;
  }
  EXPECT_EQ(s.get(kSales + sale).body["status"], "awaiting_payment");
  EXPECT_EQ(s.get(kSales + walk_in.get<std::string>()).body["payments"], json::array());
  EXPECT_EQ(s.balance_of("cash"), cash_before);

  // In the next session the sale is checked out; its money stays counted in the first one only.
  s.ensure_session();
  const auto next = current_session(s);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
  const auto z = z_of(s, next);
  EXPECT_EQ(z["sales_count"], 1);
  EXPECT_EQ(z["by_method"], json::object());
  EXPECT_EQ(z["expected_cash"], "0.00");
}

// Sold offline while the session was open, uploaded after it closed: the sale lands in that session
// and its closed Z counts it apart, with the drawer's expected cash and variance recomputed.
TEST(TillSessionsHttp, ALateOfflineSaleIsCountedApartInTheSessionItWasSoldIn) {
  PosShop s;
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 2);
  const auto session = current_session(s);
  const auto frozen = s.post(kSessions + session + "/close", {{"counted_cash", "5000"}});
  ASSERT_EQ(frozen.status, 200);
  EXPECT_EQ(frozen.body["cash_variance"], "5000.00");

  EXPECT_EQ(s.post(kSales + "offline", upload("off-bad", sale, "5000", "999999")).status, 422);
  EXPECT_EQ(s.get(kSales + sale).body["status"], "draft");
  auto up = s.post(kSales + "offline", upload("off-late", sale, "5000", session));
  ASSERT_EQ(up.status, 200) << up.body.dump();
  EXPECT_EQ(up.body["status"], "paid");

  auto z = z_of(s, session);
  EXPECT_EQ(z["sales_count"], 0);  // the frozen figures stay as closed
  EXPECT_EQ(z["after_close"], json({{"sales_count", 1},
                                    {"total_sales", "5000.00"},
                                    {"by_method", {{"cash", "5000.00"}}},
                                    {"cash", "5000.00"},
                                    {"expected_cash", "5000.00"},
                                    {"cash_variance", "0.00"}}));
  s.ensure_session();
  EXPECT_EQ(z_of(s, current_session(s))["sales_count"], 0);
}

// Sales less refunds less cash returns plus the float is the cash expected, line by line.
TEST(TillSessionsHttp, TheZLinesAddUpWithRefundsAndReturns) {
  PosShop s;
  ASSERT_EQ(s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "50000"}}).status, 201);
  const auto session = current_session(s);
  auto sell = [&](int waters) {
    const auto sale = s.new_sale();
    const auto body = s.add(sale, s.water, waters);
    EXPECT_EQ(s.pay(sale, "cash", body["balance_due"], "k-" + sale).status, 200);
    EXPECT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).status, 200);
    return body;
  };
  const auto refunded = sell(15);
  const auto returned = sell(6);
  ASSERT_EQ(s.post(kSales + refunded["id"].get<std::string>() + "/refund", {{"reason", "erreur"}}).status, 200);
  auto back = s.post(kSales + returned["id"].get<std::string>() + "/returns",
                     {{"lines", json::array({{{"sale_item_id", returned["items"][0]["id"]}, {"quantity", 6}}})},
                      {"refund_mode", "cash"},
                      {"account_id", s.accounts["cash"]}});
  ASSERT_EQ(back.status, 201) << back.body.dump();

  const auto z = z_of(s, session);
  EXPECT_EQ(z["total_sales"], "21000.00");
  EXPECT_EQ(z["cash_sales"], "21000.00");
  EXPECT_EQ(z["refunds"], "15000.00");
  EXPECT_EQ(z["cash_refunds"], "15000.00");
  EXPECT_EQ(z["returns"], "6000.00");
  EXPECT_EQ(z["cash_returns"], "6000.00");
  EXPECT_EQ(z["cash_other_out"], "0.00");
  EXPECT_EQ(z["expected_cash"], "50000.00");
  EXPECT_EQ(s.balance_of("cash"), "0.00");
}

// A return takes back the points its goods earned, in proportion, never below what the customer holds;
// the refund takes the rest. A walk-in sale gets no credit note without an owner.
TEST(TillSessionsHttp, ReturnsTakeBackPointsAndANoteNeedsItsOwner) {
  PosShop s;
  const auto buyer = customer(s);
  const auto sale = s.new_sale();
  ASSERT_EQ(s.patch(kSales + sale + "/customer", {{"customer_id", buyer}}).status, 200);
  const auto line = s.add(sale, s.water, 10)["items"][0]["id"];
  ASSERT_EQ(s.pay(sale, "cash", "10000", "k-pts").status, 200);
  ASSERT_EQ(s.post(kSales + sale + "/checkout", {{"delivery", "now"}}).body["loyalty_points_earned"], 10);
  auto points = [&] {
    for (const auto& c : s.get("/api/v1/customers").body)
      if (c["id"] == buyer) return c["loyalty_points"].get<int>();
    return -1;
  };
  auto give_back = [&](int quantity) {
    return s.post(
        kSales + sale + "/returns",
        {{"lines", json::array({{{"sale_item_id", line}, {"quantity", quantity}}})}, {"refund_mode", "none"}});
  };
  ASSERT_EQ(give_back(3).status, 201);
  EXPECT_EQ(points(), 7);
  // Spent meanwhile down to 1: the next return takes that one, never below zero.
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(db, "UPDATE customers SET loyalty_points = 1 WHERE id = ?")
        .bind(1, static_cast<std::int64_t>(std::stoll(buyer)))
        .run();
  });
  ASSERT_EQ(give_back(2).status, 201);
  EXPECT_EQ(points(), 0);
  s.p.seed([&](zelko::db::Connection& db) {
    zelko::db::Statement(db, "UPDATE customers SET loyalty_points = 20 WHERE id = ?")
        .bind(1, static_cast<std::int64_t>(std::stoll(buyer)))
        .run();
  });
  ASSERT_EQ(s.post(kSales + sale + "/refund", json::object()).status, 200);
  EXPECT_EQ(points(), 15);  // the half still sold earned 5

  const auto walk_in = s.new_sale();
  const auto walk_line = s.add(walk_in, s.soap, 1)["items"][0]["id"];
  ASSERT_EQ(s.pay(walk_in, "cash", "2500", "k-walk").status, 200);
  ASSERT_EQ(s.post(kSales + walk_in + "/checkout", {{"delivery", "now"}}).status, 200);
  const auto stock = s.stock_of(s.soap);
  auto note =
      s.post(kSales + walk_in + "/returns",
             {{"lines", json::array({{{"sale_item_id", walk_line}, {"quantity", 1}}})}, {"refund_mode", "none"}});
  EXPECT_EQ(note.status, 422);
  EXPECT_EQ(note.message(), "Un avoir doit être au nom d'un client : choisissez le client ou remboursez en espèces.");
  EXPECT_EQ(s.stock_of(s.soap), stock);
  EXPECT_EQ(s.get(kSales + walk_in).body["has_returns"], false);
}

// An offline number is the uploading terminal's own: its code, the sale's year, five digits.
TEST(TillSessionsHttp, OfflineNumbersBelongToTheirTerminal) {
  PosShop s;
  auto terminal = [&](char key) {
    auto a =
        s.post("/api/v1/offline/terminals/register", {{"device_key", std::string(32, key)}, {"store_id", s.store}});
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body;
  };
  const auto mine = terminal('a'), other = terminal('b');
  const std::string id = mine["id"], code = mine["code"], other_code = other["code"];
  const auto year = year_now();
  struct Case {
    const char* name;
    json terminal;
    std::string number;
  } refused[] = {
      {"another terminal's number", id, "FCT-" + year + "-" + other_code + "-00001"},
      {"a terminal that does not exist", id, "FCT-" + year + "-T99-00007"},
      {"an unknown terminal id", "999", "FCT-" + year + "-" + code + "-00001"},
      {"a sequence beyond its digits", id, "FCT-" + year + "-" + code + "-999999999999"},
      {"another year", id, "FCT-1999-" + code + "-00001"},
      {"sequence zero", id, "FCT-" + year + "-" + code + "-00000"},
      {"no terminal", nullptr, "FCT-" + year + "-" + code + "-00001"},
  };
  const auto sale = s.new_sale();
  s.add(sale, s.soap, 1);
  int n = 0;
  for (const auto& c : refused) {
    auto a =
        s.post(kSales + "offline", upload("off-n" + std::to_string(++n), sale, "2500", nullptr, c.terminal, c.number));
    EXPECT_EQ(a.status, 422) << c.name << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << c.name;
  }
  EXPECT_EQ(s.get(kSales + sale).body["status"], "draft");
  EXPECT_EQ(terminal('a')["last_numbers"]["sale_invoice"], 0);

  auto own =
      s.post(kSales + "offline", upload("off-own", sale, "2500", nullptr, id, "FCT-" + year + "-" + code + "-00003"));
  ASSERT_EQ(own.status, 200) << own.body.dump();
  EXPECT_EQ(terminal('a')["last_numbers"]["sale_invoice"], 3);
  EXPECT_EQ(terminal('b')["last_numbers"]["sale_invoice"], 0);
}

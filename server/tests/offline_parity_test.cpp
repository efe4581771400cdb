// A sale paid at the register and the same sale uploaded from a device's queue must leave the same
// trace: lines, payments, totals, stock, treasury and the cashier's Z report. Both go through the
// register's payment and checkout; this catches either road drifting from the other.
#include "support/pos_shop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;
using zelko::test::PosShop;

namespace {

const std::string kSales = "/api/v1/pos/sales/";

// The sale without what differs between two sales by nature: ids, keys, numbers, instants.
json comparable(json sale) {
  for (const auto* key : {"id", "created_at", "paid_at", "receipt_number", "invoice_number"}) sale.erase(key);
  for (auto& item : sale["items"]) item.erase("id");
  for (auto& payment : sale["payments"]) payment.erase("id");
  return sale;
}

// A decimal text as an integer count of 10^-decimals ("1234.5" at 3 → 1234500): amounts and
// quantities are compared exactly, never as floats.
std::int64_t fixed(const std::string& text, int decimals) {
  const bool negative = !text.empty() && text[0] == '-';
  std::int64_t out = 0;
  int after = -1;
  for (char c : text) {
    if (c == '.')
      after = 0;
    else if (c >= '0' && c <= '9' && after < decimals) {
      out = out * 10 + (c - '0');
      if (after >= 0) ++after;
    }
  }
  for (int i = std::max(after, 0); i < decimals; ++i) out *= 10;
  return negative ? -out : out;
}

struct Trace {
  json sale;
  std::map<std::string, std::string> stock;     // variant → level
  std::map<std::string, std::string> balances;  // method → account balance
  json z;
};

}  // namespace

TEST(OfflineParity, TheRegisterAndTheUploadLeaveTheSameSale) {
  for (const std::string delivery : {"now", "later"}) {
    PosShop s;
    auto opened = s.post("/api/v1/pos/cash-sessions", {{"store_id", s.store}, {"opening_float", "10000"}});
    ASSERT_EQ(opened.status, 201) << opened.body.dump();
    const std::string session = opened.body["id"];

    // Same basket each time: two articles, one bought by the carton, then a mobile part and cash with change.
    auto basket = [&] {
      const auto sale = s.new_sale();
      s.add(sale, s.soap, 2);
      s.add(sale, s.water, 3);
      auto carton =
          s.post(kSales + sale + "/items", {{"variant_id", s.water}, {"quantity", 1}, {"packaging_id", s.carton}});
      EXPECT_EQ(carton.status, 200) << carton.body.dump();
      return sale;
    };
    const json payments = json::array(
        {json{{"method", "orange_money"}, {"amount", "4000"}}, json{{"method", "cash"}, {"amount", "20000"}}});
    auto trace = [&](const std::string& sale) {
      Trace t;
      if (!sale.empty()) t.sale = comparable(s.get(kSales + sale).body);
      t.z = s.get("/api/v1/pos/cash-sessions/" + session + "/zreport").body;
      for (const auto& v : {s.soap, s.water}) t.stock[v] = s.stock_of(v);
      for (const auto* m : {"cash", "orange_money"}) t.balances[m] = s.balance_of(m);
      return t;
    };
    const auto before = trace("");

    const auto at_register = basket();
    for (std::size_t i = 0; i < payments.size(); ++i) {
      auto paid =
          s.pay(at_register, payments[i]["method"], payments[i]["amount"], "reg-" + delivery + std::to_string(i));
      ASSERT_EQ(paid.status, 200) << paid.body.dump();
    }
    auto done = s.post(kSales + at_register + "/checkout", {{"delivery", delivery}});
    ASSERT_EQ(done.status, 200) << done.body.dump();
    const auto after_register = trace(at_register);

    const auto uploaded = basket();
    json pending = json::array();
    for (std::size_t i = 0; i < payments.size(); ++i) {
      auto p = payments[i];
      p["idempotency_key"] = "off-" + delivery + std::to_string(i);
      pending.push_back(p);
    }
    auto up = s.post(kSales + "offline", {{"client_reference", "parity-" + delivery},
                                          {"draft_sale_id", uploaded},
                                          {"delivery", delivery},
                                          {"pending_payments", pending}});
    ASSERT_EQ(up.status, 200) << up.body.dump();
    EXPECT_EQ(comparable(up.body), comparable(s.get(kSales + uploaded).body)) << delivery;
    const auto after_upload = trace(uploaded);

    EXPECT_EQ(after_upload.sale, after_register.sale) << delivery;
    EXPECT_EQ(after_register.sale["status"], "paid");
    EXPECT_EQ(after_register.sale["payments"].size(), 2u);
    // Each sale moved the stock and the accounts by the same amounts.
    auto step = [](const std::string& from, const std::string& to, int decimals) {
      return fixed(from, decimals) - fixed(to, decimals);
    };
    for (const auto& [variant, level] : before.stock)
      EXPECT_EQ(step(after_register.stock.at(variant), after_upload.stock.at(variant), 3),
                step(level, after_register.stock.at(variant), 3))
          << delivery << " " << variant;
    for (const auto& [method, balance] : before.balances) {
      EXPECT_NE(balance, after_register.balances.at(method)) << delivery << " " << method;
      EXPECT_EQ(step(after_upload.balances.at(method), after_register.balances.at(method), 2),
                step(after_register.balances.at(method), balance, 2))
          << delivery << " " << method;
    }
    // Both sales count in the cashier's session, alike.
    EXPECT_EQ(after_register.z["sales_count"], 1) << delivery;
    EXPECT_EQ(after_upload.z["sales_count"], 2) << delivery;
    for (const auto* method : {"cash", "orange_money"})
      EXPECT_EQ(fixed(after_upload.z["by_method"][method].get<std::string>(), 2),
                2 * fixed(after_register.z["by_method"][method].get<std::string>(), 2))
          << delivery << " " << method;
  }
}

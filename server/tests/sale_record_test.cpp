// A sale's record written as text: valid JSON in the form nlohmann-json writes, with the figures the
// register reads (what is left to hand over, the share handed over) and texts that need escaping.
#include "pos/records.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zelko::pos {
namespace {

using nlohmann::json;

ItemRow line(std::int64_t id, std::string label, std::int64_t quantity_milli, std::int64_t delivered_milli,
             std::int64_t returned_milli = 0) {
  ItemRow i;
  i.id = id;
  i.variant_id = 40 + id;
  i.label = std::move(label);
  i.quantity = Quantity::from_milli(quantity_milli);
  i.delivered = Quantity::from_milli(delivered_milli);
  i.returned = Quantity::from_milli(returned_milli);
  i.unit_price = Money::from_units(1500);
  i.unit_display_price = Money::from_units(1800);
  // Multiplies before dividing so that integer arithmetic keeps part quantities: 150000 cents *
  // 1500 / 1000 = 225000 cents, written "2250.00". Dividing first would turn 1500 thousandths into
  // 1 and lose the half.
  i.line_total = Money::from_cents(150000 * quantity_milli / 1000);
  return i;
}

// Sets the least a sale needs and leaves the rest at the defaults of SaleRow. The empty draft case
// relies on those defaults: status "draft", no customer and no payment time.
SaleRow draft() {
  SaleRow s;
  s.id = 7;
  s.store_id = 2;
  s.pricing_mode = "retail";
  s.created_at = "2026-12-18T02:00:00Z";
  return s;
}

// One input for sale_json_text and what to look for in its parsed result. The check takes a const
// document, so looking up a key cannot add it.
struct Case {
  const char* name;
  SaleRow sale;
  SaleParts parts;
  std::function<void(const json&)> check;
};

TEST(SaleRecord, TheTextIsTheDocumentNlohmannWritesWithTheRegistersFigures) {
  // The total of 4500 matches the case's single line, 3 pieces at 1500. The 5000 paid is more than
  // that, and the balance due must then read "0.00", not "-500.00".
  SaleRow paid = draft();
  paid.status = SaleStatus::Paid;
  paid.receipt_number = "T-000012";
  paid.paid_at = "2026-12-18T02:05:00Z";
  paid.customer_id = 3;
  paid.total = Money::from_units(4500);
  paid.paid = Money::from_units(5000);
  paid.loyalty_points_earned = 4;
  PaymentRow cash;
  cash.id = 9;
  cash.amount = Money::from_units(5000);
  cash.status = "completed";
  PaymentRow mobile;
  mobile.id = 10;
  mobile.method = PaymentMethod::OrangeMoney;
  // One cent tests the two decimals of small amounts, "0.01". This payment is pending, and the
  // expected paid_amount stays at 5000.00 although the payment is listed.
  mobile.amount = Money::from_cents(1);
  mobile.status = "pending";
  // Quotes, a backslash, a tab and a non-ASCII letter in one text: the first three need a JSON
  // escape, the letter must come through as UTF-8.
  mobile.external_reference = "réf \"OM\" \\ 42\t";

  const std::vector<Case> cases = {
      {"an empty draft",
       draft(),
       {},
       [](const json& j) {
         EXPECT_EQ(j["items"], json::array());
         EXPECT_EQ(j["payments"], json::array());
         EXPECT_EQ(j["fully_delivered"], false);
         // With no lines the ordered quantity is zero and there is no share to divide out. The
         // result is fixed as 0 % and not fully delivered, rather than 100 %.
         EXPECT_EQ(j["delivery_pct"], 0);
         EXPECT_TRUE(j["customer_id"].is_null());
         EXPECT_TRUE(j["customer_loyalty_points"].is_null());
         EXPECT_TRUE(j["paid_at"].is_null());
         // Ids are written as strings, while points and percentages are numbers.
         EXPECT_EQ(j["id"], "7");
         EXPECT_EQ(j["store_id"], "2");
         EXPECT_EQ(j["status"], "draft");
       }},
      {"weighed and returned lines",
       draft(),
       {std::nullopt, std::nullopt, {line(1, "Riz au kilo", 1500, 500), line(2, "Savon", 2000, 2000, 1000)}, {}, {}},
       [](const json& j) {
         // An ASSERT in a check leaves just that lambda, but this is enough to keep the indexes
         // below within the array.
         ASSERT_EQ(j["items"].size(), 2u);
         EXPECT_EQ(j["items"][0]["quantity"], 1.5);
         // 1500 - 500 = 1000 thousandths are left to hand over, read as 1.
         EXPECT_EQ(j["items"][0]["remaining_qty"], 1);
         EXPECT_EQ(j["items"][0]["delivered_qty"], 0.5);
         // The returned piece does not count as still to deliver: 2000 - 2000 = 0. It does not
         // lower the share either, since 1.5 of 3.5 would give 42 % instead of 71 %.
         EXPECT_EQ(j["items"][1]["remaining_qty"], 0);
         EXPECT_EQ(j["items"][1]["returned_qty"], 1);
         EXPECT_EQ(j["items"][0]["line_total"], "2250.00");
         EXPECT_EQ(j["items"][0]["packaging_id"], nullptr);
         EXPECT_EQ(j["items"][0]["variant_id"], "41");
         // 2.5 of 3.5 handed over: 71 %, rounded down.
         EXPECT_EQ(j["delivery_pct"], 71);
         EXPECT_EQ(j["fully_delivered"], false);
         EXPECT_EQ(j["has_returns"], true);
       }},
      {"texts to escape and bytes that are not UTF-8",
       draft(),
       {"Mamadou \"Petit\" Diallo",
        std::nullopt,
        {line(1, "Tôle \"ondulée\" \\ 3 m", 1000, 1000), line(2, std::string("Clou \xff 5 cm"), 125, 125)},
        {},
        {}},
       [](const json& j) {
         EXPECT_EQ(j["customer_name"], "Mamadou \"Petit\" Diallo");
         EXPECT_EQ(j["items"][0]["label"], "Tôle \"ondulée\" \\ 3 m");
         // The byte 0xFF cannot occur in UTF-8. It is replaced by U+FFFD, the three bytes EF BF
         // BD, and the text around it is kept.
         EXPECT_EQ(j["items"][1]["label"], "Clou \xEF\xBF\xBD 5 cm");
         EXPECT_EQ(j["items"][1]["quantity"], 0.125);
         EXPECT_EQ(j["fully_delivered"], true);
         EXPECT_EQ(j["delivery_pct"], 100);
       }},
      {"a paid sale of a customer",
       paid,
       {"Aïssatou", 120, {line(1, "Huile 1 L", 3000, 3000)}, {cash, mobile}, {}},
       [](const json& j) {
         EXPECT_EQ(j["status"], "paid");
         EXPECT_EQ(j["receipt_number"], "T-000012");
         EXPECT_EQ(j["paid_at"], "2026-12-18T02:05:00Z");
         EXPECT_EQ(j["customer_id"], "3");
         EXPECT_EQ(j["customer_loyalty_points"], 120);
         EXPECT_EQ(j["loyalty_points_earned"], 4);
         EXPECT_EQ(j["balance_due"], "0.00");
         EXPECT_EQ(j["paid_amount"], "5000.00");
         EXPECT_EQ(j["returned_amount"], "0.00");
         ASSERT_EQ(j["payments"].size(), 2u);
         // Comparing the whole object also catches a field too many or missing. The cash payment
         // never set a method or a reference, so "cash" is the default and the unset reference
         // becomes null.
         EXPECT_EQ(j["payments"][0], (json{{"id", "9"},
                                           {"method", "cash"},
                                           {"amount", "5000.00"},
                                           {"status", "completed"},
                                           {"external_reference", nullptr}}));
         EXPECT_EQ(j["payments"][1]["method"], "orange_money");
         EXPECT_EQ(j["payments"][1]["amount"], "0.01");
         EXPECT_EQ(j["payments"][1]["external_reference"], "réf \"OM\" \\ 42\t");
       }},
  };
  // In alphabetical order, because nlohmann::json keeps object keys sorted and items() walks them
  // that way. The text must have that order too, or it would differ from the dump below. A new
  // field goes in at its sorted place.
  const std::vector<std::string> keys = {"balance_due",
                                         "channel",
                                         "created_at",
                                         "customer_id",
                                         "customer_loyalty_points",
                                         "customer_name",
                                         "delivery_pct",
                                         "discount_amount",
                                         "fully_delivered",
                                         "has_returns",
                                         "id",
                                         "invoice_number",
                                         "items",
                                         "loyalty_points_earned",
                                         "paid_amount",
                                         "paid_at",
                                         "payments",
                                         "pricing_mode",
                                         "receipt_number",
                                         "returned_amount",
                                         "status",
                                         "stock_mode",
                                         "store_id",
                                         "subtotal",
                                         "total_amount"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = sale_json_text(c.sale, c.parts);
    // With exceptions turned off, bad JSON gives a discarded value, so the next line can print the
    // faulty text instead of the test ending in a throw.
    const json j = json::parse(text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << text;
    // The same bytes as the document dumped, so a reply reads as it did when it was one.
    EXPECT_EQ(text, j.dump(-1, ' ', false, json::error_handler_t::replace));
    std::vector<std::string> seen;
    for (const auto& [k, v] : j.items()) seen.push_back(k);
    EXPECT_EQ(seen, keys);
    c.check(j);
  }
}

}  // namespace
}  // namespace zelko::pos

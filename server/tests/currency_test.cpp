// Exchange rates over HTTP: rates kept per unit, the history, conversions and refused inputs.
#include "support/api.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;

namespace {

const std::string kRates = "/api/v1/currency/rates";

// The numbers are taken as JSON, so that a case can send text, null or an unreadable value exactly
// as it stands. A rate sent without a day carries a null date.
json rate(const char* code, json quantity, json buy, json sell, json reference, json day = nullptr) {
  return {{"currency_code", code}, {"base_quantity", quantity}, {"buy_rate", buy},
          {"sell_rate", sell},     {"rate_to_base", reference}, {"rate_date", day}};
}

}  // namespace

TEST(CurrencyHttp, RatesAreKeptPerUnitWithTheirHistory) {
  Provisioned p;
  const auto token = p.admin().access;
  auto& api = p.api();
  // 100 USD bought for 860 000 GNF: kept per dollar, the reference the mean of buy and sell.
  ASSERT_EQ(api.post(kRates, rate(" usd ", "100", "860000", "880000", nullptr, "2026-12-14"), token).status, 201);
  // An empty quantity counts as 1: the 9500.5 comes back unchanged below.
  ASSERT_EQ(api.post(kRates, rate("EUR", "", nullptr, nullptr, "9500.5", "2026-12-01"), token).status, 201);
  ASSERT_EQ(api.post(kRates, rate("XOF", "1000", nullptr, nullptr, "14250", "2026-12-01"), token).status, 201);
  auto rates = api.get(kRates, token).body;
  ASSERT_EQ(rates.size(), 3u);
  // Rates come back in code order, EUR, USD, XOF, not in the order they were posted; the " usd "
  // sent above is kept trimmed and in capitals.
  EXPECT_EQ(rates[1]["currency_code"], "USD");
  EXPECT_EQ(rates[1]["buy_rate"], "8600");
  EXPECT_EQ(rates[1]["sell_rate"], "8800");
  EXPECT_EQ(rates[1]["rate_to_base"], "8700");
  EXPECT_EQ(rates[1]["rate_date"], "2026-12-14");
  // Only the reference was sent for EUR; the missing buy rate stays null and is not filled in from
  // it.
  EXPECT_EQ(rates[0]["buy_rate"], nullptr);
  EXPECT_EQ(rates[0]["rate_to_base"], "9500.5");
  EXPECT_EQ(rates[2]["rate_to_base"], "14.25");  // a unit worth less than the quantity typed
  // The base currency leads the list although it has no rate of its own; the others follow in code
  // order.
  EXPECT_EQ(api.get("/api/v1/currency/available", token).body,
            json::parse(R"({"base":"GNF","codes":["GNF","EUR","USD","XOF"]})"));

  struct Case {
    const char* amount;
    const char* from;
    const char* to;
    const char* result;
  } cases[] = {
      {"1000", "USD", "GNF", "8700000.00"}, {"8700", "GNF", "usd", "1.00"},
      {"100", "USD", "EUR", "91.57"},  // through GNF: 870 000 / 9 500.5, rounded
      {"1", "XOF", "GNF", "14.25"},         {"10", "GNF", "USD", "0.00"},
      {"250.50", "EUR", "EUR", "250.50"},
  };
  // A result is the amount times the rate of the source, divided by that of the target, GNF
  // counting as 1: 1000 USD × 8700 gives 8700000.00. It is compared as text with two decimals, so
  // 10 GNF / 8700, about 0.001, reads "0.00" and is not refused.
  for (const auto& c : cases) {
    auto a = api.get(std::string("/api/v1/currency/convert?amount=") + c.amount + "&from_currency=" + c.from +
                         "&to_currency=" + c.to,
                     token);
    ASSERT_EQ(a.status, 200) << c.amount << c.from << " " << a.body.dump();
    EXPECT_EQ(a.body["result"], c.result) << c.amount << " " << c.from << " → " << c.to;
  }

  // A new rate replaces the current one; the history keeps both, newest day first.
  ASSERT_EQ(api.post(kRates, rate("USD", "1", "8650", "8850", "8750", "2026-12-15"), token).status, 201);
  rates = api.get(kRates, token).body;
  ASSERT_EQ(rates.size(), 3u);
  EXPECT_EQ(rates[1]["rate_to_base"], "8750");
  // Deleting the current rate keeps what the history says.
  EXPECT_EQ(api.del(kRates + "/usd", token).status, 204);
  // The first deletion named the currency in small letters; the 404 for the capitals shows that
  // both spellings mean the same row.
  EXPECT_EQ(api.del(kRates + "/USD", token).status, 404);
  EXPECT_EQ(api.get(kRates, token).body.size(), 2u);
  auto history = api.get(kRates + "/history", token).body;
  // The three first rates and the second one for USD; the deletion took none away.
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[0], json::parse(R"({"rate_date":"2026-12-15","currency_code":"USD","buy_rate":"8650",
                                        "sell_rate":"8850","mid_rate":"8750"})"));
  // Only the USD days are compared: EUR and XOF share the same day, and this test does not settle
  // which of them comes first.
  std::vector<std::string> usd;
  for (const auto& h : history)
    if (h["currency_code"] == "USD") usd.push_back(h["rate_date"]);
  EXPECT_EQ(usd, (std::vector<std::string>{"2026-12-15", "2026-12-14"}));
  // Conversion uses current rates only. USD is still in the history, but without a current rate it
  // is refused.
  auto gone = api.get("/api/v1/currency/convert?amount=1&from_currency=USD&to_currency=GNF", token);
  EXPECT_EQ(gone.status, 400);
  EXPECT_EQ(gone.message(), "Aucun taux pour la devise USD.");
}

TEST(CurrencyHttp, RefusedRatesChangeNothing) {
  Provisioned p;
  const auto token = p.admin().access;
  auto& api = p.api();
  ASSERT_EQ(api.post(kRates, rate("USD", "1", nullptr, nullptr, "8700"), token).status, 201);
  // Rates and history are kept whole here and compared after the refusals: a USD rate let through
  // would replace the 8700 or add a line to the history.
  const auto before = api.get(kRates, token).body;
  const auto history = api.get(kRates + "/history", token).body;

  // A null message means that only the field at fault is checked, not the wording.
  struct Case {
    const char* name;
    json body;
    const char* field;
    const char* message;
  } cases[] = {
      {"quantité 0", rate("USD", "0", nullptr, nullptr, "8800"), "base_quantity",
       "La quantité doit être un nombre supérieur à 0."},
      {"quantité négative", rate("USD", "-5", nullptr, nullptr, "8800"), "base_quantity", nullptr},
      {"achat seul", rate("USD", "1", "8600", nullptr, nullptr), "rate_to_base",
       "Fournir un taux de référence, ou les taux d’achat ET de vente."},
      {"taux à 0", rate("USD", "1", nullptr, nullptr, "0"), "rate_to_base", nullptr},
      {"taux en texte", rate("USD", "1", "beaucoup", "8800", nullptr), "buy_rate", nullptr},
      {"sept décimales", rate("USD", "1", nullptr, nullptr, "8700.0000001"), "rate_to_base", nullptr},
      {"devise de base", rate("GNF", "1", nullptr, nullptr, "1"), "currency_code",
       "La devise de base n'a pas de taux."},
      {"code invalide", rate("US1", "1", nullptr, nullptr, "8800"), "currency_code", nullptr},
      {"sans devise", rate("", "1", nullptr, nullptr, "8800"), "currency_code", nullptr},
      {"date invalide", rate("USD", "1", nullptr, nullptr, "8800", "15/12/2026"), "rate_date", nullptr},
      {"taux par unité arrondi à 0", rate("USD", "1000000", nullptr, nullptr, "0.000001"), "rate_to_base", nullptr},
      {"taux hors de portée", rate("USD", "0.000001", nullptr, nullptr, "999999999"), "rate_to_base", nullptr},
  };
  // Two cases are refused for the rate they give per unit, not for what was typed: 0.000001 for
  // 1000000 units is 0.000000000001 each, which rounds to 0, and 999999999 for 0.000001 of a unit
  // is close to 10^15 each.
  for (const auto& c : cases) {
    auto a = api.post(kRates, c.body, token);
    EXPECT_EQ(a.status, 400) << c.name << " " << a.body.dump();
    // Errors are grouped by field under "json". If either key is missing, the lookup yields null,
    // contains() answers false and the case fails with the body printed.
    EXPECT_TRUE(a.body["errors"]["json"].contains(c.field)) << c.name << " " << a.body.dump();
    // A null pointer must not reach the comparison with a string.
    if (c.message) {
      EXPECT_EQ(a.message(), c.message) << c.name;
    }
  }
  EXPECT_EQ(api.get(kRates, token).body, before);
  EXPECT_EQ(api.get(kRates + "/history", token).body, history);

  // In turn: a negative amount, an unreadable one, none at all, a currency without a rate (only
  // USD has one here) and a missing target.
  for (const char* query : {"amount=-1&from_currency=USD&to_currency=GNF",
                            "amount=abc&from_currency=USD&to_currency=GNF", "from_currency=USD&to_currency=GNF",
                            "amount=1&from_currency=EUR&to_currency=GNF", "amount=1&from_currency=USD"}) {
    auto a = api.get(std::string("/api/v1/currency/convert?") + query, token);
    EXPECT_EQ(a.status, 400) << query << " " << a.body.dump();
    EXPECT_FALSE(a.message().empty()) << query;
  }

  // The register reads rates; only the back office sets them.
  auto cashier = p.user("cashier", "+224620000031");
  EXPECT_EQ(api.get(kRates, cashier.access).status, 200);
  // The body is a valid one, so the 403 comes from the cashier's role and not from the input
  // checks.
  EXPECT_EQ(api.post(kRates, rate("EUR", "1", nullptr, nullptr, "9500"), cashier.access).status, 403);
  EXPECT_EQ(api.del(kRates + "/USD", cashier.access).status, 403);
  EXPECT_EQ(api.get(kRates).status, 401);
  // Compared once more, because the cashier's refused calls came after the first comparison.
  EXPECT_EQ(api.get(kRates, token).body, before);
}

/*
 * Checks the report rules in memory, on literal values, with no server: CSV cells and the writer,
 * date windows, the day series, averages and rates, the rankings by product, method and city, and
 * the accounting pieces. Most tests walk a table of cases and print the case's label or input on
 * failure, so a broken row can be found at once. Amounts go in as text through `gnf` and are
 * compared as text or as `Money`, so no binary fraction blurs a cent. Each test builds its own
 * objects and passes in the date that stands for today, so neither the order of the tests nor the
 * real date matters.
 */
#include "reports/rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace zelko::reports {
namespace {

// The parse result is unwrapped without a check, so this takes only literals that are valid
// amounts.
Money gnf(const char* text) { return *Money::parse(text); }

TEST(ReportsRules, CsvFieldsOpenInASpreadsheetAsWritten) {
  // Two rules apply in order. A text starting with =, +, - or @ first gets an apostrophe; then a
  // text holding a semicolon, a quote or a line break is quoted, its inner quotes doubled. So =1;2
  // becomes '=1;2 and then "'=1;2", the apostrophe inside the quotes.
  const std::pair<const char*, const char*> texts[] = {
      {"Ana Diallo", "Ana Diallo"},
      {"Diallo; fils", "\"Diallo; fils\""},
      {"Le \"Grand\" magasin", "\"Le \"\"Grand\"\" magasin\""},
      {"ligne\r\nsuivante", "\"ligne\r\nsuivante\""},
      {"fin\n", "\"fin\n\""},
      {"=SOMME(A1:A9)", "'=SOMME(A1:A9)"},
      {"+224 620 00 00 00", "'+224 620 00 00 00"},
      {"-remise", "'-remise"},
      {"@cmd", "'@cmd"},
      {"=1;2", "\"'=1;2\""},
      {"Crédit à 30 jours", "Crédit à 30 jours"},
      {"", ""},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(csv_text(in), out) << in;

  // Amounts take a decimal comma and either two decimals or none: -0.5 gives -0,50 and 1234567.00
  // gives 1234567. A negative amount gets no apostrophe, unlike the text "-remise", so that it
  // stays a number.
  const std::pair<const char*, const char*> amounts[] = {
      {"1500.50", "1500,50"}, {"-20000", "-20000"}, {"0.05", "0,05"},
      {"-0.5", "-0,50"},      {"0", "0"},           {"1234567.00", "1234567"},
  };
  for (const auto& [in, out] : amounts) EXPECT_EQ(csv_amount(MoneyTotal(gnf(in))), out) << in;
}

TEST(ReportsRules, TheWriterSendsOneMarkTheHeaderAndCrlfRowsInPieces) {
  std::vector<std::string> pieces;
  // The sink's true asks for more. It copies each view into a string, as the view need not outlive
  // the call. The size of 16 is tiny on purpose: mark and header take 10 bytes and the first row
  // 20, so even this short file has to leave in several pieces.
  CsvWriter out([&](std::string_view p) { return pieces.emplace_back(p), true; }, "a;b;c", 16);
  // The type of the cell decides its form: the string "-5 sacs" is guarded with an apostrophe,
  // while the Money -20000 beside it and the integer -4 in the next row stay bare numbers.
  EXPECT_TRUE(out.row({std::string("-5 sacs"), gnf("-20000"), std::int64_t{30}}));
  EXPECT_TRUE(out.row({std::string("x;y"), gnf("1500.50"), std::int64_t{-4}}));
  // Part of the rows may still be held until here, so the pieces are joined only afterwards.
  out.finish();
  std::string file;
  for (const auto& p : pieces) file += p;
  EXPECT_EQ(file,
            "\xEF\xBB\xBF"
            "a;b;c\r\n'-5 sacs;-20000;30\r\n\"x;y\";1500,50;-4\r\n");
  EXPECT_GT(pieces.size(), 1u);  // handed on as it grows, not once at the end

  // A reader that has gone stops the rows.
  int calls = 0;
  // With a size of 1 the first row already reaches the sink, whose false means stop. From then on
  // `row` returns false and neither the second row nor `finish` calls the sink again, hence the
  // single call counted below.
  CsvWriter gone([&](std::string_view) { return ++calls, false; }, "h", 1);
  EXPECT_FALSE(gone.row({std::string("x")}));
  EXPECT_FALSE(gone.row({std::string("y")}));
  gone.finish();
  EXPECT_EQ(calls, 1);
}

TEST(ReportsRules, TheTrendsWindow) {
  struct Case {
    const char* name;
    std::optional<std::string> from, to;
    const char *want_from, *want_to;  // null: refused
    const char* message;
  };
  // Both ends belong to the window. From 17 November to 16 December is 14 + 16 = 30 days, and from
  // 1 February to 2 March 2026 is 28 + 2. The limit counts the same way: the whole of leap year
  // 2028 is 366 days and passes, 1 January 2026 to 2 January 2027 is 367 and does not.
  const Case cases[] = {
      {"the 30 days ending today", {}, {}, "2026-11-17", "2026-12-16", ""},
      {"empty texts are left out", std::string(), std::string(), "2026-11-17", "2026-12-16", ""},
      {"the 30 days from a start", "2026-02-01", {}, "2026-02-01", "2026-03-02", ""},
      {"the 30 days ending on an end", {}, "2026-03-01", "2026-01-31", "2026-03-01", ""},
      {"one day", "2026-12-16", "2026-12-16", "2026-12-16", "2026-12-16", ""},
      {"366 days, a leap year's", "2028-01-01", "2028-12-31", "2028-01-01", "2028-12-31", ""},
      {"367 days", "2026-01-01", "2027-01-02", nullptr, nullptr, "La période ne peut pas dépasser 366 jours."},
      {"inverted", "2026-12-16", "2026-12-15", nullptr, nullptr, "La date de début est après la date de fin."},
      {"not a date", "16/12/2026", {}, nullptr, nullptr, "Date de début invalide : AAAA-MM-JJ attendu."},
      {"no such day", {}, "2026-02-30", nullptr, nullptr, "Date de fin invalide : AAAA-MM-JJ attendu."},
  };
  for (const auto& c : cases) {
    auto w = trend_window(c.from, c.to, "2026-12-16");
    // A refused case has no window to read, so it is checked on its error alone and skips the
    // dereferences below.
    if (!c.want_from) {
      ASSERT_FALSE(w) << c.name;
      EXPECT_EQ(w.error().kind, ErrorKind::BadInput) << c.name;
      EXPECT_EQ(w.error().message, c.message) << c.name;
      continue;
    }
    ASSERT_TRUE(w) << c.name << " : " << w.error().message;
    EXPECT_EQ(w->from, c.want_from) << c.name;
    EXPECT_EQ(w->to, c.want_to) << c.name;
  }

  // An empty text leaves that side open. The upper bound is exclusive, the day after the end asked
  // for, so that every hour of the 16th falls under it.
  auto open = export_period(std::string(), "2026-12-16");
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->lower());
  EXPECT_EQ(open->upper(), "2026-12-17");
  // An inverted period is no error for an export, only empty, whereas `trend_window` refuses it. A
  // date that does not exist is refused by both.
  EXPECT_TRUE(export_period("2026-12-17", "2026-12-16")->empty());
  EXPECT_FALSE(export_period("2026-12-16", "2026-12-16")->empty());
  EXPECT_FALSE(export_period("2026-13-01", {}));
}

TEST(ReportsRules, EachDayOfTheWindowOnceWithItsZeros) {
  // Four days across a year's end, so that stepping from one day to the next also has to change
  // month and year.
  DaySeries series({"2026-12-30", "2027-01-02"});
  const std::pair<const char*, bool> sales[] = {
      {"2026-12-29T23:59:59Z", false},  // the evening before the window
      {"2026-12-30T00:00:00Z", true},  {"2026-12-30T23:59:59Z", true},
      {"2027-01-02T23:59:59Z", true},  {"2027-01-03T00:00:00Z", false},  // the morning after it
  };
  // `add` tells whether the sale fell inside the window. Two land on 30 December and one on 2
  // January, which gives the 2000 and 1000 below.
  for (const auto& [when, counted] : sales) EXPECT_EQ(series.add(when, gnf("1000")), counted) << when;
  std::map<std::string, std::string> got;
  for (const auto& d : series.days()) got[d.date] = d.amount.to_string();
  const std::map<std::string, std::string> want = {
      {"2026-12-30", "2000.00"}, {"2026-12-31", "0.00"}, {"2027-01-01", "0.00"}, {"2027-01-02", "1000.00"}};
  EXPECT_EQ(got, want);
  // The map above would hide a day listed twice, since the second would overwrite the first; the
  // size of the series itself rules that out.
  ASSERT_EQ(series.days().size(), 4u);
  EXPECT_EQ(series.days().front().date, "2026-12-30");  // oldest first
}

TEST(ReportsRules, BasketAndMarginRate) {
  struct Basket {
    const char* revenue;
    std::int64_t count;
    const char* basket;
  };
  // The basket is rounded to the whole unit, halves upwards: 5 / 2 = 2.5 gives 3, 10000 / 3 gives
  // 3333. A count of zero gives 0 whatever the revenue, with no division.
  for (const auto& c : {Basket{"10000", 3, "3333"}, Basket{"5", 2, "3"}, Basket{"3", 2, "2"},
                        Basket{"1500.50", 1, "1501"}, Basket{"0", 0, "0"}, Basket{"900", 0, "0"}})
    EXPECT_EQ(average_basket(MoneyTotal(gnf(c.revenue)), c.count), gnf(c.basket)) << c.revenue << " / " << c.count;

  struct Rate {
    const char *margin, *revenue;
    const char* json;
  };
  // The rate is held in tenths of a percent: 1250 of 10000 is 125 tenths, written 12.5. Comparing
  // the dumped JSON also fixes the form, 12 and not 12.0. Without revenue the rate is 0, even with
  // a margin of 300.
  for (const auto& c :
       {Rate{"1250", "10000", "12.5"}, Rate{"1200", "10000", "12"}, Rate{"1", "3", "33.3"}, Rate{"2", "3", "66.7"},
        Rate{"-500", "4000", "-12.5"}, Rate{"0", "0", "0"}, Rate{"300", "0", "0"}, Rate{"-1", "3", "-33.3"}})
    EXPECT_EQ(rate_json(margin_rate_tenths(MoneyTotal(gnf(c.margin)), MoneyTotal(gnf(c.revenue)))).dump(), c.json)
        << c.margin << " / " << c.revenue;
}

TEST(ReportsRules, TheBestProductsOfAWindow) {
  struct Sold {
    std::int64_t variant;
    const char *quantity, *factor, *total;
  };
  struct Case {
    const char* name;
    std::vector<Sold> lines;
    int limit;
    std::vector<std::string> want;  // "product/id quantity revenue", best first
  };
  // Variant i is product P<i>, but 4 and 5 share the name "Ciment" and 6 sorts before them all.
  const auto product = [](std::int64_t id) {
    return id == 4 || id == 5 ? std::string("Ciment") : id == 6 ? std::string("Acier") : "P" + std::to_string(id);
  };
  // In the stock units case each line is rounded before adding: 0.001 × 0.5 = 0.0005 becomes
  // 0.001, and two such lines make 0.002, where rounding their sum would give 0.001. The factor
  // applies to the quantity only; the line's total is already its revenue.
  const Case cases[] = {
      {"by revenue, lines of one variant added up",
       {{1, "2", "1", "3000"}, {2, "1", "1", "5000"}, {1, "1", "1", "1500"}, {3, "1", "1", "100"}},
       2,
       {"P2/2 1 5000.00", "P1/1 3 4500.00"}},
      {"a tie on revenue goes by product name, then by variant",
       {{5, "1", "1", "700"}, {4, "1", "1", "700"}, {6, "1", "1", "700"}, {1, "1", "1", "900"}},
       3,
       {"P1/1 1 900.00", "Acier/6 1 700.00", "Ciment/4 1 700.00"}},
      {"every variant tied at the cut is weighed before cutting",
       {{5, "1", "1", "200"}, {4, "1", "1", "200"}, {1, "1", "1", "900"}, {2, "1", "1", "100"}},
       2,
       {"P1/1 1 900.00", "Ciment/4 1 200.00"}},
      {"stock units: cartons of 12, each line rounded to the thousandth as its movement",
       {{1, "2", "12", "24000"}, {2, "0.001", "0.5", "10"}, {2, "0.001", "0.5", "10"}},
       5,
       {"P1/1 24 24000.00", "P2/2 0.002 20.00"}},
      {"fewer variants than the limit", {{3, "1", "1", "100"}}, 10, {"P3/3 1 100.00"}},
      {"nothing sold", {}, 5, {}},
  };
  for (const auto& c : cases) {
    ProductTally tally;
    for (const auto& l : c.lines)
      tally.add(l.variant, *Quantity::parse(l.quantity), *Quantity::parse(l.factor), gnf(l.total));
    std::vector<VariantName> names;
    // Ranking takes two steps: `contenders` gives the ids that could make the cut, and `best`
    // orders them once they have names. Names break ties, so cutting to the limit before having
    // them could drop the wrong variant.
    for (const auto id : tally.contenders(c.limit)) names.push_back({id, product(id), std::nullopt});
    std::vector<std::string> got;
    for (const auto& r : tally.best(c.limit, names))
      got.push_back(r.product + "/" + std::to_string(r.variant_id) + " " + r.quantity.to_string() + " " +
                    r.revenue.to_string());
    EXPECT_EQ(got, c.want) << c.name;
  }

  // Only the variants that can make the cut need their names; one not named is left out.
  ProductTally tally;
  for (std::int64_t id = 1; id <= 50; ++id) tally.add(id, *Quantity::parse("1"), *Quantity::parse("1"), gnf("10"));
  tally.add(51, *Quantity::parse("1"), *Quantity::parse("1"), gnf("99"));
  tally.add(52, *Quantity::parse("1"), *Quantity::parse("1"), gnf("98"));
  auto few = tally.contenders(2);
  // Sorted first because the order of the contenders is not part of what is checked.
  std::sort(few.begin(), few.end());
  EXPECT_EQ(few, (std::vector<std::int64_t>{51, 52}));
  EXPECT_EQ(tally.contenders(3).size(), 52u);  // the third place is a tie of fifty
  // Variant 51 earned the most but has no name here, so it drops out. 52 leads with 98, and 7, one
  // of the fifty at 10, takes the second place.
  const auto best = tally.best(2, {{52, "B", std::nullopt}, {7, "A", std::nullopt}});
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].variant_id, 52);
  EXPECT_EQ(best[1].variant_id, 7);
}

TEST(ReportsRules, MethodsAndCitiesTheLargestFirst) {
  CodeTally methods;
  // The two cash amounts add up to 2500 and so tie with mtn_momo and card, which leaves the code
  // to decide. The negative total is kept and comes last.
  for (const auto& [code, amount] : std::vector<std::pair<const char*, const char*>>{
           {"cash", "2000"}, {"mtn_momo", "2500"}, {"cash", "500"}, {"card", "2500"}, {"credit", "-100"}})
    methods.add(code, gnf(amount));
  std::vector<std::string> got;
  for (const auto& g : methods.groups())
    got.push_back(*g.code + " " + std::to_string(g.count) + " " + g.amount.to_string());
  // A tie on the amount goes by code.
  EXPECT_EQ(got,
            (std::vector<std::string>{"card 1 2500.00", "cash 2 2500.00", "mtn_momo 1 2500.00", "credit 1 -100.00"}));
  EXPECT_TRUE(CodeTally().groups().empty());

  struct Store {
    const char* city;
    bool listed;
    std::int64_t sales;
    const char* revenue;
  };
  std::vector<StoreDay> stores;
  // A store counts if it is listed or has sold something: Labé, unlisted with one sale, stays,
  // while Boké has neither and vanishes. Conakry's store without sales still raises its store
  // count to 2.
  for (const auto& s :
       {Store{"Kindia", true, 1, "2500"}, Store{"Conakry", true, 2, "4000"}, Store{"Conakry", true, 0, "0"},
        Store{"Sans ville", true, 0, "0"}, Store{"Boké", false, 0, "0"},  // closed, nothing sold: left out
        Store{"Labé", false, 1, "2500"}})
    stores.push_back({s.city, s.listed, s.sales, MoneyTotal(gnf(s.revenue))});
  got.clear();
  for (const auto& c : by_city(stores))
    got.push_back(c.city + " " + std::to_string(c.store_count) + " " + std::to_string(c.sales_count) + " " +
                  c.revenue.to_string());
  EXPECT_EQ(got, (std::vector<std::string>{"Conakry 2 2 4000.00", "Kindia 1 1 2500.00", "Labé 1 1 2500.00",
                                           "Sans ville 1 0 0.00"}));
}

// What the pieces leave on each account: debit less credit.
std::map<std::string, std::string> effect(const std::vector<Piece>& pieces) {
  std::map<std::string, MoneyTotal> net;
  for (const auto& p : pieces)
    for (const auto& l : p.lines) net[l.account.number].add(l.debit).subtract(l.credit);
  std::map<std::string, std::string> out;
  // Accounts that come back to zero are left out, so a sale refunded in full is expected as an
  // empty map.
  for (const auto& [account, total] : net)
    if (!(total == MoneyTotal())) out[account] = total.to_string();
  return out;
}

TEST(ReportsRules, EverySyscohadaPieceBalances) {
  using treasury::AccountKind;
  using treasury::PieceType;
  // Builds the piece of one treasury movement. The sign gives the direction, positive for money in
  // and negative for money out, and an expense given no account goes to 658.
  const auto moved = [](AccountKind kind, PieceType piece, const char* amount,
                        std::optional<Account> expense = std::nullopt) {
    return movement_piece({"2026-12-16", "RC-1", "libellé", kind, piece, gnf(amount), std::move(expense)});
  };
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::map<std::string, std::string> left;
  };
  // A sale first debits the customer's account 411, and the payment then credits it, so a cash
  // sale leaves only 571 and 701. For the returned invoice the VAT is 3933.33 × 1800 / 11800 =
  // 600.00 once rounded, and the other 3333.33 goes back to 701.
  const Case cases[] = {
      {"a cash sale",
       {sale_piece("2026-12-16", "T-1", "Vente", gnf("5000"), Money()),
        moved(AccountKind::Cash, PieceType::Sale, "5000")},
       {{"571", "5000.00"}, {"701", "-5000.00"}}},
      {"a credit sale",
       {sale_piece("2026-12-16", "T-2", "Vente", gnf("8000"), Money())},
       {{"411", "8000.00"}, {"701", "-8000.00"}}},
      {"a repayment by mobile money",
       {moved(AccountKind::MobileMoney, PieceType::Sale, "3000")},
       {{"552", "3000.00"}, {"411", "-3000.00"}}},
      {"a deposit",
       {moved(AccountKind::Cash, PieceType::CustomerDeposit, "20000")},
       {{"571", "20000.00"}, {"4191", "-20000.00"}}},
      {"an expense of its category's account",
       {moved(AccountKind::Bank, PieceType::Expense, "-15000", Account{"622", "Loyer"})},
       {{"521", "-15000.00"}, {"622", "15000.00"}}},
      {"an expense without a category",
       {moved(AccountKind::Cash, PieceType::Expense, "-700")},
       {{"571", "-700.00"}, {"658", "700.00"}}},
      {"an invoice with VAT",
       {sale_piece("2026-12-16", "FA-2026-0001", "Vente", gnf("11800"), gnf("1800"))},
       {{"411", "11800.00"}, {"701", "-10000.00"}, {"4431", "-1800.00"}}},
      {"a sale refunded in cash",
       {sale_piece("2026-12-16", "T-3", "Vente", gnf("11800"), gnf("1800")),
        moved(AccountKind::Cash, PieceType::Sale, "11800"),
        sale_reversal("2026-12-16", "T-3", "Remboursement", gnf("11800"), gnf("1800")),
        moved(AccountKind::Cash, PieceType::Sale, "-11800")},
       {}},
      {"a third of an invoice returned, its VAT in proportion",
       {return_piece("2026-12-16", "AV-1", "Retour", gnf("3933.33"), gnf("11800"), gnf("1800"))},
       {{"411", "-3933.33"}, {"701", "3333.33"}, {"4431", "600.00"}}},
  };
  for (const auto& c : cases) {
    for (const auto& p : c.pieces) {
      // Balance is checked piece by piece, as `effect` adds the pieces together and would let two
      // opposite errors cancel out.
      EXPECT_TRUE(balanced(p)) << c.name << " " << p.number;
      // Exactly one side of a line is filled, so a sale without VAT must not carry an empty VAT
      // line.
      for (const auto& l : p.lines) EXPECT_TRUE(l.debit.is_zero() != l.credit.is_zero()) << c.name;
    }
    EXPECT_EQ(effect(c.pieces), c.left) << c.name;
  }
  EXPECT_EQ(moved(AccountKind::Bank, PieceType::Sale, "1").journal, "BQ");
  EXPECT_EQ(sale_piece("d", "n", "l", gnf("1"), Money()).journal, "VT");
}

}  // namespace
}  // namespace zelko::reports

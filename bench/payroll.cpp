// Payroll against the real server: EMPLOYEES (200) employees with three rubrics each, written before
// the server starts. Then ROUNDS (5) rounds, each of a new month: two bonuses and one advance per
// employee written beside the server, the run generated (POST /payroll/runs) beside its floor (the
// same items and lines inserted straight by this program in one transaction), and the run paid in full
// (POST /payroll/runs/{id}/pay) beside 200 treasury movements posted by treasury::post in one
// transaction. Last, the 200 payslips of the last run one after the other, each beside the register's
// invoice PDF of one sale. Prints p50, p99 and the ratios.
// Run: build/bench/zelko_payroll        (EMPLOYEES=50 ROUNDS=3 for a shorter run)
#include "core/clock.hpp"
#include "core/crypto.hpp"
#include "payroll/records.hpp"
#include "support.hpp"
#include "treasury/service.hpp"

#include <cstdio>
#include <stdexcept>

namespace {

using nlohmann::json;
using zelko::Money;
namespace bench = zelko::bench;
namespace payroll = zelko::payroll;
namespace treasury = zelko::treasury;

// Both constants go to bench::provision and to bench::Caller, so the home prepared before the
// start and the client that calls the server use the same credentials.
const char* kPhone = "+224620000001";
const char* kPassword = "mot-de-passe-bench";

// UTC time as ISO text. Callers that need a date keep the first ten characters, so
// 2025-03-14T09:30:00Z gives 2025-03-14.
std::string now() { return zelko::iso_utc(zelko::now_seconds()); }

// Two bonuses and one advance for each employee, as the month's own entries would leave them.
void month_entries(zelko::db::Connection& db, const std::vector<std::int64_t>& employees) {
  // One transaction covers the whole month, so the server, which has the same file open, sees the
  // 600 rows of 200 employees together at the commit and not a part of them.
  zelko::db::Transaction tx(db);
  for (const auto e : employees) {
    // b = 0 gives a bonus of 10,000 units and b = 1 one of 15,000, so each employee receives
    // 25,000 in bonuses against the advance of 50,000 below.
    for (int b = 0; b < 2; ++b) {
      payroll::BonusRow bonus;
      bonus.employee_id = e;
      bonus.bonus_date = now().substr(0, 10);
      bonus.amount = Money::from_units(10'000 + 5'000 * b);
      bonus.reason = "Objectif " + std::to_string(b + 1);
      payroll::insert_bonus(db, bonus, now());
    }
    payroll::AdvanceRow advance;
    advance.employee_id = e;
    advance.advance_date = now().substr(0, 10);
    advance.amount = Money::from_units(50'000);
    payroll::insert_advance(db, advance, now());
  }
  tx.commit();
}

}  // namespace

int main() {
  const int count = bench::setting("EMPLOYEES", 200);
  const int rounds = bench::setting("ROUNDS", 5);
  try {
    zelko::crypto::init();
    // Declared before the server and the connections: locals are destroyed in reverse order, so
    // the directory outlives everything that works in it.
    zelko::test::TempDir home;
    bench::provision(home.path(), kPhone, kPassword);
    std::vector<std::int64_t> employees;
    std::int64_t account = 0;
    {
      // This block ends before the server is started, so the employees, rubrics and account are
      // committed and the setup's handle has gone out of scope by then.
      auto db = bench::open_home(home.path());
      zelko::db::Transaction tx(*db);
      std::vector<std::int64_t> rubrics;
      // One rubric of each of three kinds: allowance, deduction and employer charge. The ids used
      // for the assignments are the values insert_rubric returns, in this order.
      const std::vector<payroll::RubricRow> table = {
          {0, "TRANSPORT", "Transport", payroll::RubricKind::Allowance, Money::from_units(200'000), false, true},
          {0, "CNSS", "CNSS salariale", payroll::RubricKind::Deduction, Money::from_cents(500), true, true},
          {0, "CNSS_PAT", "CNSS patronale", payroll::RubricKind::EmployerCharge, Money::from_cents(1800), true, true}};
      for (const auto& r : table) rubrics.push_back(payroll::insert_rubric(*db, r, now()));
      for (int i = 0; i < count; ++i) {
        payroll::EmployeeRow e;
        e.name = "Employé " + std::to_string(i + 1);
        e.matricule = "EMP-" + std::to_string(10'000 + i);
        e.role_label = "Vendeur";
        e.cnss_number = "CN-" + std::to_string(i);
        // Salaries differ by employee: the first has 1,500,000 units and, with 200 employees, the
        // last has 1,699,000.
        e.base_salary = Money::from_units(1'500'000 + 1'000 * i);
        e.hire_date = now().substr(0, 10);
        employees.push_back(payroll::insert_employee(*db, e, now()));
        // Each employee gets all three rubrics, which makes 600 assignments for 200 employees.
        for (const auto r : rubrics) payroll::insert_assignment(*db, employees.back(), r, std::nullopt);
      }
      // The opening amount must outlast every withdrawal of the rounds. The direct postings alone
      // take 200 × 1,000,000 units a round, one billion over five rounds, and each paid run adds
      // its salaries to that.
      treasury::NewAccount cash{"Caisse paie", treasury::AccountKind::Cash,
                                "GNF",         Money::from_units(100'000'000'000),
                                std::nullopt,  std::nullopt};
      account = treasury::open_account(*db, cash).value();
      tx.commit();
    }

    zelko::test::ServerProcess::Options options;
    options.home = home.path();
    zelko::test::ServerProcess server(options);
    bench::Caller api(server, kPhone, kPassword);
    // A second connection to the file the server is using. It writes the monthly entries and both
    // floors, so these share the database with the API calls they are compared with.
    auto db = bench::open_home(home.path());

    // Each vector gets one sample per round, and no round is dropped as a warm-up.
    std::vector<double> generate_ms, insert_ms, pay_ms, post_ms;
    std::string last_run;
    std::vector<std::string> last_items;
    for (int r = 0; r < rounds; ++r) {
      // Written before the clock starts, so the cost of the entries is not counted in the
      // generation.
      month_entries(*db, employees);
      // The month is padded to two digits: r = 0 gives 2025-01 and r = 9 gives 2025-10. A round is
      // a month of 2025, so ROUNDS has to stay within 12.
      const std::string period = "2025-" + std::string(r < 9 ? "0" : "") + std::to_string(r + 1);
      auto start = std::chrono::steady_clock::now();
      const auto run = api.call("POST", "/api/v1/payroll/runs", {{"period", period}}, 201);
      generate_ms.push_back(bench::ms_since(start));
      // A run that lacks an employee would be quicker to make and would distort the ratio, so the
      // bench stops instead.
      if (run["items"].size() != employees.size()) throw std::runtime_error("cycle incomplet");

      // The floor: the same items and lines, inserted straight in one transaction.
      const auto stored = payroll::load_run(*db, std::stoll(run["id"].get<std::string>()));
      // The lines are read before the clock restarts, which leaves the floor with insertions
      // alone. lines[i] belongs to stored->items[i], and the loop below relies on that order.
      std::vector<std::vector<payroll::LineRow>> lines;
      for (const auto& item : stored->items) lines.push_back(payroll::item_lines(*db, item.id));
      start = std::chrono::steady_clock::now();
      {
        zelko::db::Transaction tx(*db);
        // The copy goes under the same month of 2099, 2025-03 becoming 2099-03, which keeps it
        // apart from the runs made through the API.
        const auto floor_run = payroll::insert_run(*db, "2099-" + period.substr(5), std::nullopt, std::nullopt, now());
        payroll::RunWriter writer(*db);
        for (std::size_t i = 0; i < stored->items.size(); ++i) {
          // Works on a copy of the item, attached to the new run; the loaded run stays as it was
          // read.
          auto item = stored->items[i];
          item.run_id = floor_run;
          writer.insert_item(item, lines[i]);
        }
        tx.commit();
      }
      insert_ms.push_back(bench::ms_since(start));

      start = std::chrono::steady_clock::now();
      const auto paid = api.call("POST", "/api/v1/payroll/runs/" + run["id"].get<std::string>() + "/pay",
                                 {{"account_id", std::to_string(account)}});
      pay_ms.push_back(bench::ms_since(start));
      if (paid["status"] != "paid") throw std::runtime_error("cycle non réglé");

      // 200 movements of the treasury, posted in one transaction.
      start = std::chrono::steady_clock::now();
      {
        zelko::db::Transaction tx(*db);
        // The number of movements follows the number of employees, to match a run that pays each
        // of them. The amount is fixed, as the floor measures the posting and not the salary
        // calculation.
        for (std::size_t i = 0; i < employees.size(); ++i) {
          treasury::Posting p;
          p.account_id = account;
          p.direction = treasury::Direction::Out;
          p.amount = Money::from_units(1'000'000);
          p.piece = treasury::PieceType::Payroll;
          p.note = "Salaire " + period;
          if (!treasury::post(*db, p)) throw std::runtime_error("écriture refusée");
        }
        tx.commit();
      }
      post_ms.push_back(bench::ms_since(start));
      last_run = run["id"];
      // Emptied each round, so that after the loop the ids are those of the last run, the one
      // last_run names.
      last_items.clear();
      for (const auto& item : run["items"]) last_items.push_back(item["id"]);
    }

    // One sale at the register, for its invoice.
    const std::string store = api.call("GET", "/api/v1/stores/")[0]["id"];
    const auto product =
        api.call("POST", "/api/v1/catalogue/products",
                 {{"name", "Savon"}, {"variants", {{{"display_price", "2500"}, {"floor_price", "2000"}}}}}, 201);
    const std::string variant = product["variants"][0]["id"];
    // Stock and an open cash session are put in place before the sale is created; the sale then
    // takes five units out of the 100.
    api.call("POST", "/api/v1/stock/restock", {{"store_id", store}, {"variant_id", variant}, {"quantity", 100}}, 201);
    api.call("POST", "/api/v1/pos/cash-sessions", {{"store_id", store}, {"opening_float", "0"}}, 201);
    const std::string sale =
        api.call("POST", "/api/v1/pos/sales", {{"store_id", store}, {"channel", "pos_cashier"}}, 201)["id"];
    for (int l = 0; l < 5; ++l)
      api.call("POST", "/api/v1/pos/sales/" + sale + "/items",
               {{"variant_id", variant}, {"quantity", 1}, {"packaging_id", nullptr}});
    // The amount due is read back from the server and paid as it stands, so the payment settles
    // the sale whatever the price rules made of the five additions. Checkout comes after it.
    const auto due = api.call("GET", "/api/v1/pos/sales/" + sale)["balance_due"];
    api.call("POST", "/api/v1/pos/sales/" + sale + "/payments",
             {{"method", "cash"}, {"amount", due}, {"idempotency_key", "bench-1"}});
    api.call("POST", "/api/v1/pos/sales/" + sale + "/checkout", {{"delivery", "now"}});

    std::vector<double> slip_ms, invoice_ms;
    // Uses the client and headers of api directly because the reply is a PDF and not JSON. A
    // missing reply is tested first, since status and body can be read only when there is one; the
    // first five bytes then tell a PDF from an error page.
    auto pdf = [&](const std::string& path) {
      auto r = api.c->Get(path.c_str(), api.h);
      if (!r || r->status != 200 || r->body.compare(0, 5, "%PDF-") != 0)
        throw std::runtime_error("PDF refusé : " + path);
    };
    // An untimed request, so that the first rendering of the invoice does not count among the
    // samples.
    pdf("/api/v1/pos/sales/" + sale + "/invoice.pdf");
    for (const auto& item : last_items) {
      auto start = std::chrono::steady_clock::now();
      pdf("/api/v1/payroll/runs/" + last_run + "/items/" + item + "/payslip.pdf");
      slip_ms.push_back(bench::ms_since(start));
      start = std::chrono::steady_clock::now();
      pdf("/api/v1/pos/sales/" + sale + "/invoice.pdf");
      invoice_ms.push_back(bench::ms_since(start));
    }

    const auto generated = bench::figures(generate_ms), inserted = bench::figures(insert_ms),
               paid = bench::figures(pay_ms), posted = bench::figures(post_ms), slips = bench::figures(slip_ms),
               invoices = bench::figures(invoice_ms);
    std::printf("%d employees, %d rounds\n", count, rounds);
    std::printf("%-58s %8s %8s %8s\n", "", "p50 ms", "p99 ms", "ratio");
    std::printf("%-58s %8.2f %8.2f %8s\n", "floor: the same items and lines inserted", inserted.p50, inserted.p99, "1");
    // The ratio compares p99 with p99: 30 ms against a floor of 10 ms prints 3.00.
    std::printf("%-58s %8.2f %8.2f %8.2f\n", "run generated (p99 / floor)", generated.p50, generated.p99,
                generated.p99 / inserted.p99);
    std::printf("%-58s %8.2f %8.2f %8s\n", "200 treasury movements in one transaction", posted.p50, posted.p99, "1");
    std::printf("%-58s %8.2f %8.2f %8.2f\n", "run paid in full (p99 / movements)", paid.p50, paid.p99,
                paid.p99 / posted.p99);
    std::printf("%-58s %8.2f %8.2f %8s\n", "register's invoice PDF", invoices.p50, invoices.p99, "1");
    std::printf("%-58s %8.2f %8.2f %8.2f\n", "payslip PDF (p99 / invoice)", slips.p50, slips.p99,
                slips.p99 / invoices.p99);
    return 0;
  } catch (const std::exception& e) {
    // Unwinding has already destroyed the server and the temporary home when this is reached. The
    // table is printed at the very end, so an interrupted run shows the error and no figures.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}

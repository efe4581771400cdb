/*
 * Computes one employee's pay from plain input, with no database access: has_pay tells whether
 * there is anything to pay, and compute_pay builds the payslip lines and totals. Sums are gathered
 * in MoneyTotal and pass through checked before becoming Money, so an excessive amount ends the
 * computation with an error. The order matters: base, then rubrics and bonuses, then deductions,
 * and advances last from what remains.
 */
#include "payroll/rules.hpp"

#include "core/pdf.hpp"
#include "http/body.hpp"

namespace zelko::payroll {

namespace {

Result<Money> checked(const MoneyTotal& total) {
  auto m = total.money();
  if (!m) return Error::bad_input("Montant trop élevé : 1 000 000 000 000 GNF au plus.");
  if (auto s = http::check_amount(m.value()); !s) return s.error();
  return m.value();
}

// Drops trailing zeros, then a bare point: "5.50" gives "5,5" and "10.00" gives "10".
std::string percent_text(Money p) {
  std::string t = p.to_string();  // "5.50"
  while (!t.empty() && t.back() == '0') t.pop_back();
  if (!t.empty() && t.back() == '.') t.pop_back();
  for (auto& c : t)
    if (c == '.') c = ',';
  return t;
}

}  // namespace

// Percent is in hundredths, hence the division by 10000. Adding half first, with the product's
// sign, rounds halves away from zero: 3 cents at 50.00 % is 15000, plus 5000, giving 2 cents.
Result<Money> percent_of(Money amount, Money percent) {
  const WideInt product = static_cast<WideInt>(amount.cents()) * percent.cents();
  const WideInt half = product < 0 ? -5000 : 5000;
  return checked(MoneyTotal::from_wide((product + half) / 10000));
}

// Deductions, employer charges and advances alone don't count as pay.
bool has_pay(const PayInput& in) {
  if (!in.base_salary.is_zero() || !in.attendance.empty() || !in.bonuses.empty()) return true;
  for (const auto& r : in.rubrics)
    if (r.kind == RubricKind::Allowance && !r.amount.is_zero()) return true;
  return false;
}

Result<Pay> compute_pay(const PayInput& in) {
  Pay pay;
  if (!in.base_salary.is_zero()) pay.lines.push_back({LineKind::Base, "Salaire mensuel", in.base_salary});
  MoneyTotal attendance;
  for (const auto& a : in.attendance) {
    auto amount = line_amount(a.rate, a.days);
    if (!amount) return Error::bad_input("Montant trop élevé : 1 000 000 000 000 GNF au plus.");
    attendance.add(amount.value());
    auto days = a.days.to_string();
    for (auto& c : days)
      if (c == '.') c = ',';
    pay.lines.push_back({LineKind::Daily, days + " j × " + pdf::gnf(a.rate), amount.value()});
  }
  auto att = checked(attendance);
  if (!att) return att.error();
  pay.attendance_total = att.value();
  auto base = checked(MoneyTotal(in.base_salary).add(pay.attendance_total));
  if (!base) return base.error();
  pay.base = base.value();

  // Percentages apply to attendance pay for day workers and to the monthly salary for others,
  // never to both together.
  const Money percent_base = in.day_worker ? pay.attendance_total : in.base_salary;
  MoneyTotal allowances, deductions, charges, bonuses;
  for (const auto& r : in.rubrics) {
    Money amount = r.amount;
    std::string label = r.label;
    if (r.is_percent) {
      auto p = percent_of(percent_base, r.amount);
      if (!p) return p.error();
      amount = p.value();
      label += " (" + percent_text(r.amount) + " %)";
    }
    if (amount.is_zero()) continue;
    switch (r.kind) {
      case RubricKind::Allowance:
        allowances.add(amount);
        pay.lines.push_back({LineKind::Allowance, label, amount});
        break;
      case RubricKind::Deduction:
        deductions.add(amount);
        pay.lines.push_back({LineKind::Deduction, label, amount});
        break;
      case RubricKind::EmployerCharge:
        charges.add(amount);
        pay.lines.push_back({LineKind::EmployerCharge, label, amount});
        break;
    }
  }
  // Bonuses print as allowance lines but have their own total, so adding up the allowance lines
  // gives more than allowances_total.
  for (const auto& b : in.bonuses) {
    bonuses.add(b.amount);
    pay.lines.push_back({LineKind::Allowance, b.label, b.amount});
  }
  for (auto [total, out] :
       {std::pair{&allowances, &pay.allowances_total}, std::pair{&deductions, &pay.deductions_total},
        std::pair{&charges, &pay.employer_charges}, std::pair{&bonuses, &pay.bonuses_total}}) {
    auto m = checked(*total);
    if (!m) return m.error();
    *out = m.value();
  }
  // Employer charges are left out: they get lines and a total but change neither gross nor net.
  MoneyTotal gross = MoneyTotal(pay.base);
  gross.add(pay.allowances_total).add(pay.bonuses_total);
  if (auto g = checked(gross); !g) return g.error();
  MoneyTotal net = gross;
  net.subtract(pay.deductions_total);
  if (net.is_negative())
    return Error::invalid("Les retenues de " + in.employee_name + " dépassent son salaire brut : cycle refusé.");

  // Advances are taken whole and in order, stopping at the first that doesn't fit. With 100 left
  // and advances of 60, 50 and 30, only the 60 is taken; advances_taken therefore counts a prefix
  // of the input.
  MoneyTotal advances;
  for (const auto& a : in.advances) {
    MoneyTotal after = net;
    after.subtract(a.amount);
    if (after.is_negative()) break;
    net = after;
    advances.add(a.amount);
    pay.lines.push_back({LineKind::Advance, a.label, a.amount});
    ++pay.advances_taken;
  }
  auto adv = checked(advances);
  if (!adv) return adv.error();
  pay.advances_deducted = adv.value();
  auto n = checked(net);
  if (!n) return n.error();
  pay.net = n.value();
  return pay;
}

}  // namespace zelko::payroll

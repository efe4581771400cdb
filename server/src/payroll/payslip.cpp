/*
 * Draws one payslip as an A4 PDF, working down the page with a cursor y that moves by the height
 * each text call returns. The issuer and the title share the top, then come the employee's
 * details, the table of lines, the net pay and the payment state. Figures are printed as stored:
 * nothing is added up here, so the lines and item.net_paid must already agree.
 */
#include "payroll/payslip.hpp"

#include "core/pdf.hpp"
#include "pos/records.hpp"

namespace zelko::payroll {

namespace {

using pdf::escape_markup;

std::string kind_label(LineKind k) {
  switch (k) {
    case LineKind::Base:
      return "Salaire de base";
    case LineKind::Daily:
      return "Journées travaillées";
    case LineKind::Allowance:
      return "Indemnité";
    case LineKind::Deduction:
      return "Retenue";
    case LineKind::Advance:
      return "Avance récupérée";
    case LineKind::EmployerCharge:
      return "Charge patronale";
  }
  // Reached only by a value outside the enumerators; the label is then empty.
  return {};
}

// Alignment argument of the title block and the amounts column; the left-hand texts leave it out.
constexpr int kRight = 2;

}  // namespace

std::string render_payslip(db::Connection& db, const RunRow& run, const ItemRow& item, const EmployeeRow& employee,
                           const std::vector<LineRow>& lines) {
  using pdf::kHeight, pdf::kMargin, pdf::kWidth;
  // The employee's own store heads the slip, then the run's store, then 0 when neither is set.
  const auto header = pos::document_header(db, employee.store_id.value_or(run.store_id.value_or(0)));
  return pdf::a4("Bulletin de paie " + run.period + " — " + employee.name, [&](cairo_t* cr, pdf::Page& w) {
    const double inner = kWidth - 2 * kMargin;
    double y = kMargin;
    y += w.text(kMargin, y, inner / 2, "<b>" + escape_markup(header.legal_name) + "</b>", 14);
    if (!header.store.empty()) y += w.text(kMargin, y, inner / 2, escape_markup(header.store), 9);
    w.text(kMargin + inner / 2, kMargin, inner / 2, "<b>BULLETIN DE PAIE</b>\nPériode : " + escape_markup(run.period),
           14, kRight);
    y += 24;
    std::string who = "<b>" + escape_markup(employee.name) + "</b>";
    who += "\nMatricule : " + escape_markup(employee.matricule.value_or("—"));
    who += "\nFonction : " + escape_markup(employee.role_label.value_or("—"));
    who += "\nN° CNSS : " + escape_markup(employee.cnss_number.value_or("—"));
    y += w.text(kMargin, y, inner, who, 10) + 14;
    w.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    w.text(kMargin, y, inner * 0.7, "<b>Élément</b>", 9);
    y += w.text(kMargin + inner * 0.7, y, inner * 0.3, "<b>Montant</b>", 9, kRight) + 4;
    w.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    for (const auto& l : lines) {
      // Leaves 140 units at the foot for the net pay, the payment state and the footer, which are
      // drawn after the loop with no page check of their own.
      if (y > kHeight - 140) {
        cairo_show_page(cr);
        y = kMargin;
      }
      // The sign comes from the kind, so a stored deduction of 500 prints as -500; employer
      // charges print without a minus.
      const bool minus = l.kind == LineKind::Deduction || l.kind == LineKind::Advance;
      const double used = w.text(kMargin, y, inner * 0.7, escape_markup(kind_label(l.kind) + " — " + l.label), 9);
      w.text(kMargin + inner * 0.7, y, inner * 0.3, escape_markup((minus ? "-" : "") + pdf::gnf(l.amount)), 9, kRight);
      y += used + 4;
    }
    w.rule(kMargin, kWidth - kMargin, y);
    y += 8;
    w.text(kMargin, y, inner * 0.7, "<b>Net à payer</b>", 11);
    y += w.text(kMargin + inner * 0.7, y, inner * 0.3, "<b>" + escape_markup(pdf::gnf(item.net_paid)) + "</b>", 11,
                kRight) +
         10;
    // Ten characters keep just the date of a timestamp such as 2024-03-31T09:00:00.
    const std::string state =
        item.status == ItemStatus::Paid ? "Payé le " + item.paid_at.value_or("").substr(0, 10) : std::string("À payer");
    w.text(kMargin, y, inner, escape_markup(state), 10);
    w.text(kMargin, kHeight - kMargin - 12, inner, escape_markup(header.legal_name), 8);
  });
}

}  // namespace zelko::payroll

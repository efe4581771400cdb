#include "expenses/documents.hpp"

#include "documents/pdf.hpp"
#include "treasury/documents.hpp"
#include "treasury/records.hpp"

namespace zelko::expenses {

namespace {

const char* method_label(Method m) {
  switch (m) {
    case Method::Cash:
      return "Espèces";
    case Method::Bank:
      return "Banque";
    case Method::Emoney:
      return "Mobile money";
    case Method::Cheque:
      return "Chèque";
    case Method::Other:
      return "Autre";
  }
  return "";
}

}  // namespace

std::string expense_receipt_pdf(db::Connection& db, const ExpenseRow& e) {
  using documents::escape_markup;
  using documents::Pdf;
  const std::string number = "DEP-" + std::to_string(e.id);
  Pdf pdf("Dépense " + number);
  const double m = Pdf::kMargin, inner = Pdf::kWidth - 2 * m;
  double y = m;
  y += pdf.text(m, y, inner / 2, "<b>" + escape_markup(treasury::company_name(db)) + "</b>", 14);
  double ry = m;
  ry += pdf.text(m + inner / 2, ry, inner / 2, "<b>PIÈCE DE DÉPENSE</b>", 16, 2);
  ry += pdf.text(m + inner / 2, ry, inner / 2,
                 "N° " + escape_markup(number) + "\nDate : " + escape_markup(documents::date_text(e.expense_date)), 10,
                 2);
  y = std::max(y, ry) + 24;
  pdf.rule(m, Pdf::kWidth - m, y);
  y += 8;
  auto row = [&](const std::string& label, const std::string& value) {
    pdf.text(m, y, inner * 0.3, "<b>" + escape_markup(label) + "</b>", 10);
    y += pdf.text(m + inner * 0.3, y, inner * 0.7, escape_markup(value), 10) + 6;
  };
  row("Catégorie", e.category_name);
  row("Description", e.description.value_or("—"));
  if (e.reference) row("Référence", *e.reference);
  if (e.method) row("Mode de paiement", method_label(*e.method));
  std::string account = "hors trésorerie";
  if (e.account_id)
    if (auto a = treasury::load_account(db, *e.account_id)) account = a->name;
  row("Compte", account);
  row("Montant", documents::amount_text(e.amount));
  pdf.rule(m, Pdf::kWidth - m, y + 4);
  pdf.text(m, Pdf::kHeight - m - 12, inner, "Signature :", 9);
  return pdf.finish();
}

}  // namespace zelko::expenses

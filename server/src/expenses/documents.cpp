#include "expenses/documents.hpp"

#include "core/pdf.hpp"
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
  std::vector<treasury::ReceiptRow> rows{{"Catégorie", e.category_name}, {"Description", e.description.value_or("—")}};
  if (e.reference) rows.push_back({"Référence", *e.reference});
  if (e.method) rows.push_back({"Mode de paiement", method_label(*e.method)});
  std::string account = "hors trésorerie";
  if (e.account_id)
    if (auto a = treasury::load_account(db, *e.account_id)) account = a->name;
  rows.push_back({"Compte", account});
  rows.push_back({"Montant", pdf::amount_text(e.amount)});
  return treasury::receipt_document(db, "PIÈCE DE DÉPENSE", "DEP-" + std::to_string(e.id), e.expense_date, rows);
}

}  // namespace zelko::expenses

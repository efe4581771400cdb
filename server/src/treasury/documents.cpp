#include "treasury/documents.hpp"

#include "commissions/records.hpp"
#include "core/clock.hpp"
#include "documents/pdf.hpp"
#include "pos/records.hpp"
#include "treasury/service.hpp"

namespace zelko::treasury {

namespace {

using documents::amount_text;
using documents::date_text;
using documents::escape_markup;
using documents::Pdf;

std::optional<std::string> counterparty(db::Connection& db, const EntryRow& e) {
  if (e.links.customer_id)
    if (auto name = pos::customer_full_name(db, *e.links.customer_id)) return "Client : " + *name;
  if (e.links.third_party_id)
    if (auto party = load_party(db, *e.links.third_party_id)) return "Tiers : " + party->fields.name;
  if (e.links.employee_id)
    if (auto name = commissions::employee_name(db, *e.links.employee_id)) return "Employé : " + *name;
  return std::nullopt;
}

std::string_view entry_type_label(EntryType t) {
  switch (t) {
    case EntryType::Charge:
      return "Facturation";
    case EntryType::Settlement:
      return "Règlement";
    case EntryType::Adjustment:
      return "Ajustement";
  }
  return {};
}

}  // namespace

std::string company_name(db::Connection& db) { return pos::document_header(db, 0).legal_name; }

std::string_view piece_label(PieceType piece) {
  switch (piece) {
    case PieceType::Sale:
      return "Vente";
    case PieceType::Expense:
      return "Dépense";
    case PieceType::Transfer:
      return "Virement";
    case PieceType::ThirdPartyMovement:
      return "Mouvement tiers";
    case PieceType::Manual:
      return "Écriture manuelle";
    case PieceType::Opening:
      return "Ouverture";
    case PieceType::ThirdPartySettlement:
      return "Règlement tiers";
    case PieceType::AgentSwap:
      return "Opération agent";
    case PieceType::SupplierPayment:
      return "Règlement fournisseur";
    case PieceType::CustomerDeposit:
      return "Acompte client";
    case PieceType::CustomerWithdrawal:
      return "Retrait client";
    case PieceType::FxDeal:
      return "Opération de change";
    case PieceType::Payroll:
      return "Paie";
    case PieceType::Commission:
      return "Commission";
    case PieceType::CreditNote:
      return "Avoir";
  }
  return {};
}

std::string receipt_pdf(db::Connection& db, const EntryRow& e) {
  const std::string number = e.receipt_number.value_or("—");
  Pdf pdf("Reçu " + number);
  const double m = Pdf::kMargin, inner = Pdf::kWidth - 2 * m;
  double y = m;
  y += pdf.text(m, y, inner / 2, "<b>" + escape_markup(company_name(db)) + "</b>", 14);
  double ry = m;
  ry += pdf.text(m + inner / 2, ry, inner / 2, "<b>REÇU DE TRÉSORERIE</b>", 16, 2);
  ry += pdf.text(m + inner / 2, ry, inner / 2,
                 "N° " + escape_markup(number) + "\nDate : " + escape_markup(date_text(e.entry_date)), 10, 2);
  y = std::max(y, ry) + 24;
  pdf.rule(m, Pdf::kWidth - m, y);
  y += 8;
  auto row = [&](const std::string& label, const std::string& value) {
    pdf.text(m, y, inner * 0.3, "<b>" + escape_markup(label) + "</b>", 10);
    y += pdf.text(m + inner * 0.3, y, inner * 0.7, escape_markup(value), 10) + 6;
  };
  row("Compte", e.account_name);
  row("Nature", std::string(piece_label(e.piece)));
  row("Libellé", e.note.value_or("—"));
  if (e.reference) row("Référence", *e.reference);
  if (auto who = counterparty(db, e)) row("Contrepartie", *who);
  row(e.direction == Direction::In ? "Entrée" : "Sortie", amount_text(e.amount, e.currency_code));
  pdf.rule(m, Pdf::kWidth - m, y + 4);
  pdf.text(m, Pdf::kHeight - m - 12, inner, "Signature :", 9);
  return pdf.finish();
}

std::string statement_pdf(db::Connection& db, const PartyRow& party) {
  const auto company = company_name(db);
  Pdf pdf("Relevé " + party.fields.name);
  const double m = Pdf::kMargin, inner = Pdf::kWidth - 2 * m;
  double y = m;
  y += pdf.text(m, y, inner / 2, "<b>" + escape_markup(company) + "</b>", 14);
  double ry = m;
  ry += pdf.text(m + inner / 2, ry, inner / 2, "<b>RELEVÉ DE COMPTE</b>", 16, 2);
  ry += pdf.text(m + inner / 2, ry, inner / 2,
                 escape_markup(party.fields.name) + "\nAu " + escape_markup(date_text(today())), 10, 2);
  y = std::max(y, ry) + 20;
  const double cType = m + inner * 0.16, cNote = m + inner * 0.34, cAmount = m + inner * 0.64,
               cBalance = m + inner * 0.82;
  pdf.rule(m, Pdf::kWidth - m, y);
  y += 4;
  pdf.text(m, y, inner * 0.16, "<b>Date</b>", 9);
  pdf.text(cType, y, inner * 0.18, "<b>Nature</b>", 9);
  pdf.text(cNote, y, inner * 0.3, "<b>Libellé</b>", 9);
  pdf.text(cAmount, y, inner * 0.18, "<b>Mouvement</b>", 9, 2);
  y += pdf.text(cBalance, y, inner * 0.18, "<b>Solde</b>", 9, 2) + 4;
  pdf.rule(m, Pdf::kWidth - m, y);
  y += 4;
  for (const auto& e : party_entries(db, party.id, true)) {
    if (y > Pdf::kHeight - 140) {
      pdf.new_page();
      y = m;
    }
    pdf.text(m, y, inner * 0.16, escape_markup(date_text(e.entry_date)), 9);
    pdf.text(cType, y, inner * 0.18, escape_markup(std::string(entry_type_label(e.entry_type))), 9);
    const double used = pdf.text(cNote, y, inner * 0.3, escape_markup(e.note.value_or("")), 9);
    const std::string moved = e.balance_change.is_zero() ? amount_text(e.amount) + " *" : amount_text(e.balance_change);
    pdf.text(cAmount, y, inner * 0.18, escape_markup(moved), 9, 2);
    pdf.text(cBalance, y, inner * 0.18, escape_markup(amount_text(e.balance_after)), 9, 2);
    y += std::max(used, 12.0) + 4;
  }
  pdf.rule(m, Pdf::kWidth - m, y);
  y += 8;
  y += pdf.text(m, y, inner, "<b>Solde de clôture : " + escape_markup(amount_text(party.balance)) + "</b>", 11, 2) + 6;
  std::string who;
  if (party.balance > Money()) {
    who = party.fields.name + " doit " + amount_text(party.balance) + " à " + company + ".";
  } else if (party.balance < Money()) {
    who = company + " doit " + amount_text(MoneyTotal().subtract(party.balance)) + " à " + party.fields.name + ".";
  } else {
    who = "Compte soldé.";
  }
  y += pdf.text(m, y, inner, escape_markup(who), 10, 2) + 10;
  pdf.text(m, y, inner, "* Mouvement de trésorerie sans effet sur le solde.", 8);
  return pdf.finish();
}

}  // namespace zelko::treasury

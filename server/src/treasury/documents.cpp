/*
 * Lays out A4 PDFs from rows that are already loaded. A ledger entry is first turned into labelled
 * rows, which the shared receipt page then draws, while a statement draws its own table from the
 * third party's entries. Both read what they need from the database before the drawing callback
 * starts. The callbacks then walk down the page with one vertical position, increased by the
 * height each text call returns. Stored text is escaped before it is drawn, because the drawn
 * strings also carry bold tags.
 */
#include "treasury/documents.hpp"

#include "commissions/records.hpp"
#include "core/clock.hpp"
#include "core/pdf.hpp"
#include "pos/records.hpp"
#include "suppliers/records.hpp"
#include "treasury/service.hpp"

namespace zelko::treasury {

namespace {

using pdf::amount_text;
using pdf::date_text;
using pdf::escape_markup;
using pdf::kHeight;
using pdf::kMargin;
using pdf::kWidth;

// The first link that leads to a name wins, in the order customer, third party, employee,
// supplier. A link whose row is not found falls through to the next one, and an entry without a
// named party gives nullopt, so the receipt has no such row.
std::optional<std::string> counterparty(db::Connection& db, const EntryRow& e) {
  if (e.links.customer_id)
    if (auto name = pos::customer_full_name(db, *e.links.customer_id)) return "Client : " + *name;
  if (e.links.third_party_id)
    if (auto party = load_party(db, *e.links.third_party_id)) return "Tiers : " + party->fields.name;
  if (e.links.employee_id)
    if (auto name = commissions::employee_name(db, *e.links.employee_id)) return "Employé : " + *name;
  if (e.links.supplier_id)
    if (auto supplier = suppliers::load_supplier(db, *e.links.supplier_id)) return "Fournisseur : " + supplier->name;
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

// Document id 0 is passed because only the legal name of the header is used here.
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

std::string receipt_document(db::Connection& db, const std::string& heading, const std::string& number,
                             const std::string& date, const std::vector<ReceiptRow>& rows) {
  const auto company = company_name(db);
  return pdf::a4(heading + " " + number, [&](cairo_t*, pdf::Page& page) {
    const double m = kMargin, inner = kWidth - 2 * m;
    double y = m + page.text(m, m, inner / 2, "<b>" + escape_markup(company) + "</b>", 14);
    double ry = m + page.text(m + inner / 2, m, inner / 2, "<b>" + escape_markup(heading) + "</b>", 16, 2);
    ry += page.text(m + inner / 2, ry, inner / 2,
                    "N° " + escape_markup(number) + "\nDate : " + escape_markup(date_text(date)), 10, 2);
    // The two header columns grow separately; the rule goes 24 below whichever ended lower, so a
    // long company name or heading is not crossed.
    y = std::max(y, ry) + 24;
    page.rule(m, kWidth - m, y);
    y += 8;
    for (const auto& [label, value] : rows) {
      // The label leaves y alone so that the value starts on the same line; the value's height,
      // plus 6, then moves to the next row.
      page.text(m, y, inner * 0.3, "<b>" + escape_markup(label) + "</b>", 10);
      y += page.text(m + inner * 0.3, y, inner * 0.7, escape_markup(value), 10) + 6;
    }
    page.rule(m, kWidth - m, y + 4);
    // Placed from the bottom margin, not from y, so the signature stays at the same height however
    // many rows there are.
    page.text(m, kHeight - m - 12, inner, "Signature :", 9);
  });
}

std::string receipt_pdf(db::Connection& db, const EntryRow& e) {
  std::vector<ReceiptRow> rows{
      {"Compte", e.account_name}, {"Nature", std::string(piece_label(e.piece))}, {"Libellé", e.note.value_or("—")}};
  if (e.reference) rows.push_back({"Référence", *e.reference});
  if (auto who = counterparty(db, e)) rows.push_back({"Contrepartie", *who});
  // The amount of an EntryRow has no sign, so the label has to tell the direction: an outgoing 500
  // prints as "Sortie" with 500, not -500.
  rows.push_back({e.direction == Direction::In ? "Entrée" : "Sortie", amount_text(e.amount, e.currency_code)});
  return receipt_document(db, "REÇU DE TRÉSORERIE", e.receipt_number.value_or("—"), e.entry_date, rows);
}

std::string statement_pdf(db::Connection& db, const PartyRow& party) {
  const auto company = company_name(db);
  const auto entries = party_entries(db, party.id, true);
  return pdf::a4("Relevé " + party.fields.name, [&](cairo_t* cr, pdf::Page& page) {
    const double m = kMargin, inner = kWidth - 2 * m;
    double y = m + page.text(m, m, inner / 2, "<b>" + escape_markup(company) + "</b>", 14);
    double ry = m + page.text(m + inner / 2, m, inner / 2, "<b>RELEVÉ DE COMPTE</b>", 16, 2);
    ry += page.text(m + inner / 2, ry, inner / 2,
                    escape_markup(party.fields.name) + "\nAu " + escape_markup(date_text(today())), 10, 2);
    y = std::max(y, ry) + 20;
    // Columns are shares of the inner width: date 0 to 16 %, nature to 34 %, note to 64 %,
    // movement to 82 %, balance to 100 %. The widths passed below must keep to these limits or the
    // columns overlap.
    const double cType = m + inner * 0.16, cNote = m + inner * 0.34, cAmount = m + inner * 0.64,
                 cBalance = m + inner * 0.82;
    page.rule(m, kWidth - m, y);
    y += 4;
    page.text(m, y, inner * 0.16, "<b>Date</b>", 9);
    page.text(cType, y, inner * 0.18, "<b>Nature</b>", 9);
    page.text(cNote, y, inner * 0.3, "<b>Libellé</b>", 9);
    page.text(cAmount, y, inner * 0.18, "<b>Mouvement</b>", 9, 2);
    y += page.text(cBalance, y, inner * 0.18, "<b>Solde</b>", 9, 2) + 4;
    page.rule(m, kWidth - m, y);
    y += 4;
    for (const auto& e : entries) {
      // Tested before a row is drawn, which keeps the last 140 units for that row and the closing
      // lines. A new page starts again at the top margin, without the column titles.
      if (y > kHeight - 140) {
        cairo_show_page(cr);
        y = m;
      }
      page.text(m, y, inner * 0.16, escape_markup(date_text(e.entry_date)), 9);
      page.text(cType, y, inner * 0.18, escape_markup(std::string(entry_type_label(e.entry_type))), 9);
      const double used = page.text(cNote, y, inner * 0.3, escape_markup(e.note.value_or("")), 9);
      // A zero balance change still had an amount, so that amount is shown with the star the last
      // line explains. Otherwise the signed change is shown, so that the movements add up to the
      // balance column.
      const std::string moved =
          e.balance_change.is_zero() ? amount_text(e.amount) + " *" : amount_text(e.balance_change);
      page.text(cAmount, y, inner * 0.18, escape_markup(moved), 9, 2);
      page.text(cBalance, y, inner * 0.18, escape_markup(amount_text(e.balance_after)), 9, 2);
      // The note is the text that may wrap, so its height sets the row's; an empty note still
      // takes 12, the least a row gets.
      y += std::max(used, 12.0) + 4;
    }
    page.rule(m, kWidth - m, y);
    y += 8;
    y += page.text(m, y, inner, "<b>Solde de clôture : " + escape_markup(amount_text(party.balance)) + "</b>", 11, 2) +
         6;
    std::string who;
    // Above zero the third party owes the company, below zero the company owes it. The sentence
    // gives the direction in words, so a balance of -5000 is turned round as 0 - (-5000) and
    // printed as 5000.
    if (party.balance > Money()) {
      who = party.fields.name + " doit " + amount_text(party.balance) + " à " + company + ".";
    } else if (party.balance < Money()) {
      who = company + " doit " + amount_text(MoneyTotal().subtract(party.balance)) + " à " + party.fields.name + ".";
    } else {
      who = "Compte soldé.";
    }
    y += page.text(m, y, inner, escape_markup(who), 10, 2) + 10;
    page.text(m, y, inner, "* Mouvement de trésorerie sans effet sur le solde.", 8);
  });
}

}  // namespace zelko::treasury

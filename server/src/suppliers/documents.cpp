/*
 * Builds the supplier papers as PDF: purchase order, receipt voucher, account statement, debt
 * acknowledgment and payment voucher. Each builder loads its record and the supplier, returns
 * nullopt when either is absent or the status doesn't suit the paper, then fills a Document with
 * ready-formatted text. render alone knows the layout and draws whichever parts of the Document
 * are filled. Text stays plain until render escapes it, except the party block, which arrives as
 * markup.
 */
#include "suppliers/documents.hpp"

#include "core/clock.hpp"
#include "core/pdf.hpp"
#include "pos/records.hpp"
#include "suppliers/records.hpp"

#include <vector>

namespace zelko::suppliers {

namespace {

using pdf::escape_markup;
using pdf::kHeight;
using pdf::kMargin;
using pdf::kWidth;

// The widths of one table add up to 1, as in 0.46 + 0.14 + 0.2 + 0.2; a larger sum would run past
// the right margin.
struct Column {
  std::string label;
  double width;  // share of the inner width
  int align;
};

// party is drawn as markup, so whoever fills it must escape its values. heading, number, facts,
// labels, cells, totals and closing are escaped by render; escaping them earlier would print the
// entities.
struct Document {
  std::string title, heading, number;
  std::vector<std::string> facts;  // under the number, right
  std::string party;               // left, under the company
  std::vector<Column> columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<std::pair<std::string, std::string>> totals;
  std::string closing;
  bool signatures = false;
};

// Only adds the label and converts nothing: the amount must already be in GNF.
std::string gnf(Money m) { return amount_text(m) + " GNF"; }
std::string in_currency(Money m, const std::string& currency) { return amount_text(m) + " " + currency; }

// "2026-12-15..." → "15/12/2026".
std::string day(const std::string& iso) {
  // Too short to hold a full date, so it goes out unchanged; substr would throw on fewer than 8
  // characters.
  if (iso.size() < 10) return iso;
  return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
}

// Swaps the decimal point for the French comma: "2.5" prints as "2,5".
std::string qty(Quantity q) {
  auto s = q.to_string();
  for (auto& c : s)
    if (c == '.') c = ',';
  return s;
}

// y is the running position down the page. page.text draws at the given place and returns the
// height it took, which is added to y to find where the next block starts.
std::string render(db::Connection& db, std::int64_t store_id, const Document& d) {
  const auto h = pos::document_header(db, store_id);
  return pdf::a4(d.title, [&](cairo_t* cr, pdf::Page& page) {
    const double inner = kWidth - 2 * kMargin;
    double y = kMargin;
    y += page.text(kMargin, y, inner / 2, "<b>" + escape_markup(h.legal_name) + "</b>", 14);
    std::string lines = escape_markup(h.store);
    if (!h.address.empty()) lines += "\n" + escape_markup(h.address);
    if (!h.phone.empty()) lines += "\nTél. " + escape_markup(h.phone);
    if (!lines.empty()) y += page.text(kMargin, y, inner / 2, lines, 9);
    // The right half has its own position, starting again from the top margin beside the company
    // block.
    double ry = kMargin;
    ry += page.text(kMargin + inner / 2, ry, inner / 2, "<b>" + escape_markup(d.heading) + "</b>", 16, 2);
    std::string facts = "N° " + escape_markup(d.number);
    for (const auto& f : d.facts) facts += "\n" + escape_markup(f);
    ry += page.text(kMargin + inner / 2, ry, inner / 2, facts, 10, 2);
    // Continues below the taller of the two halves, so the party block overlaps neither.
    y = std::max(y, ry) + 16;
    y += page.text(kMargin, y, inner, d.party, 10) + 14;
    // Without columns no table or rule is drawn and the totals follow the party block directly, as
    // on the debt acknowledgment and the payment voucher.
    if (!d.columns.empty()) {
      page.rule(kMargin, kWidth - kMargin, y);
      y += 4;
      double x = kMargin, used = 0;
      for (const auto& c : d.columns) {
        // used keeps the tallest cell of the line, so a label that wraps pushes the rule down
        // instead of crossing it. The 4 taken off the width keeps neighbouring columns apart.
        used =
            std::max(used, page.text(x, y, inner * c.width - 4, "<b>" + escape_markup(c.label) + "</b>", 9, c.align));
        x += inner * c.width;
      }
      y += used + 4;
      page.rule(kMargin, kWidth - kMargin, y);
      y += 4;
      for (const auto& row : d.rows) {
        // Checked before a row is drawn, so the break falls between rows. The 160 kept free at the
        // bottom leaves room for a tall row.
        if (y > kHeight - 160) {
          cairo_show_page(cr);
          y = kMargin;
        }
        x = kMargin;
        used = 0;
        // Stops at the shorter of the two, so a row with missing cells leaves its last columns
        // blank.
        for (std::size_t i = 0; i < d.columns.size() && i < row.size(); ++i) {
          used = std::max(
              used, page.text(x, y, inner * d.columns[i].width - 4, escape_markup(row[i]), 9, d.columns[i].align));
          x += inner * d.columns[i].width;
        }
        y += used + 4;
      }
      page.rule(kMargin, kWidth - kMargin, y);
      y += 8;
    }
    // Label and value share a line, from 0.4 to 0.7 and from 0.7 to 1 of the inner width. Only the
    // value's height moves y, so labels should stay on one line.
    for (const auto& [label, value] : d.totals) {
      page.text(kMargin + inner * 0.4, y, inner * 0.3, "<b>" + escape_markup(label) + "</b>", 10);
      y += page.text(kMargin + inner * 0.7, y, inner * 0.3, "<b>" + escape_markup(value) + "</b>", 10, 2) + 2;
    }
    // The gap of 16 appears twice because the text is drawn from the old y. At y = 500 with a
    // height of 12, it is drawn at 516 and y becomes 528.
    if (!d.closing.empty()) y += 16 + page.text(kMargin, y + 16, inner, escape_markup(d.closing), 10);
    if (d.signatures) {
      y += 40;
      page.text(kMargin, y, inner / 2, "Pour " + escape_markup(h.legal_name), 9);
      page.text(kMargin + inner / 2, y, inner / 2, "Pour le fournisseur", 9, 2);
    }
  });
}

// Returns markup, with each supplier value escaped here since render inserts the block as it is.
// Missing contact details leave no empty line.
std::string supplier_block(const SupplierRow& s) {
  std::string out = "<b>Fournisseur :</b> " + escape_markup(s.name);
  if (s.code) out += " (" + escape_markup(*s.code) + ")";
  if (s.phone) out += "\nTél. " + escape_markup(*s.phone);
  if (s.email) out += "\n" + escape_markup(*s.email);
  return out;
}

}  // namespace

std::optional<std::string> purchase_order_pdf(db::Connection& db, std::int64_t order_id) {
  const auto o = load_order(db, order_id);
  if (!o || o->status == OrderStatus::Cancelled) return std::nullopt;
  const auto s = load_supplier(db, o->supplier_id);
  if (!s) return std::nullopt;
  Document d;
  d.title = "Bon de commande " + o->reference;
  d.heading = "BON DE COMMANDE";
  d.number = o->reference;
  d.facts.push_back("Date : " + day(o->created_at));
  if (o->expected_date) d.facts.push_back("Livraison prévue : " + day(*o->expected_date));
  if (o->supplier_reference) d.facts.push_back("Réf. fournisseur : " + *o->supplier_reference);
  d.party = supplier_block(*s);
  d.columns = {{"Désignation", 0.46, 0}, {"Qté", 0.14, 2}, {"Coût unitaire", 0.2, 2}, {"Montant", 0.2, 2}};
  // Summed from the lines, which are in the order's currency; the order's total_amount is the GNF
  // figure, printed separately when there is a rate.
  Money total;
  for (const auto& i : o->items) {
    d.rows.push_back({i.label, qty(i.quantity), in_currency(i.unit_cost, o->currency_code),
                      in_currency(i.line_total, o->currency_code)});
    if (auto t = total.plus(i.line_total)) total = t.value();
  }
  d.totals.push_back({"Total", in_currency(total, o->currency_code)});
  if (o->fx_rate) d.totals.push_back({"Total en GNF", gnf(o->total_amount)});
  // The order's terms win over the supplier's, even when they are 0. With 30 days on the supplier,
  // an order without terms prints 30 days, and an order set to 0 prints no terms.
  if (const auto terms = o->payment_terms_days.value_or(s->payment_terms_days); terms > 0)
    d.closing = "Paiement à " + std::to_string(terms) + " jours.";
  d.signatures = true;
  return render(db, o->store_id, d);
}

std::optional<std::string> receipt_voucher_pdf(db::Connection& db, std::int64_t order_id) {
  const auto o = load_order(db, order_id);
  // Nothing received yet means no voucher, so other statuses give nullopt.
  if (!o || (o->status != OrderStatus::Received && o->status != OrderStatus::PartiallyReceived)) return std::nullopt;
  const auto s = load_supplier(db, o->supplier_id);
  if (!s) return std::nullopt;
  Document d;
  d.title = "Bon de réception " + o->reference;
  d.heading = "BON DE RÉCEPTION";
  d.number = o->reference;
  if (o->received_at) d.facts.push_back("Reçu le : " + day(*o->received_at));
  if (o->delivery_note_ref) d.facts.push_back("Bon de livraison : " + *o->delivery_note_ref);
  d.party = supplier_block(*s);
  d.columns = {{"Désignation", 0.5, 0}, {"Commandé", 0.16, 2}, {"Reçu", 0.16, 2}, {"Reste", 0.18, 2}};
  for (const auto& i : o->items) {
    // A line tied to no variant is left out here, though the purchase order prints it.
    if (!i.variant_id) continue;
    // The remainder stops at zero: 10 ordered and 4 received leave 6, while 12 received leave 0.
    d.rows.push_back({i.label, qty(i.quantity), qty(i.received_qty), qty(i.quantity.less_floor_zero(i.received_qty))});
  }
  d.closing = o->status == OrderStatus::Received ? "Commande reçue en totalité." : "Commande partiellement reçue.";
  d.signatures = true;
  return render(db, o->store_id, d);
}

std::optional<std::string> statement_pdf(db::Connection& db, std::int64_t supplier_id) {
  const auto s = load_supplier(db, supplier_id);
  if (!s) return std::nullopt;
  Document d;
  d.title = "Relevé " + s->name;
  d.heading = "RELEVÉ DE COMPTE";
  // A supplier without a code is numbered by its id.
  d.number = s->code.value_or(std::to_string(s->id));
  d.facts.push_back("Édité le : " + day(iso_utc(now_seconds())));
  d.party = supplier_block(*s);
  d.columns = {{"Date", 0.16, 0}, {"Opération", 0.44, 0}, {"Montant", 0.2, 2}, {"Solde", 0.2, 2}};
  for (const auto& e : ledger(db, supplier_id)) {
    const char* type = e.type == EntryType::Invoice   ? "Facture"
                       : e.type == EntryType::Payment ? "Règlement"
                                                      : "Ajustement";
    std::string label = type;
    if (e.note) label += " — " + *e.note;
    d.rows.push_back({day(e.entry_date), label, gnf(e.amount), gnf(e.balance_after)});
  }
  // A negative balance means the supplier has been paid ahead, so it is labelled as an advance and
  // not as a debt.
  d.totals.push_back({s->balance.is_negative() ? "Avance" : "Solde dû", gnf(s->balance)});
  // The account isn't tied to one store, and 0 is passed in place of a store id.
  return render(db, 0, d);
}

std::optional<std::string> debt_acknowledgment_pdf(db::Connection& db, std::int64_t invoice_id) {
  const auto i = load_invoice(db, invoice_id);
  if (!i || i->status == InvoiceStatus::Cancelled) return std::nullopt;
  const auto s = load_supplier(db, i->supplier_id);
  if (!s) return std::nullopt;
  // Loaded here as well as in render because the closing sentence names the company; both use
  // store 0, so the names agree.
  const auto h = pos::document_header(db, 0);
  // One figure serves the totals and the sentence, so they can't differ. 500 000 invoiced with 200
  // 000 paid gives 300 000, and an overpaid invoice gives 0.
  const Money outstanding = i->amount.less_floor_zero(i->paid_amount);
  Document d;
  d.title = "Reconnaissance de dette";
  d.heading = "RECONNAISSANCE DE DETTE";
  d.number = i->number.value_or(std::to_string(i->id));
  d.facts.push_back("Facture du : " + day(i->invoice_date));
  if (i->due_date) d.facts.push_back("Échéance : " + day(*i->due_date));
  d.party = supplier_block(*s);
  d.totals.push_back({"Montant de la facture", gnf(i->amount)});
  d.totals.push_back({"Déjà réglé", gnf(i->paid_amount)});
  d.totals.push_back({"Reste dû", gnf(outstanding)});
  d.closing = h.legal_name + " reconnaît devoir à " + s->name + " la somme de " + gnf(outstanding) +
              " au titre de la facture " + d.number +
              (i->due_date ? ", payable au plus tard le " + day(*i->due_date) : "") + ".";
  d.signatures = true;
  return render(db, 0, d);
}

std::optional<std::string> payment_voucher_pdf(db::Connection& db, std::int64_t payment_id) {
  const auto p = load_payment(db, payment_id);
  if (!p) return std::nullopt;
  const auto s = load_supplier(db, p->supplier_id);
  if (!s) return std::nullopt;
  Document d;
  d.title = "Bon de règlement " + p->reference;
  d.heading = "BON DE RÈGLEMENT";
  d.number = p->reference;
  d.facts.push_back("Date : " + day(p->payment_date));
  d.party = supplier_block(*s);
  // No method prints a dash, and a code not listed here prints "Autre".
  const std::string method = !p->method               ? "—"
                             : *p->method == "bank"   ? "Virement / banque"
                             : *p->method == "cash"   ? "Espèces"
                             : *p->method == "emoney" ? "Mobile money"
                             : *p->method == "cheque" ? "Chèque"
                                                      : "Autre";
  d.totals.push_back({"Mode de règlement", method});
  // The foreign amount needs its currency and rate to make sense, so the line appears only when
  // all three are there. The GNF amount is printed either way.
  if (p->fx_amount && p->fx_currency && p->fx_rate)
    d.totals.push_back(
        {"Montant en devise", in_currency(*p->fx_amount, *p->fx_currency) + " à " + rate_text(*p->fx_rate)});
  d.totals.push_back({"Montant réglé", gnf(p->amount)});
  if (p->note) d.closing = *p->note;
  d.signatures = true;
  return render(db, 0, d);
}

}  // namespace zelko::suppliers

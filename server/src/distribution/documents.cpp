/*
 * Builds the A4 documents of customer orders in two stages. Each public function turns database
 * rows into a Document of ready-made text, choosing its title, facts, rows and totals. The shared
 * draw then lays that out, adds the store header and the customer, and breaks pages. Layout
 * changes thus belong in draw, and changes to what a document says belong in its builder.
 */
#include "distribution/documents.hpp"

#include "core/pdf.hpp"
#include "customers/records.hpp"
#include "distribution/rules.hpp"
#include "pos/records.hpp"

#include <cairo.h>

#include <vector>

namespace zelko::distribution {

namespace {

using pdf::escape_markup;
using pdf::gnf;

// Rows and totals stop at kBottom, which keeps a strip of 70 free at the foot of the page.
constexpr double kLeft = pdf::kMargin, kRight = pdf::kA4Width - pdf::kMargin, kBottom = pdf::kA4Height - 70;

// Cells are already formatted; draw does no arithmetic on them. Price and amount stay empty in an
// unpriced document.
struct Row {
  std::string label, quantity, price, amount;
};

struct Document {
  std::string title;
  std::string number;
  std::string date;
  std::int64_t store_id = 0;
  std::int64_t customer_id = 0;
  std::vector<std::string> facts;  // lines under the title
  std::vector<Row> rows;
  // When false, draw leaves out the price and amount columns, headings included.
  bool priced = true;
  std::vector<std::pair<std::string, std::string>> totals;
};

std::string quantity_text(Quantity q, const std::optional<std::string>& unit) {
  // The qualified name is needed: an unqualified call would find this two-argument overload first
  // and not compile.
  const auto t = distribution::quantity_text(q);
  return unit ? t + " " + *unit : t;
}

std::string draw(db::Connection& db, const Document& doc) {
  const auto header = pos::document_header(db, doc.store_id);
  // When no customer is found, the client block is skipped and the rest moves up.
  const auto customer = customers::load_customer(db, doc.customer_id);
  return pdf::a4(doc.title + " " + doc.number, [&](cairo_t* cr, pdf::Page& page) {
    double y = pdf::kMargin;
    // Draws everything above the rows and leaves y at the first row. It runs again on each new
    // page, so it resets y itself.
    auto head = [&] {
      y = pdf::kMargin;
      y += page.line(kLeft, y, 300, "<b>" + escape_markup(header.business) + "</b>", 14);
      if (!header.legal_name.empty()) y += page.line(kLeft, y, 300, escape_markup(header.legal_name), 9);
      y += page.line(kLeft, y, 300, escape_markup(header.store), 9);
      if (!header.address.empty()) y += page.line(kLeft, y, 300, escape_markup(header.address), 9);
      if (!header.phone.empty()) y += page.line(kLeft, y, 300, "Tél. " + escape_markup(header.phone), 9);
      double r = pdf::kMargin;
      r += page.line(kRight - 220, r, 220, "<b>" + escape_markup(doc.title) + "</b>", 16, 2);
      r += page.line(kRight - 220, r, 220, "N° " + escape_markup(doc.number), 10, 2);
      r += page.line(kRight - 220, r, 220, "Date : " + escape_markup(pdf::date_text(doc.date)), 10, 2);
      // The two columns grow separately; the body starts 14 below the longer one.
      y = std::max(y, r) + 14;
      if (customer) {
        y += page.line(kLeft, y, 400, "<b>Client : " + escape_markup(customer->full_name) + "</b>", 11);
        if (!customer->phone.empty()) y += page.line(kLeft, y, 400, "Tél. " + escape_markup(customer->phone), 9);
        if (customer->address) y += page.line(kLeft, y, 400, escape_markup(*customer->address), 9);
      }
      for (const auto& f : doc.facts) y += page.line(kLeft, y, kRight - kLeft, escape_markup(f), 9);
      y += 10;
      page.line(kLeft, y, 260, "<b>Désignation</b>", 9);
      page.line(310, y, 70, "<b>Quantité</b>", 9, 2);
      if (doc.priced) {
        page.line(385, y, 80, "<b>Prix unitaire</b>", 9, 2);
        page.line(470, y, kRight - 470, "<b>Montant</b>", 9, 2);
      }
      y += 14;
      page.rule(kLeft, kRight, y);
      y += 4;
    };
    head();
    for (const auto& r : doc.rows) {
      // Tested before drawing, with the row's height of 14, so a row is never split. The page must
      // be shown before head draws on the next one.
      if (y + 14 > kBottom) {
        cairo_show_page(cr);
        head();
      }
      page.line(kLeft, y, 260, escape_markup(r.label), 9);
      page.line(310, y, 70, escape_markup(r.quantity), 9, 2);
      if (doc.priced) {
        page.line(385, y, 80, escape_markup(r.price), 9, 2);
        page.line(470, y, kRight - 470, escape_markup(r.amount), 9, 2);
      }
      y += 14;
    }
    page.rule(kLeft, kRight, y);
    y += 8;
    for (const auto& [label, value] : doc.totals) {
      // Totals can spill over too; the new page then repeats the header and column titles above
      // them.
      if (y + 14 > kBottom) {
        cairo_show_page(cr);
        head();
      }
      page.line(300, y, 165, escape_markup(label), 10, 2);
      page.line(470, y, kRight - 470, "<b>" + escape_markup(value) + "</b>", 10, 2);
      y += 15;
    }
  });
}

}  // namespace

// Only an order still in Quote status is titled as a quote; any other status gives a purchase
// order. The order's total_amount is before tax here, unlike an invoice's.
std::string quote_pdf(db::Connection& db, const OrderRow& o) {
  Document doc;
  doc.title = o.status == OrderStatus::Quote ? "DEVIS" : "BON DE COMMANDE";
  doc.number = o.reference.value_or(std::to_string(o.id));
  doc.date = o.created_at;
  doc.store_id = o.store_id;
  doc.customer_id = o.customer_id;
  if (o.on_credit) doc.facts.push_back("Vente à crédit");
  // Reorders a YYYY-MM-DD date by position into DD/MM/YYYY.
  if (o.due_date)
    doc.facts.push_back("Échéance : " + o.due_date->substr(8, 2) + "/" + o.due_date->substr(5, 2) + "/" +
                        o.due_date->substr(0, 4));
  for (const auto& i : items_of(db, o.id)) {
    Row r;
    r.label = i.label + (i.packaging_name ? " (" + *i.packaging_name + ")" : "");
    r.quantity = quantity_text(i.quantity, i.base_unit);
    r.price = gnf(i.unit_price);
    r.amount = gnf(i.line_total);
    doc.rows.push_back(std::move(r));
  }
  // The discount is already spread over the line prices, so these two totals only explain it. The
  // total below is the stored amount, not a subtraction made here.
  if (o.discount_amount.cents() > 0) {
    doc.totals.emplace_back("Sous-total", gnf(o.subtotal));
    doc.totals.emplace_back("Remise (répartie dans les prix)", gnf(o.discount_amount));
  }
  doc.totals.emplace_back("Total HT", gnf(o.total_amount));
  if (o.vat_amount.cents() > 0) {
    doc.totals.emplace_back("TVA", gnf(o.vat_amount));
    // Tax is added on top: 100000 plus 18000 of VAT prints 118000.
    MoneyTotal t = o.total_amount;
    t.add(o.vat_amount);
    doc.totals.emplace_back("Total TTC", gnf(t));
  }
  return draw(db, doc);
}

// The rows depend on the kind: the lines of the invoiced delivery notes, the items of the whole
// order, or a single cancellation line. That last form also serves when the order cannot be
// loaded.
std::string invoice_pdf(db::Connection& db, const InvoiceRow& i) {
  const auto o = load_order(db, i.order_id);
  Document doc;
  doc.title = i.kind == InvoiceKind::CreditNote ? "AVOIR" : "FACTURE";
  doc.number = i.number;
  doc.date = i.issued_at;
  doc.store_id = o ? o->store_id : 0;
  doc.customer_id = o ? o->customer_id : 0;
  if (o) doc.facts.push_back("Commande " + o->reference.value_or(std::to_string(o->id)));
  if (i.credited_invoice_id)
    if (const auto credited = load_invoice(db, *i.credited_invoice_id))
      doc.facts.push_back("Avoir sur la facture " + credited->number);
  if (i.due_date)
    doc.facts.push_back("Échéance : " + i.due_date->substr(8, 2) + "/" + i.due_date->substr(5, 2) + "/" +
                        i.due_date->substr(0, 4));
  if (o && i.kind == InvoiceKind::Delivery) {
    for (const auto& d : deliveries_of(db, o->id)) {
      // One invoice may group several notes of the order, and notes billed elsewhere must stay
      // out. Each row starts with its note's number to tell them apart.
      if (d.invoice_id != i.id) continue;
      for (const auto& l : delivery_lines(db, d.id)) {
        // Delivery lines store an amount, so the unit price is worked back from it: 500000 cents
        // for 2500 thousandths gives 200000 cents. The division drops any fraction, and a quantity
        // of zero gives a zero price instead of dividing by it.
        const auto unit = l.quantity.milli() > 0
                              ? Money::from_cents(static_cast<std::int64_t>(static_cast<WideInt>(l.amount.cents()) *
                                                                            1000 / l.quantity.milli()))
                              : Money();
        doc.rows.push_back(
            {d.number + " — " + l.label, quantity_text(l.quantity, std::nullopt), gnf(unit), gnf(l.amount)});
      }
    }
  } else if (o && i.kind == InvoiceKind::Upfront) {
    for (const auto& it : items_of(db, o->id))
      doc.rows.push_back({it.label, quantity_text(it.quantity, it.base_unit), gnf(it.unit_price), gnf(it.line_total)});
  } else {
    doc.rows.push_back({"Annulation de facturation", "1", gnf(i.total_amount), gnf(i.total_amount)});
  }
  // An invoice's total includes tax, so the net is found by subtraction: 118000 less 18000 gives
  // 100000.
  MoneyTotal net = i.total_amount;
  net.subtract(i.vat_amount);
  doc.totals.emplace_back("Total HT", gnf(net));
  if (i.vat_amount.cents() > 0) doc.totals.emplace_back("TVA", gnf(i.vat_amount));
  doc.totals.emplace_back(i.kind == InvoiceKind::CreditNote ? "Total de l'avoir" : "Total TTC", gnf(i.total_amount));
  return draw(db, doc);
}

// Lists goods and quantities without prices or totals.
std::string delivery_note_pdf(db::Connection& db, const DeliveryRow& d) {
  const auto o = load_order(db, d.order_id);
  Document doc;
  doc.title = "BON DE LIVRAISON";
  doc.number = d.number;
  doc.date = d.created_at;
  doc.store_id = d.store_id;
  doc.customer_id = o ? o->customer_id : 0;
  doc.priced = false;
  if (o) doc.facts.push_back("Commande " + o->reference.value_or(std::to_string(o->id)));
  for (const auto& l : delivery_lines(db, d.id))
    doc.rows.push_back({l.label, quantity_text(l.quantity, std::nullopt), "", ""});
  // Facts are printed above the goods, so this line appears under the order reference.
  doc.facts.push_back("Signature du client à la réception :");
  return draw(db, doc);
}

}  // namespace zelko::distribution

/*
 * Turns a customer's credit ledger into the bytes of an A4 PDF. The entry point gathers the
 * header, the entries and the documents still owed, then runs the same layout code twice over
 * them: first with no drawing context, to learn the page count, then with a cairo context, so that
 * each footer can print "Page n / total". Both passes must receive the same data and make the same
 * page breaks, so nothing in the layout may depend on whether it is drawing. Cairo hands the
 * finished output to a callback that appends it to the returned string.
 */
#include "customers/statement.hpp"

#include "core/pdf.hpp"
#include "customers/service.hpp"
#include "pos/records.hpp"

#include <cairo-pdf.h>

#include <algorithm>

namespace zelko::customers {

namespace {

using pdf::escape_markup;
using pdf::gnf;

// The screen's labels of the entry types.
const char* type_label(EntryType t) {
  switch (t) {
    case EntryType::Charge:
      return "Achat / livraison à crédit";
    case EntryType::Repayment:
      return "Remboursement";
    case EntryType::Adjustment:
      return "Ajustement";
    case EntryType::Deposit:
      return "Acompte versé";
    case EntryType::Withdrawal:
      return "Retrait d'avoir";
    case EntryType::Refund:
      return "Remboursement (réajustement)";
  }
  // Reached when the value matches no case; leaving out a default lets the compiler warn when an
  // enumerator has no label.
  return "";
}

// As the ledger card shows it: money going out with a minus sign, an adjustment with its sign.
std::string shown_amount(const EntryRow& e) {
  if (e.type == EntryType::Withdrawal || e.type == EntryType::Refund)
    return "\u2212" + gnf(stated_amount(e.type, e.change));
  // A negative adjustment skips this branch and takes whatever sign stated_amount gives it.
  if (e.type == EntryType::Adjustment && e.change.cents() > 0) return "+" + gnf(e.change);
  return gnf(stated_amount(e.type, e.change));
}

// Rows stop 64 points above the page's lower edge and the footer is drawn at 50, which leaves 14
// points between the two.
constexpr double kMargin = 40, kRow = 13, kBottom = pdf::kA4Height - kMargin - 24;

// Lays the statement out line by line at fixed heights, so that a first pass without drawing counts
// the pages the second one numbers.
class Layout {
 public:
  // A null context means measuring: no page is created, yet y and the page number still move. The
  // context is borrowed, so it must outlive this object.
  Layout(cairo_t* cr, int pages) : cr_(cr), pages_(pages) {
    if (cr_) page_ = std::make_unique<pdf::Page>(cr_);
  }
  int page_number() const { return number_; }
  double y() const { return y_; }
  pdf::Page* page() { return page_.get(); }
  // Room for `h` points, on a new page when this one is full; answers whether it broke the page.
  bool room(double h) {
    // A block that ends exactly on kBottom still fits. For a 13-point row, the break comes once y
    // is above kBottom - 13.
    if (y_ + h <= kBottom) return false;
    finish_page();
    ++number_;
    y_ = kMargin;
    return true;
  }
  void advance(double h) { y_ += h; }
  void finish_page() {
    if (!page_) return;
    page_->line(kMargin, pdf::kA4Height - kMargin - 10, pdf::kA4Width - 2 * kMargin,
                "Page " + std::to_string(number_) + " / " + std::to_string(pages_), 8, 1);
    cairo_show_page(cr_);
  }

 private:
  cairo_t* cr_;
  int pages_;
  std::unique_ptr<pdf::Page> page_;
  int number_ = 1;
  double y_ = kMargin;
};

// The widths are 15, 25, 24, 18 and 18 per cent of the inner width, 100 in all; each offset is the
// sum of the widths before it, so changing one shifts those that follow.
struct Columns {
  static constexpr double inner = pdf::kA4Width - 2 * kMargin;
  static constexpr double date = kMargin, type = kMargin + inner * 0.15, note = kMargin + inner * 0.40,
                          amount = kMargin + inner * 0.64, balance = kMargin + inner * 0.82;
};

// Draws (when the layout has a page) or only measures the whole statement; answers the page count.
int lay_out(Layout& l, const pos::DocumentHeader& h, const CustomerRow& c, const std::vector<EntryRow>& entries,
            const std::vector<SettlementDocument>& due, const std::string& now) {
  auto* p = l.page();
  const double inner = Columns::inner;
  // Reads y at the moment of the call and does not advance it, so the cells of one row share a
  // height until advance is called.
  auto line = [&](double x, double w, const std::string& markup, double size = 8.5, int align = 0) {
    if (p) p->line(x, l.y(), w, markup, size, align);
  };
  auto rule = [&]() {
    if (p) p->rule(kMargin, pdf::kA4Width - kMargin, l.y());
  };
  auto table_header = [&]() {
    rule();
    l.advance(3);
    line(Columns::date, inner * 0.15, "<b>Date</b>");
    line(Columns::type, inner * 0.25, "<b>Type</b>");
    line(Columns::note, inner * 0.24, "<b>Note</b>");
    line(Columns::amount, inner * 0.18, "<b>Montant</b>", 8.5, 2);
    line(Columns::balance, inner * 0.18, "<b>Solde</b>", 8.5, 2);
    l.advance(kRow);
    rule();
    l.advance(3);
  };

  line(kMargin, inner / 2, "<b>" + escape_markup(h.legal_name) + "</b>", 14);
  line(kMargin + inner / 2, inner / 2, "<b>RELEVÉ DE COMPTE</b>", 16, 2);
  l.advance(22);
  line(kMargin + inner / 2, inner / 2, "Édité le " + escape_markup(pdf::date_text(now)), 9, 2);
  l.advance(24);
  // The text is parsed as markup, so stored values are escaped before they are joined to the tags;
  // a raw "&" or "<" in a name would otherwise be read as markup.
  line(kMargin, inner, "<b>Client :</b> " + escape_markup(c.full_name), 10);
  l.advance(kRow + 2);
  line(kMargin, inner, "Code : " + escape_markup(c.code.value_or("—")) + "    Tél. " + escape_markup(c.phone), 9);
  l.advance(kRow);
  line(kMargin, inner, "Adresse : " + escape_markup(c.address.value_or("—")), 9);
  l.advance(kRow + 10);
  table_header();
  if (entries.empty()) {
    line(kMargin, inner, "Aucun mouvement de crédit.", 9);
    l.advance(kRow);
  }
  for (const auto& e : entries) {
    // A table that continues on a new page needs its column titles again, before the row is
    // placed.
    if (l.room(kRow)) table_header();
    line(Columns::date, inner * 0.15, escape_markup(pdf::date_text(e.created_at)));
    line(Columns::type, inner * 0.245, escape_markup(type_label(e.type)));
    line(Columns::note, inner * 0.235, escape_markup(e.note.value_or("-")));
    line(Columns::amount, inner * 0.18, escape_markup(shown_amount(e)), 8.5, 2);
    line(Columns::balance, inner * 0.18, escape_markup(gnf(e.balance_after)), 8.5, 2);
    l.advance(kRow);
  }
  // Reserves the 6 + 26 points used below, so the rule and the closing balance stay on one page.
  l.room(kRow * 2 + 6);
  rule();
  l.advance(6);
  // Comes from the customer row passed in, not from the last entry's balance; a row loaded before
  // a later movement would disagree with the table above.
  line(kMargin, inner, "<b>Solde final : " + escape_markup(gnf(c.credit_balance)) + "</b>", 10, 2);
  l.advance(kRow * 2);
  if (!due.empty()) {
    // 39 points cover the 17 of the title and the 13 of a first row, so the title is never left
    // alone at the foot of a page.
    l.room(kRow * 3);
    line(kMargin, inner, "<b>Documents restant dus</b>", 10);
    l.advance(kRow + 4);
    for (const auto& d : due) {
      l.room(kRow);
      line(kMargin, inner * 0.4, escape_markup(d.doc.number.value_or("Facture")));
      // Reorders the due date by position: "2024-03-09" becomes "09/03/2024". The text must have
      // at least 8 characters, since substr throws when its start lies past the end.
      line(kMargin + inner * 0.4, inner * 0.3,
           escape_markup(pdf::date_text(d.doc.issued_at).substr(0, 10)) +
               (d.due_date ? " · échéance " + escape_markup(d.due_date->substr(8, 2) + "/" + d.due_date->substr(5, 2) +
                                                            "/" + d.due_date->substr(0, 4))
                           : std::string()));
      line(kMargin + inner * 0.7, inner * 0.3, escape_markup(gnf(d.doc.outstanding)), 8.5, 2);
      l.advance(kRow);
    }
  }
  // The last page is closed here because room closes a page just when another one follows.
  l.finish_page();
  return l.page_number();
}

}  // namespace

std::string statement_pdf(db::Connection& db, const CustomerRow& customer, const std::string& now) {
  const auto header = pos::document_header(db, 0);
  auto entries = list_entries(db, customer.id);
  // The statement reads oldest first, so this relies on list_entries giving the newest first.
  std::reverse(entries.begin(), entries.end());
  std::vector<SettlementDocument> due;
  // The settlement also lists settled documents, with 0 outstanding; these are dropped.
  for (auto& d : settlement(db, customer))
    if (d.doc.outstanding.cents() > 0) due.push_back(std::move(d));

  Layout count(nullptr, 0);
  const int pages = lay_out(count, header, customer, entries, due, now);

  std::string out;
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(pdf::append_bytes, &out, pdf::kA4Width, pdf::kA4Height);
  const std::string title = "Relevé " + customer.code.value_or(customer.full_name);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  {
    // The inner scope destroys the layout and its page before the cairo context they use is
    // released.
    Layout draw(cr, pages);
    lay_out(draw, header, customer, entries, due, now);
  }
  cairo_destroy(cr);
  // Finishing the surface writes the remaining bytes into `out`, so it must come before the
  // return.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace zelko::customers

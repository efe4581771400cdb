/*
 * Renders a sale as a till receipt, an invoice or proforma, and a credit note. The receipt comes
 * out as JSON rows plus fixed-width text, the other two as PDF bytes held in a string. Receipt and
 * invoice share one list of total lines, so discount, payments, change and balance read alike on
 * both. The PDF code moves a cursor down the page by the height each drawn text reports, and
 * starts a new page when too little room is left.
 */
#include "pos/documents.hpp"

#include "core/pdf.hpp"
#include "files/records.hpp"

#include <cairo-pdf.h>
#include <qrencode.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zelko::pos {

using pdf::append_bytes;
using pdf::date_text;
using pdf::escape_markup;
using pdf::gnf;
using pdf::Page;

namespace {

const char* method_label(PaymentMethod m) {
  switch (m) {
    case PaymentMethod::Cash:
      return "Espèces";
    case PaymentMethod::OrangeMoney:
      return "Orange Money";
    case PaymentMethod::MtnMomo:
      return "MTN MoMo";
    case PaymentMethod::Credit:
      return "Crédit";
    case PaymentMethod::Card:
      return "Carte";
    case PaymentMethod::CreditNote:
      return "Avoir";
    case PaymentMethod::WebShop:
      return "Boutique en ligne";
  }
  // Reached only by a value outside the listed methods; a new method needs its own case, or its
  // payments print without a label.
  return "";
}

// Swaps the decimal point for the French comma, so 2.5 prints as 2,5.
std::string qty_text(Quantity q) {
  auto s = q.to_string();
  for (auto& c : s)
    if (c == '.') c = ',';
  return s;
}

// No value when the sale has no customer; the receipt then leaves the line out, and the PDFs print
// a generic cash customer.
std::optional<std::string> customer_name(db::Connection& db, const SaleRow& s) {
  return s.customer_id ? customer_full_name(db, *s.customer_id) : std::nullopt;
}

// One line under the items. The amount is a MoneyTotal because change is summed over several
// payments and a discount is shown negative.
struct Total {
  std::string label;
  MoneyTotal amount;
  bool strong = false;
};

// Lines come in reading order, and callers depend on it: the first strong line must be the total,
// since the invoice inserts its tax lines before it. A subtotal of 100 000 with a discount of 10
// 000 gives Sous-total 100 000, Remise -10 000, Total 90 000; without a discount the first two are
// left out.
std::vector<Total> totals_of(const SaleRow& s, const std::vector<PaymentRow>& payments) {
  std::vector<Total> t;
  if (s.discount > Money()) {
    t.push_back({"Sous-total", s.subtotal});
    t.push_back({"Remise", MoneyTotal().subtract(s.discount)});
  }
  t.push_back({"Total", s.total, true});
  MoneyTotal change;
  for (const auto& p : payments) {
    t.push_back({method_label(p.method), p.amount});
    change.add(p.change);
  }
  // Change is gathered over the payments into a single line, shown only when some was given.
  if (change.cents() > 0) t.push_back({"Monnaie rendue", change});
  // Strong as well, but placed after the total, so a search for the first strong line does not
  // stop here.
  if (s.balance_due() > Money()) t.push_back({"Reste à payer", s.balance_due(), true});
  return t;
}

// Width counted in characters, not bytes, so accents keep the columns straight.
std::size_t width(const std::string& s) {
  std::size_t n = 0;
  // In UTF-8 the bytes after a character's first have the form 10xxxxxx and are skipped: é is two
  // bytes and counts as one.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Puts left and right at the two edges of a row, with at least one space between. In 42 columns,
// 29 and 12 characters fit with one space; 30 and 12 do not, so the right part goes on its own
// line behind 30 spaces. The inner test keeps the unsigned subtraction from wrapping when the
// right part alone is too wide.
std::string pad_between(const std::string& left, const std::string& right, std::size_t cols) {
  const auto used = width(left) + width(right);
  if (used + 1 > cols) return left + "\n" + std::string(cols > width(right) ? cols - width(right) : 0, ' ') + right;
  return left + std::string(cols - used, ' ') + right;
}

// Pads the left side only, and an odd leftover column falls to the right. The 16 characters of the
// ticket title get 13 spaces in 42 columns. Text that is too wide is returned whole, not cut.
std::string centred(const std::string& s, std::size_t cols) {
  const auto w = width(s);
  return w >= cols ? s : std::string((cols - w) / 2, ' ') + s;
}

}  // namespace

// Builds the same receipt twice: structured rows under "data" for a client that lays them out
// itself, and ready text under "text". Both draw on the same items, totals, info and footer, so a
// line added to one of those lists shows in both.
nlohmann::json receipt_json(db::Connection& db, const SaleRow& s) {
  constexpr std::size_t kCols = 42;
  const auto h = document_header(db, s.store_id);
  const auto items = load_items(db, s.id);
  const auto payments = load_payments(db, s.id);
  const auto customer = customer_name(db, s);
  // A sale without a receipt number prints as a draft, and one without a payment date takes its
  // creation date.
  const std::string number = s.receipt_number.value_or("brouillon");
  const std::string when = date_text(s.paid_at.value_or(s.created_at));

  nlohmann::json info =
      nlohmann::json::array({{{"label", "Ticket"}, {"value", number}}, {{"label", "Date"}, {"value", when}}});
  if (customer) info.push_back({{"label", "Client"}, {"value", *customer}});
  nlohmann::json lines = nlohmann::json::array();
  for (const auto& i : items)
    lines.push_back({{"label", i.label},
                     {"quantity", qty_text(i.quantity)},
                     {"unit_price", gnf(i.unit_price)},
                     {"line_total", gnf(i.line_total)}});
  nlohmann::json totals = nlohmann::json::array();
  const auto t = totals_of(s, payments);
  for (const auto& x : t) {
    nlohmann::json row = {{"label", x.label}, {"amount", gnf(x.amount)}};
    // The key is present only on strong rows; a reader must treat its absence as false.
    if (x.strong) row["strong"] = true;
    totals.push_back(row);
  }
  nlohmann::json footer = nlohmann::json::array();
  // Points are mentioned only when there is a named customer to hold them.
  if (customer && s.loyalty_points_earned > 0)
    footer.push_back("Points fidélité gagnés : " + std::to_string(s.loyalty_points_earned));
  if (s.stock_mode == StockMode::OnDelivery) footer.push_back("Marchandise à retirer ou à livrer.");
  footer.push_back("Merci de votre visite !");

  nlohmann::json data = {{"business", h.business}, {"store", h.store}, {"title", "Ticket de caisse"},
                         {"info", info},           {"items", lines},   {"totals", totals},
                         {"footer", footer}};
  // Empty contact details are left out of the data, and the text below skips them too, so neither
  // form shows a blank line.
  if (!h.address.empty()) data["address"] = h.address;
  if (!h.phone.empty()) data["phone"] = h.phone;

  std::string text;
  const std::string rule(kCols, '-');
  auto add = [&](const std::string& line) { text += line + "\n"; };
  if (!h.business.empty()) add(centred(h.business, kCols));
  if (!h.store.empty()) add(centred(h.store, kCols));
  if (!h.address.empty()) add(centred(h.address, kCols));
  if (!h.phone.empty()) add(centred(h.phone, kCols));
  add(rule);
  add(centred("Ticket de caisse", kCols));
  for (const auto& row : info)
    add(pad_between(row["label"].get<std::string>(), row["value"].get<std::string>(), kCols));
  add(rule);
  for (const auto& i : items) {
    // An item takes two rows, so a long label does not squeeze the quantity, price and line total
    // beneath it.
    add(i.label);
    add(pad_between("  " + qty_text(i.quantity) + " x " + gnf(i.unit_price), gnf(i.line_total), kCols));
  }
  add(rule);
  for (const auto& x : t) add(pad_between(x.strong ? x.label + " :" : x.label, gnf(x.amount), kCols));
  add(rule);
  for (const auto& f : footer) add(centred(f.get<std::string>(), kCols));
  return {{"data", data}, {"text", text}};
}

namespace {

// The QR code of a text, `size` wide, its top left corner at (x, y): one pixel per module of a mask
// scaled without smoothing, so the squares stay sharp and the page holds one small picture instead of
// a path of hundreds of squares.
void draw_qr(cairo_t* cr, double x, double y, double size, const std::string& text) {
  // Version 0 lets the library pick the smallest code that fits the text, and the last argument
  // keeps upper and lower case distinct. It returns null when the text cannot be encoded.
  std::unique_ptr<QRcode, decltype(&QRcode_free)> qr(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                     &QRcode_free);
  // A failure here or on the mask leaves the space blank and the rest of the document still
  // prints.
  if (!qr) return;
  const int width = qr->width;
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> mask(
      cairo_image_surface_create(CAIRO_FORMAT_A8, width, width), &cairo_surface_destroy);
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return;
  // Cairo requires a flush before its pixels are written directly and a dirty mark afterwards;
  // without them it may work from stale content.
  cairo_surface_flush(mask.get());
  unsigned char* data = cairo_image_surface_get_data(mask.get());
  // Rows are stride bytes apart, which may be more than the width because cairo pads them, while
  // the QR data has no padding. That is why the two indexes differ.
  const int stride = cairo_image_surface_get_stride(mask.get());
  // The lowest bit of each module says whether it is dark; the other bits carry encoder details
  // and must be masked off. Dark becomes 255, which lets the colour through, and light becomes 0.
  for (int r = 0; r < width; ++r)
    for (int c = 0; c < width; ++c) data[r * stride + c] = (qr->data[r * width + c] & 1) ? 255 : 0;
  cairo_surface_mark_dirty(mask.get());
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // One mask pixel becomes size / width points: at 72 points, a code of 25 modules gets squares of
  // 2.88. The surrounding save and restore keep this scale from affecting what is drawn next.
  cairo_scale(cr, size / width, size / width);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask.get());
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  // Paints with the context's current source colour, which the caller must have set; the invoice
  // sets black.
  cairo_mask(cr, pattern);
  cairo_pattern_destroy(pattern);
  cairo_restore(cr);
}

// Company details that the document header does not supply. An empty text means the matching line
// is left off the invoice, or the default footer is used.
struct CompanyIds {
  std::string nif, rccm, footer;
  std::optional<std::string> logo;  // the picture's bytes
};
CompanyIds company_ids(db::Connection& db) {
  // COALESCE turns missing texts into empty ones, so the code tests for emptiness alone. The logo
  // id stays nullable because it decides whether a file is loaded at all.
  db::Statement q(db,
                  "SELECT COALESCE(nif, '') AS nif, COALESCE(rccm, '') AS rccm,"
                  " COALESCE(invoice_footer, '') AS footer, logo_file_id FROM tenant WHERE id = 1");
  if (!q.step()) return {};
  CompanyIds ids{q.get_text("nif"), q.get_text("rccm"), q.get_text("footer"), std::nullopt};
  // A logo whose file cannot be loaded is treated as no logo.
  if (const auto logo = q.get_optional_int("logo_file_id"))
    if (auto file = files::load_file(db, *logo)) ids.logo = std::move(file->bytes);
  return ids;
}

}  // namespace

std::string invoice_pdf(db::Connection& db, const SaleRow& s) { return invoice_pdf(db, s, InvoiceLayout{}); }

// Draws an invoice, or another document of the same form, as the layout directs: its title,
// number, extra party lines, tax, payments and verification link all come from there.
std::string invoice_pdf(db::Connection& db, const SaleRow& s, const InvoiceLayout& layout) {
  constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 48;
  const auto h = document_header(db, s.store_id);
  const auto ids = company_ids(db);
  const auto items = load_items(db, s.id);
  // With payments switched off no payment or change line appears, but totals_of still prints a
  // balance due if the sale has one.
  const auto payments = layout.payments ? load_payments(db, s.id) : std::vector<PaymentRow>{};
  const auto customer = customer_name(db, s);
  // The layout's number wins, then the invoice number, then the receipt number, and last the
  // sale's id, so the document is never without one.
  const std::string number =
      layout.number.value_or(s.invoice_number.value_or(s.receipt_number.value_or(std::to_string(s.id))));
  // Lowers every letter but the first for the PDF's metadata: FACTURE becomes Facture. Only A to Z
  // are changed, so the bytes of accented letters stay intact.
  std::string title_case = layout.title;
  for (std::size_t i = 1; i < title_case.size(); ++i)
    if (title_case[i] >= 'A' && title_case[i] <= 'Z') title_case[i] = static_cast<char>(title_case[i] - 'A' + 'a');

  std::string out;
  // Cairo writes through append_bytes into out, so out must outlive the surface and is complete
  // only once the surface is finished.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, kWidth, kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, (title_case + " " + number).c_str());
  cairo_t* cr = cairo_create(surface);
  {
    // The inner block ends the page helper's life before the cairo context it draws on is
    // destroyed.
    Page page(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double inner = kWidth - 2 * kMargin;
    double y = kMargin;
    // The cursor moves only if the picture reports a positive height, so a logo that cannot be
    // drawn leaves no gap.
    if (ids.logo)
      if (const double drawn = page.picture(kMargin, y, inner / 3, 56, *ids.logo); drawn > 0) y += drawn + 6;
    y += page.text(kMargin, y, inner / 2, "<b>" + escape_markup(h.legal_name) + "</b>", 14);
    std::string lines = escape_markup(h.store);
    if (!h.address.empty()) lines += "\n" + escape_markup(h.address);
    if (!h.phone.empty()) lines += "\nTél. " + escape_markup(h.phone);
    if (!ids.nif.empty()) lines += "\nNIF : " + escape_markup(ids.nif);
    if (!ids.rccm.empty()) lines += "\nRCCM : " + escape_markup(ids.rccm);
    y += page.text(kMargin, y, inner / 2, lines, 9);
    // The right column has its own cursor from the same top. Below, the larger of the two is
    // taken, so the customer line clears whichever column is longer.
    double ry = kMargin;
    ry += page.text(kMargin + inner / 2, ry, inner / 2, "<b>" + escape_markup(layout.title) + "</b>", 18, 2);
    ry += page.text(
        kMargin + inner / 2, ry, inner / 2,
        "N° " + escape_markup(number) + "\nDate : " + escape_markup(date_text(s.paid_at.value_or(s.created_at))), 10,
        2);
    y = std::max(y, ry) + 18;
    y += page.text(kMargin, y, inner, "<b>Client :</b> " + escape_markup(customer.value_or("Client comptant")), 10);
    for (const auto& line : layout.party_lines) y += page.text(kMargin, y, inner, escape_markup(line), 10);
    y += 14;

    // Column starts are shares of the usable width and must agree with the cell widths used below:
    // quantity runs from 0.55 to 0.67, unit price from 0.68 to 0.84, and amount from 0.84 to 1.
    const double cQty = kMargin + inner * 0.55, cUnit = kMargin + inner * 0.68, cTotal = kMargin + inner * 0.84;
    page.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    page.text(kMargin, y, inner * 0.55, "<b>Désignation</b>", 9);
    page.text(cQty, y, inner * 0.12, "<b>Qté</b>", 9, 2);
    page.text(cUnit, y, inner * 0.16, "<b>Prix unitaire</b>", 9, 2);
    y += page.text(cTotal, y, inner * 0.16, "<b>Montant</b>", 9, 2) + 4;
    page.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    for (const auto& i : items) {
      // Tested before each row, so a row starts only above 681.89 points. The 160 left below is
      // room for a wrapped label and for the lines that follow the table.
      if (y > kHeight - 160) {
        cairo_show_page(cr);
        y = kMargin;
      }
      // The row is as tall as its tallest cell: a long designation wraps and pushes the next row down.
      double used = page.text(kMargin, y, inner * 0.54, escape_markup(i.label), 9);
      used = std::max(used, page.figure(cQty, y, inner * 0.12, qty_text(i.quantity), 9, 2));
      used = std::max(used, page.figure(cUnit, y, inner * 0.16, gnf(i.unit_price), 9, 2));
      used = std::max(used, page.figure(cTotal, y, inner * 0.16, gnf(i.line_total), 9, 2));
      y += used + 4;
    }
    page.rule(kMargin, kWidth - kMargin, y);
    y += 8;
    auto totals = totals_of(s, payments);
    if (layout.vat) {
      // Before the total: the net before tax and the tax.
      auto net = s.total.minus(*layout.vat);
      auto at = std::find_if(totals.begin(), totals.end(), [](const Total& t) { return t.strong; });
      // Inserting may move the vector's storage, so the returned iterator replaces the old one. It
      // points at the tax line, and the net goes in front of it: Total HT, TVA, Total.
      at = totals.insert(at, {"TVA " + layout.vat_rate + " %", *layout.vat});
      totals.insert(at, {"Total HT", net ? MoneyTotal(net.value()) : MoneyTotal()});
      // The label is compared whole, so Total HT just inserted is not renamed.
      for (auto& t : totals)
        if (t.label == "Total") t.label = "Total TTC";
    }
    for (const auto& t : totals) {
      const std::string label = t.strong ? "<b>" + escape_markup(t.label) + "</b>" : escape_markup(t.label);
      page.text(cUnit - inner * 0.2, y, inner * 0.36, label, 10);
      y += page.figure(cTotal - inner * 0.04, y, inner * 0.2, gnf(t.amount), 10, 2, t.strong) + 2;
    }
    if (layout.vat_exempt) y += page.text(kMargin, y, inner, "Exonérée TVA", 9, 2) + 2;
    y += 24;
    // Any title other than exactly FACTURE gets the proforma wording, so a new kind of document
    // needs its own case here.
    const std::string what = layout.title == "FACTURE" ? "facture" : "proforma";
    y += page.text(kMargin, y, inner,
                   "Arrêtée la présente " + what + " à la somme de " + escape_markup(gnf(s.total)) + ".", 9) +
         12;
    if (layout.verification_url) {
      constexpr double kQr = 72;
      // The code, the 30 points below it and the margin must fit, otherwise the block moves whole
      // to a new page and stays clear of the footer.
      if (y > kHeight - kMargin - kQr - 30) {
        cairo_show_page(cr);
        y = kMargin;
      }
      draw_qr(cr, kMargin, y, kQr, *layout.verification_url);
      page.text(kMargin + kQr + 12, y + 20, inner - kQr - 12,
                "Vérifier ce document :\n" + escape_markup(*layout.verification_url), 8);
    }
    const std::string footer = ids.footer.empty() ? h.legal_name + " — merci de votre confiance." : ids.footer;
    // Placed from the bottom edge, not from the cursor, and drawn once, on whichever page is
    // current at the end.
    page.text(kMargin, kHeight - kMargin - 12, inner, escape_markup(footer), 8, 1);
  }
  // The context goes first, then finishing the surface writes the end of the PDF into out.
  // Returning out before that would give a truncated file.
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

// Draws the note for goods taken back. The document and its context come from pdf::a4, so nothing
// is created or finished here; the width and height must match that page, since margins and page
// breaks are computed from them.
std::string credit_note_pdf(db::Connection& db, const SaleRow& s, const CreditNoteDoc& doc) {
  constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 48;
  const auto h = document_header(db, s.store_id);
  const auto customer = customer_name(db, s);
  return pdf::a4("Avoir " + doc.number, [&](cairo_t* cr, Page& page) {
    const double inner = kWidth - 2 * kMargin;
    double y = kMargin;
    y += page.text(kMargin, y, inner / 2, "<b>" + escape_markup(h.legal_name) + "</b>", 14);
    y += page.text(kMargin, y, inner / 2, escape_markup(h.store), 9);
    double ry = kMargin;
    ry += page.text(kMargin + inner / 2, ry, inner / 2, "<b>AVOIR</b>", 18, 2);
    // Names the original sale by its receipt number, or by its id when it has none, so the note
    // can be traced to it.
    ry += page.text(kMargin + inner / 2, ry, inner / 2,
                    "N° " + escape_markup(doc.number) + "\nDate : " + escape_markup(date_text(doc.created_at)) +
                        "\nVente : " + escape_markup(s.receipt_number.value_or(std::to_string(s.id))),
                    10, 2);
    y = std::max(y, ry) + 18;
    y += page.text(kMargin, y, inner, "<b>Client :</b> " + escape_markup(customer.value_or("Client comptant")), 10) + 4;
    if (doc.reason) y += page.text(kMargin, y, inner, "<b>Motif :</b> " + escape_markup(*doc.reason), 10) + 4;
    y += 10;
    const double cQty = kMargin + inner * 0.6, cUnit = kMargin + inner * 0.78;
    page.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    page.text(kMargin, y, inner * 0.6, "<b>Article repris</b>", 9);
    page.text(cQty, y, inner * 0.16, "<b>Qté</b>", 9, 2);
    y += page.text(cUnit, y, inner * 0.22, "<b>Prix unitaire</b>", 9, 2) + 4;
    page.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    for (const auto& l : doc.lines) {
      // Leaves 140 points under the last row for the note's value and the refund line, which make
      // no page check of their own.
      if (y > kHeight - 140) {
        cairo_show_page(cr);
        y = kMargin;
      }
      // The label is the cell that may wrap, so its height sets where the next row begins.
      const double used = page.text(kMargin, y, inner * 0.58, escape_markup(l.label), 9);
      page.text(cQty, y, inner * 0.16, escape_markup(qty_text(l.quantity)), 9, 2);
      page.text(cUnit, y, inner * 0.22, escape_markup(gnf(l.unit_price)), 9, 2);
      y += used + 4;
    }
    page.rule(kMargin, kWidth - kMargin, y);
    y += 8;
    y += page.text(kMargin, y, inner, "<b>Valeur de l'avoir : " + escape_markup(gnf(doc.total)) + "</b>", 11, 2) + 6;
    // Two modes have their own wording; any other value reads as credit towards a later purchase.
    const char* how = doc.refund_mode == "cash"             ? "Remboursé en espèces."
                      : doc.refund_mode == "account_credit" ? "Porté au compte du client."
                                                            : "À valoir sur un prochain achat.";
    page.text(kMargin, y, inner, how, 9, 2);
  });
}

}  // namespace zelko::pos

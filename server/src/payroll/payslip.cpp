#include "payroll/payslip.hpp"

#include "payroll/rules.hpp"
#include "pos/records.hpp"

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <memory>

namespace zelko::payroll {

namespace {

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

std::string esc(const std::string& s) {
  std::unique_ptr<char, decltype(&g_free)> e(g_markup_escape_text(s.c_str(), -1), &g_free);
  return e.get();
}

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
  return {};
}

class Writer {
 public:
  explicit Writer(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
  ~Writer() { g_object_unref(layout_); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Markup at (x, y) in a box `w` wide; returns its height. Right-aligned when `right`.
  double text(double x, double y, double w, const std::string& markup, double size = 10, bool right = false) {
    auto* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout_, font);
    pango_font_description_free(font);
    pango_layout_set_width(layout_, static_cast<int>(w * PANGO_SCALE));
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout_, right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
    pango_layout_set_markup(layout_, markup.c_str(), -1);
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    int pw = 0, ph = 0;
    pango_layout_get_size(layout_, &pw, &ph);
    return static_cast<double>(ph) / PANGO_SCALE;
  }
  void rule(double x1, double x2, double y) {
    cairo_set_line_width(cr_, 0.6);
    cairo_move_to(cr_, x1, y);
    cairo_line_to(cr_, x2, y);
    cairo_stroke(cr_);
  }

 private:
  cairo_t* cr_;
  PangoLayout* layout_;
};

}  // namespace

std::string render_payslip(db::Connection& db, const RunRow& run, const ItemRow& item, const EmployeeRow& employee,
                           const std::vector<LineRow>& lines) {
  constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 48;
  const auto header = pos::document_header(db, employee.store_id.value_or(run.store_id.value_or(0)));
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, kWidth, kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE,
                                 ("Bulletin de paie " + run.period + " — " + employee.name).c_str());
  cairo_t* cr = cairo_create(surface);
  {
    Writer w(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const double inner = kWidth - 2 * kMargin;
    double y = kMargin;
    y += w.text(kMargin, y, inner / 2, "<b>" + esc(header.legal_name) + "</b>", 14);
    if (!header.store.empty()) y += w.text(kMargin, y, inner / 2, esc(header.store), 9);
    w.text(kMargin + inner / 2, kMargin, inner / 2, "<b>BULLETIN DE PAIE</b>\nPériode : " + esc(run.period), 14, true);
    y += 24;
    std::string who = "<b>" + esc(employee.name) + "</b>";
    who += "\nMatricule : " + esc(employee.matricule.value_or("—"));
    who += "\nFonction : " + esc(employee.role_label.value_or("—"));
    who += "\nN° CNSS : " + esc(employee.cnss_number.value_or("—"));
    y += w.text(kMargin, y, inner, who, 10) + 14;
    w.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    w.text(kMargin, y, inner * 0.7, "<b>Élément</b>", 9);
    y += w.text(kMargin + inner * 0.7, y, inner * 0.3, "<b>Montant (GNF)</b>", 9, true) + 4;
    w.rule(kMargin, kWidth - kMargin, y);
    y += 4;
    for (const auto& l : lines) {
      if (y > kHeight - 140) {
        cairo_show_page(cr);
        y = kMargin;
      }
      const bool minus = l.kind == LineKind::Deduction || l.kind == LineKind::Advance;
      const double used = w.text(kMargin, y, inner * 0.7, esc(kind_label(l.kind) + " — " + l.label), 9);
      w.text(kMargin + inner * 0.7, y, inner * 0.3, esc((minus ? "-" : "") + gnf_text(l.amount)), 9, true);
      y += used + 4;
    }
    w.rule(kMargin, kWidth - kMargin, y);
    y += 8;
    w.text(kMargin, y, inner * 0.7, "<b>Net à payer</b>", 11);
    y += w.text(kMargin + inner * 0.7, y, inner * 0.3, "<b>" + esc(gnf_text(item.net_paid) + " GNF") + "</b>", 11,
                true) +
         10;
    std::string state =
        item.status == ItemStatus::Paid ? "Payé le " + item.paid_at.value_or("").substr(0, 10) : std::string("À payer");
    w.text(kMargin, y, inner, esc(state), 10);
    w.text(kMargin, kHeight - kMargin - 12, inner, esc(header.legal_name), 8);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace zelko::payroll

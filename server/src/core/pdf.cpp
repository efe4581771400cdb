#include "core/pdf.hpp"

#include <cairo-pdf.h>

#include <memory>

namespace zelko::pdf {

std::string amount_text(const MoneyTotal& m, std::string_view currency) {
  // Regrouped from the plain decimal text, so that no amount has a sign to flip or a size to overflow.
  std::string text = m.to_string();
  const bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot), cents = text.substr(dot + 1);
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  if (cents != "00") grouped += "," + cents;
  return (negative ? "-" : "") + grouped + " " + std::string(currency);
}

std::string date_text(const std::string& iso) {
  if (iso.size() < 10) return iso;
  std::string out = iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4);
  if (iso.size() >= 16) out += " " + iso.substr(11, 5);
  return out;
}

std::string escape_markup(const std::string& s) {
  std::unique_ptr<char, decltype(&g_free)> e(g_markup_escape_text(s.c_str(), -1), &g_free);
  return e.get();
}

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

Page::Page(cairo_t* cr) : cr_(cr), layout_(pango_cairo_create_layout(cr)) {}
Page::~Page() { g_object_unref(layout_); }

double Page::text(double x, double y, double w, const std::string& markup, double size, int align) {
  return draw(x, y, w, markup, size, align, false);
}

double Page::line(double x, double y, double w, const std::string& markup, double size, int align) {
  return draw(x, y, w, markup, size, align, true);
}

double Page::draw(double x, double y, double w, const std::string& markup, double size, int align, bool one_line) {
  auto* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(layout_, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout_, static_cast<int>(w * PANGO_SCALE));
  pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_ellipsize(layout_, one_line ? PANGO_ELLIPSIZE_END : PANGO_ELLIPSIZE_NONE);
  pango_layout_set_height(layout_, one_line ? 0 : -1);
  pango_layout_set_alignment(layout_, align == 1   ? PANGO_ALIGN_CENTER
                                      : align == 2 ? PANGO_ALIGN_RIGHT
                                                   : PANGO_ALIGN_LEFT);
  pango_layout_set_markup(layout_, markup.c_str(), -1);
  cairo_move_to(cr_, x, y);
  pango_cairo_show_layout(cr_, layout_);
  int pw = 0, ph = 0;
  pango_layout_get_size(layout_, &pw, &ph);
  return static_cast<double>(ph) / PANGO_SCALE;
}

void Page::rule(double x1, double x2, double y) {
  cairo_set_line_width(cr_, 0.6);
  cairo_move_to(cr_, x1, y);
  cairo_line_to(cr_, x2, y);
  cairo_stroke(cr_);
}

std::string a4(const std::string& title, const std::function<void(cairo_t*, Page&)>& draw) {
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_bytes, &out, kWidth, kHeight);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(surface);
  {
    Page page(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw(cr, page);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace zelko::pdf

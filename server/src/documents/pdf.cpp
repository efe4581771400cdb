#include "documents/pdf.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

namespace zelko::documents {

namespace {

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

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

struct Pdf::State {
  std::string out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  PangoLayout* layout = nullptr;
};

Pdf::Pdf(const std::string& title) : state_(std::make_unique<State>()) {
  state_->surface = cairo_pdf_surface_create_for_stream(append_bytes, &state_->out, kWidth, kHeight);
  cairo_pdf_surface_set_metadata(state_->surface, CAIRO_PDF_METADATA_TITLE, title.c_str());
  state_->cr = cairo_create(state_->surface);
  state_->layout = pango_cairo_create_layout(state_->cr);
  cairo_set_source_rgb(state_->cr, 0, 0, 0);
}

Pdf::~Pdf() {
  if (state_->layout) g_object_unref(state_->layout);
  if (state_->cr) cairo_destroy(state_->cr);
  if (state_->surface) cairo_surface_destroy(state_->surface);
}

double Pdf::text(double x, double y, double w, const std::string& markup, double size, int align) {
  auto* font = pango_font_description_from_string("Sans");
  pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
  pango_layout_set_font_description(state_->layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(state_->layout, static_cast<int>(w * PANGO_SCALE));
  pango_layout_set_wrap(state_->layout, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_alignment(state_->layout, align == 1   ? PANGO_ALIGN_CENTER
                                             : align == 2 ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT);
  pango_layout_set_markup(state_->layout, markup.c_str(), -1);
  cairo_move_to(state_->cr, x, y);
  pango_cairo_show_layout(state_->cr, state_->layout);
  int pw = 0, ph = 0;
  pango_layout_get_size(state_->layout, &pw, &ph);
  return static_cast<double>(ph) / PANGO_SCALE;
}

void Pdf::rule(double x1, double x2, double y) {
  cairo_set_line_width(state_->cr, 0.6);
  cairo_move_to(state_->cr, x1, y);
  cairo_line_to(state_->cr, x2, y);
  cairo_stroke(state_->cr);
}

void Pdf::new_page() { cairo_show_page(state_->cr); }

std::string Pdf::finish() {
  g_object_unref(state_->layout);
  state_->layout = nullptr;
  cairo_destroy(state_->cr);
  state_->cr = nullptr;
  cairo_surface_finish(state_->surface);
  cairo_surface_destroy(state_->surface);
  state_->surface = nullptr;
  return std::move(state_->out);
}

}  // namespace zelko::documents

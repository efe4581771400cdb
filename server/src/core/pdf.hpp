#pragma once

// The A4 documents' drawing and text helpers (cairo and pango), shared by every family that prints one.

#include "core/money.hpp"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zelko::pdf {

inline constexpr double kA4Width = 595.28, kA4Height = 841.89;

// "1 500 GNF", "-12 345,50 USD": spaces between thousands, a comma before hundredths.
std::string amount_text(const MoneyTotal& m, std::string_view currency = "GNF");
inline std::string gnf(const MoneyTotal& m) { return amount_text(m, "GNF"); }
// "2026-12-15T08:30:05Z" → "15/12/2026 08:30"; "2026-12-15" → "15/12/2026".
std::string date_text(const std::string& iso);
std::string escape_markup(const std::string& s);
// A cairo stream writer that appends to the std::string given as closure.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length);
inline constexpr double kWidth = kA4Width, kHeight = kA4Height, kMargin = 48;

class Page {
 public:
  explicit Page(cairo_t* cr);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Draws markup at (x, y) in a box `w` wide; returns its height. `align` 0 left, 1 centre, 2 right.
  double text(double x, double y, double w, const std::string& markup, double size = 10, int align = 0);
  // The same on one line, cut with an ellipsis when it does not fit.
  double line(double x, double y, double w, const std::string& markup, double size = 10, int align = 0);
  // Plain text (not markup) as text() draws it, for the figures of a table: amounts, quantities, dates.
  // Its digits and separators are shaped once a page and each other word once, then only placed, so a
  // column of figures costs no layout per cell. Text that does not fit in `w` is wrapped as text() does.
  double figure(double x, double y, double w, const std::string& text, double size = 10, int align = 0,
                bool bold = false);
  void rule(double x1, double x2, double y);
  // A picture (PNG, JPEG or WebP bytes) fitted into a box `w` × `h` at (x, y), its proportions kept;
  // returns the height it took, 0 when the bytes are no such picture.
  double picture(double x, double y, double w, double h, std::string_view bytes);

 private:
  double draw(double x, double y, double w, const std::string& markup, double size, int align, bool one_line);
  struct Piece {
    PangoGlyphString* glyphs = nullptr;
    PangoFont* font = nullptr;
    int width = 0, height = 0, baseline = 0;  // Pango units
  };
  // The piece shaped on its own in that size and weight; null when Pango needs more than one run for it.
  const Piece* piece(const std::string& text, double size, bool bold);
  cairo_t* cr_;
  PangoLayout* layout_;
  PangoFontDescription* font_;
  std::map<std::pair<double, bool>, std::map<std::string, Piece, std::less<>>> pieces_;
  PangoGlyphString* joined_;
};

// The bytes of an A4 PDF titled `title`, drawn by `draw`.
std::string a4(const std::string& title, const std::function<void(cairo_t*, Page&)>& draw);

}  // namespace zelko::pdf

#pragma once

// A4 documents drawn with cairo and pango, one copy for every family that prints one.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <functional>
#include <string>

namespace zelko::pdf {

inline constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 48;

std::string escape_markup(const std::string& text);

class Page {
 public:
  explicit Page(cairo_t* cr);
  ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Draws markup at (x, y) in a box `w` wide; returns its height. `align` 0 left, 1 centre, 2 right.
  double text(double x, double y, double w, const std::string& markup, double size = 10, int align = 0);
  void rule(double x1, double x2, double y);

 private:
  cairo_t* cr_;
  PangoLayout* layout_;
};

// The bytes of an A4 PDF titled `title`, drawn by `draw`.
std::string a4(const std::string& title, const std::function<void(cairo_t*, Page&)>& draw);

}  // namespace zelko::pdf

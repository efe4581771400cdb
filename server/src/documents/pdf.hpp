#pragma once

// A4 documents drawn with cairo and pango: a page that writes markup in boxes and rules, and the
// French forms of amounts and dates they print.

#include "core/money.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace zelko::documents {

// "1 500 GNF", "-12 345,50 USD": spaces between thousands, a comma before hundredths.
std::string amount_text(const MoneyTotal& amount, std::string_view currency = "GNF");
// "2026-12-15T08:30:05Z" → "15/12/2026 08:30"; "2026-12-15" → "15/12/2026".
std::string date_text(const std::string& iso);
// A text made safe for pango markup.
std::string escape_markup(const std::string& text);

// One PDF, page after page; `bytes` once it is finished.
class Pdf {
 public:
  static constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 48;
  explicit Pdf(const std::string& title);
  ~Pdf();
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;

  // Draws markup at (x, y) in a box `w` wide; returns its height. `align` 0 left, 1 centre, 2 right.
  double text(double x, double y, double w, const std::string& markup, double size = 10, int align = 0);
  void rule(double x1, double x2, double y);
  void new_page();
  // Ends the document and answers its bytes.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zelko::documents

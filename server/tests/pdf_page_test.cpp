// What the A4 page helpers draw, read back from the PDF with poppler: each cell's weight, and figures
// put together from glyphs shaped once landing where a Pango layout of the same text would.
#include "core/pdf.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace zelko::test {
namespace {

std::string poppler(const std::string& pdf, const std::string& tool) {
  TempDir dir;
  const auto file = dir.path() / "page.pdf";
  std::ofstream(file, std::ios::binary) << pdf;
  std::string out;
  if (FILE* f = popen((tool + " " + file.string() + " - 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    while (auto n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
  }
  return out;
}

struct Word {
  std::string text;
  double x_min, y_min, x_max;
};

// The words of the first page as `pdftotext -bbox` places them.
std::vector<Word> words_of(const std::string& pdf) {
  std::vector<Word> out;
  const std::string html = poppler(pdf, "pdftotext -bbox");
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    out.push_back({(*it)[4], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  return out;
}

// Each line of text `pdftohtml -xml` reads, with whether it is set in a bold font (which the tool
// marks with <b>).
std::map<std::string, bool> weights_of(const std::string& pdf) {
  const std::string xml = poppler(pdf, "pdftohtml -xml -i -q -stdout");
  std::map<std::string, bool> out;
  static const std::regex text(R"re(<text [^>]*>(<b>)?(.*?)(</b>)?</text>)re");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), text); it != std::sregex_iterator(); ++it)
    out[(*it)[2]] = (*it)[1].matched;
  return out;
}

TEST(PdfPage, EachCellHasItsOwnWeight) {
  // One cell a line, in this order: a plain cell after a bold one must not come out bold, whichever
  // helper drew either.
  struct Cell {
    const char* kind;  // "text", "line" or "figure"
    std::string content;
    bool bold;
  };
  const std::vector<Cell> cells = {
      {"text", "<b>Titre en gras</b>", true},
      {"text", "Texte maigre", false},
      {"figure", "1 500 GNF", true},
      {"figure", "2 500 GNF", false},
      {"figure", "3 500 GNF", true},
      {"text", "Encore maigre", false},
      {"text", "<b>Gras seul</b>", true},
      {"figure", "4 500 GNF", false},
      {"line", "<b>Ligne en gras</b>", true},
      {"line", "Ligne maigre", false},
      {"text", "Avant &amp; après", false},
      {"figure", "12 345,50 USD", true},
      {"line", "Dernière ligne maigre", false},
  };
  const auto pdf = pdf::a4("Graisses", [&](cairo_t*, pdf::Page& page) {
    double y = pdf::kMargin;
    for (const auto& c : cells) {
      const std::string kind = c.kind;
      if (kind == "figure")
        page.figure(pdf::kMargin, y, 300, c.content, 10, 0, c.bold);
      else if (kind == "line")
        page.line(pdf::kMargin, y, 300, c.content, 10);
      else
        page.text(pdf::kMargin, y, 300, c.content, 10);
      y += 30;
    }
  });
  const auto weights = weights_of(pdf);
  for (const auto& c : cells) {
    std::string shown = std::regex_replace(c.content, std::regex("</?b>"), "");
    shown = std::regex_replace(shown, std::regex("&amp;"), "&");
    // pdftohtml writes text as XML, so an ampersand is read back escaped.
    const std::string key = std::regex_replace(shown, std::regex("&"), "&amp;");
    ASSERT_TRUE(weights.contains(key)) << shown;
    EXPECT_EQ(weights.at(key), c.bold) << shown;
  }
}

TEST(PdfPage, FiguresLandWhereTheirLayoutWould) {
  // The same text drawn by figure() in one PDF and by text() in another, right-aligned, centred or
  // left in the same box: every word at the same place, and the same height returned.
  struct Case {
    std::string text;
    int align;
    double width;
    bool bold;
  };
  const std::vector<Case> cases = {
      {"1 000 GNF", 2, 80, false},
      {"-12 345,50 USD", 2, 120, true},
      {"2,5", 2, 40, false},
      {"15/12/2026 08:30", 1, 150, false},
      {"922 337 203 685 477 580,70 GNF", 0, 300, false},
      // Not put together from pieces: a word touching a figure, letters outside ASCII, a tab.
      {"12kg", 2, 80, false},
      {"Arrêtée 3", 2, 80, false},
      {"1\t2", 0, 80, false},
      // Too wide for its box: wrapped onto two lines as text() wraps it.
      {"1 234 567 890 GNF", 2, 60, false},
  };
  for (const auto& c : cases) {
    double figure_height = 0, text_height = 0;
    const auto drawn = [&](bool as_figure, double& height) {
      return pdf::a4("Chiffres", [&](cairo_t*, pdf::Page& page) {
        // A first cell fills the page's pieces, so the case is drawn from pieces already shaped.
        page.figure(pdf::kMargin, pdf::kMargin, 300, "0123456789 ,.-/: GNF USD", 9);
        height = as_figure
                     ? page.figure(100, 200, c.width, c.text, 9, c.align, c.bold)
                     : page.text(100, 200, c.width,
                                 c.bold ? "<b>" + pdf::escape_markup(c.text) + "</b>" : pdf::escape_markup(c.text), 9,
                                 c.align);
      });
    };
    const auto figure = words_of(drawn(true, figure_height)), text = words_of(drawn(false, text_height));
    EXPECT_NEAR(figure_height, text_height, 0.01) << c.text;
    ASSERT_EQ(figure.size(), text.size()) << c.text;
    ASSERT_GT(figure.size(), 1u) << c.text;
    for (std::size_t i = 0; i < figure.size(); ++i) {
      EXPECT_EQ(figure[i].text, text[i].text) << c.text;
      EXPECT_NEAR(figure[i].x_min, text[i].x_min, 0.02) << c.text << " « " << text[i].text << " »";
      EXPECT_NEAR(figure[i].x_max, text[i].x_max, 0.02) << c.text << " « " << text[i].text << " »";
      EXPECT_NEAR(figure[i].y_min, text[i].y_min, 0.02) << c.text << " « " << text[i].text << " »";
    }
  }
}

}  // namespace
}  // namespace zelko::test

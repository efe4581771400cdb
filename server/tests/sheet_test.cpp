// Uploaded spreadsheets: CSV as Excel and others save it, the first sheet of an .xlsx, and the files
// that must be refused rather than read.
#include "http/sheet.hpp"
#include "support/xlsx.hpp"

#include <gtest/gtest.h>

using zelko::http::read_sheet;
using zelko::http::SheetRow;

namespace {

using Rows = std::vector<std::pair<int, std::vector<std::string>>>;

Rows rows_of(const std::vector<SheetRow>& rows) {
  Rows out;
  for (const auto& r : rows) out.emplace_back(r.number, r.cells);
  return out;
}

}  // namespace

TEST(Sheet, ReadsCsvAsSpreadsheetsSaveIt) {
  struct Case {
    const char* name;
    std::string bytes;
    Rows rows;
  } cases[] = {
      {"point-virgule, BOM, CRLF, guillemets et ligne vide",
       "\xEF\xBB\xBFSKU;Marque;Note\r\n\"A;1\";\"dit \"\"oui\"\"\";\"deux\nlignes\"\r\n\r\nB;;\r\n",
       {{1, {"SKU", "Marque", "Note"}}, {2, {"A;1", "dit \"oui\"", "deux\nlignes"}}, {4, {""}}, {5, {"B", "", ""}}}},
      {"virgule, sans fin de ligne",
       "Marque,Modèle\nToyota,\"Hilux, 4x4\"",
       {{1, {"Marque", "Modèle"}}, {2, {"Toyota", "Hilux, 4x4"}}}},
      {"tabulation", "a\tb;c\td\n1\t2;3\t4\n", {{1, {"a", "b;c", "d"}}, {2, {"1", "2;3", "4"}}}},
      {"Windows-1252",
       "Mod\xE8le;Ann\xE9"
       "e d\xE9"
       "but;Prix \x80\n",
       {{1, {"Modèle", "Année début", "Prix €"}}}},
  };
  for (const auto& c : cases) {
    auto rows = read_sheet(c.bytes);
    ASSERT_TRUE(rows) << c.name << " " << rows.error().message;
    EXPECT_EQ(rows_of(rows.value()), c.rows) << c.name;
  }
}

TEST(Sheet, ReadsTheFirstSheetOfAWorkbook) {
  const std::string data =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
      // Row 2 is absent; B3 has no cell, C3 closes itself.
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> FH &amp; co </t></is></c>"
      "<c r=\"C3\"/><c r=\"D3\"><v>2012.0</v></c><c r=\"E3\"><v>6111000000012</v></c><c r=\"F3\" t=\"str\"><v>A&lt;B</v></c></row>"
      "<row r=\"4\" spans=\"1:2\"><c t=\"s\"><v>3</v></c><c><v>1.5</v></c></row>";
  const auto bytes = zelko::test::xlsx_workbook(
      data, {"<t>SKU</t>", "<r><rPr><b/></rPr><t>Mod</t></r><r><t>èle*</t></r><rPh sb=\"0\" eb=\"1\"><t>ヨミ</t></rPh>",
             "<t>&#233;t&#xE9;</t>", "<t/>"});
  auto rows = read_sheet(bytes);
  ASSERT_TRUE(rows) << rows.error().message;
  const Rows expected = {
      {1, {"SKU", "Modèle*", "été"}}, {3, {" FH & co ", "", "", "2012", "6111000000012", "A<B"}}, {4, {"", "1.5"}}};
  EXPECT_EQ(rows_of(rows.value()), expected);
}

TEST(Sheet, RefusesWhatItCannotReadSafely) {
  using zelko::test::zip_archive;
  const std::string zeros(1024 * 1024, '\0');
  const std::string sheet_part =
      "<worksheet><sheetData><row r=\"1\"><c t=\"s\"><v>5</v></c></row></sheetData></worksheet>";
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"zip tronqué", std::string("PK\x03\x04", 4) + "pas un zip"},
      {"taille annoncée mensongère", zip_archive({{"xl/worksheets/sheet1.xml", zeros, true, 100}})},
      {"trop gros une fois décompressé", zip_archive({{"xl/worksheets/sheet1.xml", "x", true, 64 * 1024 * 1024}})},
      {"chaîne partagée absente", zip_archive({{"xl/worksheets/sheet1.xml", sheet_part}})},
      {"classeur sans feuille", zip_archive({{"xl/autre.xml", "<a/>"}})},
      {"ancien .xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(64, '\0')},
      {"binaire", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0')},
  };
  for (const auto& c : cases) {
    auto rows = read_sheet(c.bytes);
    ASSERT_FALSE(rows) << c.name;
    EXPECT_FALSE(rows.error().message.empty()) << c.name;
  }
}

// Uploaded spreadsheets: CSV as Excel and others save it, the first sheet of an .xlsx, and the files
// that must be refused rather than read.
#include "import/sheet.hpp"
#include "support/xlsx.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <functional>

using zelko::imports::Sheet;
using zelko::imports::SheetProblem;
using zelko::imports::SheetRow;

namespace {

using Rows = std::vector<std::pair<int, std::vector<std::string>>>;

// Turns rows into plain pairs of number and cells, which can be written as braced lists and
// compared with ==.
Rows rows_of(const std::vector<SheetRow>& rows) {
  Rows out;
  for (const auto& r : rows) out.emplace_back(r.number, r.cells);
  return out;
}

// The rows read, or the problem's number as the error text.
struct Read {
  std::variant<Sheet, SheetProblem> result;
  // Lets a Read be tested directly in ASSERT_TRUE and ASSERT_FALSE.
  explicit operator bool() const { return std::holds_alternative<Sheet>(result); }
  // Test the Read first: std::get throws std::bad_variant_access when the other alternative is
  // held, here and in problem().
  std::vector<SheetRow> value() const { return std::get<Sheet>(result).rows; }
  SheetProblem problem() const { return std::get<SheetProblem>(result); }
  struct Text {
    std::string message;
  };
  // Can be called in either state, with an empty text for a sheet that was read. The problem is
  // shown as the number of its enum value.
  Text error() const { return {*this ? "" : "problème " + std::to_string(static_cast<int>(problem()))}; }
};

Read sheet_of(std::string_view bytes, const zelko::imports::SheetOptions& options = {}) {
  return {zelko::imports::read_sheet(bytes, options)};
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
    auto rows = sheet_of(c.bytes);
    ASSERT_TRUE(rows) << c.name << " " << rows.error().message;
    EXPECT_EQ(rows_of(rows.value()), c.rows) << c.name;
  }
}

TEST(Sheet, ReadsTheFirstSheetOfAWorkbook) {
  // Cells of type "s" hold an index into the shared strings passed below, so 0 is "SKU" and 3 is
  // the empty one. The cells of row 4 have no reference and are placed one after the other.
  const std::string data =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
      // Row 2 is absent; B3 has no cell, C3 closes itself.
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> FH &amp; co </t></is></c>"
      "<c r=\"C3\"/><c r=\"D3\"><v>2012.0</v></c><c r=\"E3\"><v>6111000000012</v></c><c r=\"F3\" t=\"str\"><v>A&lt;B</v></c></row>"
      "<row r=\"4\" spans=\"1:2\"><c t=\"s\"><v>3</v></c><c><v>1.5</v></c></row>";
  // The second string is in formatted runs, which are joined to "Modèle*", while the phonetic text
  // in rPh is left out. The third spells é as a decimal and as a hexadecimal reference.
  const auto bytes = zelko::test::xlsx_workbook(
      data, {"<t>SKU</t>", "<r><rPr><b/></rPr><t>Mod</t></r><r><t>èle*</t></r><rPh sb=\"0\" eb=\"1\"><t>ヨミ</t></rPh>",
             "<t>&#233;t&#xE9;</t>", "<t/>"});
  auto rows = sheet_of(bytes);
  ASSERT_TRUE(rows) << rows.error().message;
  // The absent row leaves a gap in the numbers, 1 to 3, and the missing B3 becomes an empty cell
  // so that later columns keep their place. 2012.0 loses its decimal, and the 13-digit code is
  // kept in full without an exponent.
  const Rows expected = {
      {1, {"SKU", "Modèle*", "été"}}, {3, {" FH & co ", "", "", "2012", "6111000000012", "A<B"}}, {4, {"", "1.5"}}};
  EXPECT_EQ(rows_of(rows.value()), expected);
}

TEST(Sheet, RefusesWhatItCannotReadSafely) {
  using zelko::test::zip_archive;
  // 1 MiB of zeros packs into very little. In the table it is announced as 100 bytes, while
  // another entry holds one byte and announces 64 MiB: a wrong size is refused in both directions.
  const std::string zeros(1024 * 1024, '\0');
  // Points at shared string 5 in an archive that has no shared strings. The index must be refused,
  // not read out of range or turned into an empty cell.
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
  // Checks the refusal alone; the reason given for several of these inputs is compared in
  // HostileFilesAreRefusedForWhatTheyAre.
  for (const auto& c : cases) {
    auto rows = sheet_of(c.bytes);
    ASSERT_FALSE(rows) << c.name;
  }
}

namespace {

// A workbook as libxlsxwriter writes it, read back from its temporary file.
std::string written_workbook(const std::function<void(lxw_workbook*)>& fill) {
  // The process id keeps test processes running side by side from writing the same file. Calls
  // within one process share the path, which works because each removes the file before returning.
  const auto path = std::filesystem::temp_directory_path() / ("zelko-sheet-test-" + std::to_string(getpid()) + ".xlsx");
  lxw_workbook* book = workbook_new(path.c_str());
  fill(book);
  // Closing is what writes the file, and it also frees the workbook. The file can be read from
  // here on, and the pointer must not be used again.
  EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  return bytes;
}

}  // namespace

TEST(Sheet, ReadsWhatASpreadsheetWritesInTheSheetAsked) {
  // libxlsxwriter counts rows and columns from 0, while the expected rows count from 1: row 3 here
  // is row 4 below. Row 2 is never written, hence the gap after row 2 in the result.
  const auto bytes = written_workbook([](lxw_workbook* book) {
    lxw_worksheet* first = workbook_add_worksheet(book, "Lisez-moi");
    worksheet_write_string(first, 0, 0, "à ne pas lire", nullptr);
    lxw_worksheet* data = workbook_add_worksheet(book, "Produits");
    worksheet_write_string(data, 0, 0, "Désignation", nullptr);
    worksheet_write_string(data, 0, 1, "Prix de vente", nullptr);
    worksheet_write_string(data, 0, 2, "Actif", nullptr);
    worksheet_write_string(data, 0, 3, "Total", nullptr);
    worksheet_write_string(data, 0, 4, "Petit", nullptr);
    // Written as a string, so it must come back as this text and not be taken for a formula.
    worksheet_write_string(data, 1, 0, "=SOMME(A1)", nullptr);
    worksheet_write_number(data, 1, 1, 12500.5, nullptr);
    worksheet_write_boolean(data, 1, 2, 1, nullptr);
    // The library does not calculate; it stores 25001 next to the formula as its result. That
    // stored value is what the reader must return.
    worksheet_write_formula_num(data, 1, 3, "=B2*2", nullptr, 25001);
    // This number and the 1.25e20 below are likely to be stored with an exponent. They must be
    // read as plain decimals, and the second is too large for a 64-bit integer.
    worksheet_write_number(data, 1, 4, 1.5e-5, nullptr);
    worksheet_write_number(data, 3, 1, 1.25e20, nullptr);
    worksheet_write_boolean(data, 3, 2, 0, nullptr);
  });
  zelko::imports::SheetOptions options;
  // In lower case on purpose: the sheet is found whatever the case, and the result carries the
  // name as the workbook spells it.
  options.sheet = "produits";
  auto read = sheet_of(bytes, options);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(std::get<Sheet>(read.result).name, "Produits");
  // Booleans become VRAI and FAUX. The empty first cell of row 4 is filled in to keep the columns
  // aligned, but nothing is added after its last written cell.
  const Rows expected = {{1, {"Désignation", "Prix de vente", "Actif", "Total", "Petit"}},
                         {2, {"=SOMME(A1)", "12500.5", "VRAI", "25001", "0.000015"}},
                         {4, {"", "125000000000000000000", "FAUX"}}};
  EXPECT_EQ(rows_of(read.value()), expected);
  // Without a name, the first sheet.
  auto first = sheet_of(bytes);
  ASSERT_TRUE(first);
  EXPECT_EQ(rows_of(first.value()), (Rows{{1, {"à ne pas lire"}}}));
}

TEST(Sheet, HostileFilesAreRefusedForWhatTheyAre) {
  using zelko::test::xlsx_workbook;
  using zelko::test::zip_archive;
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  // 33 MiB of zeros, announced as 100 bytes: the inflated bytes are counted, not the directory.
  const auto lying = zip_archive({{"xl/workbook.xml", std::string(33u * 1024 * 1024, ' '), true, 100}});
  // The entities would grow to just 5 * 8 = 40 characters, so the size caps play no part: the
  // expected refusal is Damaged, not TooBig.
  const auto doctype =
      zip_archive({{"xl/workbook.xml",
                    "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY x \"xxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;\">]>"
                    "<workbook xmlns=\"" +
                        ns + "\"><sheets><sheet name=\"&y;\" r:id=\"rId1\"/></sheets></workbook>"},
                   {"xl/_rels/workbook.xml.rels", "<Relationships/>"}});
  const auto plain_book = xlsx_workbook("<row r=\"1\"><c t=\"inlineStr\"><is><t>x</t></is></c></row>");
  // The final flag marks the entry as encrypted. It must be reported as such, so that the user is
  // not told that the file is damaged.
  const auto encrypted = zip_archive({{"xl/workbook.xml", "<workbook/>", true, -1, true}});
  std::string many = "SKU;Marque\n";
  // With the header this makes 20 002 rows, one more than the 20 001 written as the last option in
  // two of the cases.
  for (int i = 0; i < 20'001; ++i) many += "A" + std::to_string(i) + ";B\n";
  // The table pairs each input with its exact problem. The same small CSV appears twice, with the
  // two leading flags swapped, and is NotASheet both times, although plain CSV is read with the
  // default options.
  struct Case {
    const char* name;
    std::string bytes;
    zelko::imports::SheetOptions options;
    SheetProblem problem;
  } cases[] = {
      {"DOCTYPE et entités", doctype, {}, SheetProblem::Damaged},
      {"partie chiffrée", encrypted, {}, SheetProblem::Encrypted},
      {"ancien .xls",
       std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(64, '\0'),
       {},
       SheetProblem::OldXls},
      {"texte renommé en .xlsx", "SKU;Marque\nA;B\n", {false, true, "", 20'001}, SheetProblem::NotASheet},
      {"CSV là où un classeur est exigé", "SKU;Marque\nA;B\n", {true, false, "", 20'001}, SheetProblem::NotASheet},
      {"octets abîmés", std::string("PK\x03\x04", 4) + "pas un zip", {}, SheetProblem::Damaged},
      {"20 001 lignes et l'en-tête", many, {}, SheetProblem::TooManyRows},
  };
  for (const auto& c : cases) {
    auto read = sheet_of(c.bytes, c.options);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.problem(), c.problem) << c.name;
  }
  // The lying archive stops at the cap, or at the library's own check of the size: refused either way.
  auto lied = sheet_of(lying);
  // Needed before problem(), which throws if a sheet was read.
  ASSERT_FALSE(lied);
  EXPECT_TRUE(lied.problem() == SheetProblem::TooBig || lied.problem() == SheetProblem::Damaged);
  // The same workbook unprotected is read.
  EXPECT_TRUE(sheet_of(plain_book));
}

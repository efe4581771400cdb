/*
 * Turns sheets held in memory into the bytes of one .xlsx file. The library only writes to a path,
 * so the workbook is built under a random name in the temporary folder, closed, read back whole
 * and deleted. Each sheet gets its column widths, then its header, then its rows from top to
 * bottom.
 */
#include "import/workbook.hpp"

#include "core/crypto.hpp"

#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelko::imports {

Result<std::string> write_workbook(const std::vector<OutSheet>& sheets) {
  // The library writes a file: a private one in the temporary folder, read back and removed.
  const auto folder = std::filesystem::temp_directory_path();
  const auto path = folder / ("zelko-" + crypto::random_hex(12) + ".xlsx");
  // The options keep a bare pointer into this string, so it must outlive the workbook.
  const auto tmpdir = folder.string();
  lxw_workbook_options options{};
  // In this mode a finished row is flushed, so cells must be written in row order: never go back
  // to an earlier row.
  options.constant_memory = LXW_TRUE;  // rows go to disk as they are written: 50 000 of them stay small
  options.tmpdir = const_cast<char*>(tmpdir.c_str());
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (!book) return Error::internal("Le classeur n'a pas pu être préparé.");
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  for (const auto& s : sheets) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.c_str());
    // The library refuses a name that is too long, repeated or holds forbidden characters. Closing
    // also frees the book.
    if (!sheet) {
      workbook_close(book);
      std::filesystem::remove(path);
      return Error::internal("Le classeur n'a pas pu être préparé.");
    }
    for (std::size_t c = 0; c < s.header.size(); ++c)
      worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           c < s.widths.size() ? s.widths[c] : 18, nullptr);
    for (std::size_t c = 0; c < s.header.size(); ++c)
      worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), s.header[c].c_str(), bold);
    for (std::size_t r = 0; r < s.rows.size(); ++r)
      for (std::size_t c = 0; c < s.rows[r].size(); ++c) {
        const auto& cell = s.rows[r][c];
        // Row 0 is the header, so rows[0] lands on row 1.
        const auto row = static_cast<lxw_row_t>(r + 1);
        const auto col = static_cast<lxw_col_t>(c);
        if (cell.text)
          worksheet_write_string(sheet, row, col, cell.text->c_str(), nullptr);
        else if (cell.number)
          worksheet_write_number(sheet, row, col, *cell.number, nullptr);
      }
  }
  const lxw_error closed = workbook_close(book);
  std::string bytes;
  if (closed == LXW_NO_ERROR) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
  }
  // With an error code, a failed removal does not throw away bytes already read.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (closed != LXW_NO_ERROR || bytes.empty()) return Error::internal("Le classeur n'a pas pu être écrit.");
  return bytes;
}

}  // namespace zelko::imports

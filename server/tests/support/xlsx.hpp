/*
 * Writes a zip archive in memory and, on top of it, a small workbook. zip_archive passes once over
 * the parts, growing the file and its central directory side by side, then appends the directory
 * and the end record. xlsx_workbook only supplies the XML parts and leaves the packing to it.
 * Sheet data and shared strings are inserted as they are, so the caller gives XML that is already
 * escaped.
 */
#pragma once

// Small .xlsx workbooks for tests, written the way spreadsheet programs write them: a zip of XML
// parts, deflated.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelko::test {

// An aggregate: {name, bytes} is enough, and the other fields let a test make headers that
// disagree with the content.
struct ZipPart {
  std::string name, bytes;
  bool deflate = true;
  // When set, the size the directory announces instead of the real one (a lying archive).
  std::int64_t announced_size = -1;
  // Flagged as protected by a password (the bytes themselves are left as they are).
  bool encrypted = false;
};

inline std::string zip_archive(const std::vector<ZipPart>& parts) {
  // Writes the low `bytes` bytes of v, lowest first, as zip wants: 0x04034b50 over 4 bytes comes
  // out as 50 4b 03 04, that is "PK" then 3 and 4.
  auto le = [](std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string out, directory;
  for (const auto& part : parts) {
    std::string packed = part.bytes;
    if (part.deflate) {
      z_stream z{};
      // The negative window size asks for raw deflate data, without the zlib header and checksum,
      // which is what a zip entry holds.
      if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflate");
      // deflateBound gives the largest size the output can reach, so one call with Z_FINISH
      // completes the stream; the buffer is then cut to what was written.
      packed.assign(deflateBound(&z, part.bytes.size()), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.bytes.data()));
      z.avail_in = static_cast<uInt>(part.bytes.size());
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
      packed.resize(z.total_out);
      deflateEnd(&z);
    }
    // Taken over the unpacked bytes, and over the real ones even when announced_size gives another
    // length.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(part.bytes.data()), static_cast<uInt>(part.bytes.size())));
    // Zero is a size that can be announced, which is why "not set" is -1. The value goes into the
    // local header as well as the directory.
    const auto size = part.announced_size >= 0 ? static_cast<std::uint32_t>(part.announced_size)
                                               : static_cast<std::uint32_t>(part.bytes.size());
    // The offset is read before this part is written, so it points at the part's local header: 0
    // for the first part. Method 8 is deflate, 0 is stored.
    const std::uint32_t method = part.deflate ? 8 : 0, offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t flags = part.encrypted ? 1 : 0;
    // Local header: 30 fixed bytes, then the name and the data. The field order and widths are
    // those of the zip format; one wrong width shifts all that follows.
    le(out, 0x04034b50, 4), le(out, 20, 2), le(out, flags, 2), le(out, method, 2), le(out, 0, 4), le(out, crc, 4);
    le(out, static_cast<std::uint32_t>(packed.size()), 4), le(out, size, 4);
    le(out, static_cast<std::uint32_t>(part.name.size()), 2), le(out, 0, 2);
    out += part.name + packed;
    // The directory entry repeats those fields in 46 fixed bytes and ends with the offset, by
    // which readers find the part.
    le(directory, 0x02014b50, 4), le(directory, 20, 2), le(directory, 20, 2), le(directory, flags, 2);
    le(directory, method, 2), le(directory, 0, 4), le(directory, crc, 4);
    le(directory, static_cast<std::uint32_t>(packed.size()), 4), le(directory, size, 4);
    le(directory, static_cast<std::uint32_t>(part.name.size()), 2), le(directory, 0, 2), le(directory, 0, 2);
    le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
    directory += part.name;
  }
  // Must be taken before the directory is appended, as it is where the directory starts.
  const auto at = static_cast<std::uint32_t>(out.size());
  out += directory;
  le(out, 0x06054b50, 4), le(out, 0, 2), le(out, 0, 2);
  // The count is written twice, for this disk and for the whole archive, on 16 bits each.
  le(out, static_cast<std::uint32_t>(parts.size()), 2), le(out, static_cast<std::uint32_t>(parts.size()), 2);
  le(out, static_cast<std::uint32_t>(directory.size()), 4), le(out, at, 4), le(out, 0, 2);
  return out;
}

// A workbook whose first sheet (named "Compatibilités", stored as worksheets/data.xml to prove the
// reader follows the workbook's relations) holds `sheet_data`, the inside of <sheetData>, with the
// shared strings given.
inline std::string xlsx_workbook(const std::string& sheet_data, const std::vector<std::string>& shared = {}) {
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string strings = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" + ns + "\">";
  // Cells refer to these by position from 0. Each text goes straight inside <si>, so it brings its
  // own <t> or rich-text runs.
  for (const auto& s : shared) strings += "<si>" + s + "</si>";
  strings += "</sst>";
  // The first sheet points to rId7, and the relations lead from rId7 to data.xml. A reader that
  // opens sheet1.xml by habit, or takes sheetId 1, gets "mauvaise feuille" instead of the caller's
  // rows.
  return zip_archive({
      {"[Content_Types].xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "</Types>"},
      {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "\" xmlns:r=\"" + rel +
                              "\"><sheets><sheet name=\"Compatibilités\" sheetId=\"3\" r:id=\"rId7\"/>"
                              "<sheet name=\"Autre\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId7\" Type=\"" +
           rel + "/worksheet\" Target=\"worksheets/data.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", strings},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + ns +
                                       "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                                       "<is><t>mauvaise feuille</t></is></c></row></sheetData></worksheet>"},
      {"xl/worksheets/data.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                                     "\"><dimension ref=\"A1:F9\"/><sheetData>" + sheet_data +
                                     "</sheetData></worksheet>"},
  });
}

}  // namespace zelko::test

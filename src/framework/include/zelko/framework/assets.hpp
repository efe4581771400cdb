// The embedded web client: a table of Brotli-compressed files keyed by their path in the front-end
// folder ("/index.html"), and the lookup rules of the zelko:// asset protocol.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelko::framework {

struct Asset {
  std::string_view key;  // "/assets/index-abc.js"
  const unsigned char* compressed;
  std::size_t compressed_size;
  std::size_t size;  // size of the decompressed file
};

// Entries sorted by key, byte order.
using AssetTable = std::span<const Asset>;

// Exact-key lookup.
const Asset* find_asset(AssetTable table, std::string_view key);

// Decodes %XX escapes; nullopt for a malformed escape or an escaped NUL.
std::optional<std::string> percent_decode(std::string_view text);

// The protocol's resolution of a request path: trailing "/" dropped, percent-decoding, leading "/"
// skipped, empty meaning "index.html"; then the path, the path + ".html", the path + "/index.html",
// and finally "index.html". nullptr when none of them is in the table.
const Asset* resolve_asset(AssetTable table, std::string_view request_path);

// The decompressed bytes; nullopt when the stored data do not decompress to the recorded size.
std::optional<std::string> decompress_asset(const Asset& asset);

// Media type from the extension, then from the content for files without a known one.
std::string media_type_for(std::string_view key, std::string_view content);

}  // namespace zelko::framework

/*
 * Serves the embedded client's files: a request path is resolved to a table entry, whose bytes are
 * then decompressed and given a media type. Resolution builds candidate keys and tries each by
 * binary search, so it depends on the table being sorted. The functions keep no state, and
 * failures come back as nullptr or nullopt.
 */
#include "zelko/framework/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace zelko::framework {

const Asset* find_asset(AssetTable table, std::string_view key) {
  const auto it =
      std::lower_bound(table.begin(), table.end(), key, [](const Asset& a, std::string_view k) { return a.key < k; });
  // lower_bound stops at the first key not less than the one sought, which may be a later,
  // different key, hence the equality test.
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

namespace {
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, while "%4" is
    // refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F", hi is 2 and lo is 15, giving 47, the slash.
    const char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;
    out.push_back(c);
    // Skips the two digits; the loop's own increment steps past the percent sign.
    i += 2;
  }
  return out;
}

const Asset* resolve_asset(AssetTable table, std::string_view request_path) {
  std::string_view path = request_path;
  // One slash is dropped, and before decoding, so an escaped "%2F" at the end stays part of the
  // name.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const auto decoded = percent_decode(path);
  // A malformed escape ends the lookup here, without the fallback to the index page.
  if (!decoded) return nullptr;
  std::string_view rel = *decoded;
  if (!rel.empty() && rel.front() == '/') rel.remove_prefix(1);
  const std::string name = rel.empty() ? std::string("index.html") : std::string(rel);

  // The order sets the priority. "/about/" tries "/about", "/about.html", "/about/index.html",
  // then "/index.html", so an unknown path still gets the client's start page if the table has
  // one.
  const std::array<std::string, 4> candidates = {"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                                 std::string("/index.html")};
  for (const auto& key : candidates) {
    if (const Asset* asset = find_asset(table, key)) return asset;
  }
  return nullptr;
}

std::optional<std::string> decompress_asset(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Goes in as the buffer's capacity and comes out as the number of bytes written. A stream longer
  // than the recorded size fails for want of room; a shorter one is caught by comparing the sizes.
  std::size_t decoded_size = out.size();
  const auto result = BrotliDecoderDecompress(asset.compressed_size, asset.compressed, &decoded_size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != asset.size) return std::nullopt;
  return out;
}

std::string media_type_for(std::string_view key, std::string_view content) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".eot", "application/vnd.ms-fontobject"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".pdf", "application/pdf"},
  };
  const auto slash = key.rfind('/');
  // Only the last path segment is searched for a dot, so one in a folder name is not taken for an
  // extension.
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    std::string ext(name.substr(dot));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [suffix, type] : kTypes) {
      if (ext == suffix) return std::string(type);
    }
  }
  // No known extension: a look at the first bytes.
  std::string_view head = content.substr(0, 64);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\n' || head.front() == '\r' || head.front() == '\t'))
    head.remove_prefix(1);
  // Only the content is lowercased, so the prefixes passed in must be written in lower case.
  auto starts = [&](std::string_view p) {
    if (head.size() < p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(head[i])) != p[i]) return false;
    return true;
  };
  if (starts("<!doctype html") || starts("<html")) return "text/html; charset=utf-8";
  if (starts("<svg") || starts("<?xml")) return "image/svg+xml";
  if (starts("\x89png")) return "image/png";
  if (starts("{") || starts("[")) return "application/json";
  return "application/octet-stream";
}

}  // namespace zelko::framework

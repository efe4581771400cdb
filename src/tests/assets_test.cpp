/*
 * Checks the path from a requested URL to the bytes and media type of an embedded asset. The
 * lookup tests run on small tables built here, where each body is compressed by brotli() and names
 * its own key, so a wrong match shows up at once. The table generated into the program is then
 * compared with the build folder in both directions. Lookups count on keys in ascending order, so
 * the hand-made tables must be written sorted and the generated one is tested for it.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "embedded.hpp"
#include "zelko/framework/assets.hpp"

namespace fs = std::filesystem;
using namespace zelko::framework;

namespace {

std::string brotli(const std::string& data) {
  // The buffer starts at the encoder's upper bound for this input. Afterwards size is both input
  // and output: it goes in as the capacity and comes back as the number of bytes written, which
  // the resize cuts down to.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                        reinterpret_cast<const uint8_t*>(data.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A small table of our own, sorted by key, whose bodies name their key.
struct Table {
  std::vector<std::string> keys, packed;
  std::vector<Asset> rows;
  // The keys are taken in the order given and not sorted here. All bodies are packed before the
  // first row is made, because rows keep raw pointers into packed and a later push_back could move
  // the strings. For the same reason a copied Table would still point into the original's bodies.
  explicit Table(std::vector<std::string> k) : keys(std::move(k)) {
    for (const auto& key : keys) packed.push_back(brotli("body of " + key));
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // The last value is the length before compression: for "/index.html" that is 8 + 11 = 19
      // bytes.
      rows.push_back({keys[i], reinterpret_cast<const unsigned char*>(packed[i].data()), packed[i].size(),
                      ("body of " + keys[i]).size()});
    }
  }
  AssetTable table() const { return rows; }
};

std::string resolved(const Table& t, std::string_view path) {
  const Asset* a = resolve_asset(t.table(), path);
  return a ? std::string(a->key) : "<none>";
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(AssetLookup, FollowsTheProtocolOrder) {
  const Table t({"/a b.txt", "/docs/index.html", "/index.html", "/splash.html", "/velzon/fonts/remixicon.woff2"});
  // Each row exercises one step of the lookup. For "/docs" there is no such key and no
  // "/docs.html", so "/docs/index.html" answers. "/pos" matches nothing in any form and ends at
  // "/index.html".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/pos", "/index.html"},  // a route of the web client, not a file
      {"/v/abc123", "/index.html"},
      {"/splash", "/splash.html"},        // + ".html"
      {"/splash.html/", "/splash.html"},  // trailing "/" dropped
      {"/docs", "/docs/index.html"},      // + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/a%20b.txt", "/a b.txt"},  // percent-decoded
      {"/velzon/fonts/remixicon.woff2", "/velzon/fonts/remixicon.woff2"},
      {"/VELZON/fonts/remixicon.woff2", "/index.html"},  // exact keys only
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(resolved(t, path), key) << "path: " << path;
}

TEST(AssetLookup, RefusesMalformedEscapesAndHasNoFallbackWithoutIndex) {
  const Table t({"/index.html"});
  // The table does hold "/index.html", so these misses show that a bad escape ends the lookup
  // instead of falling back: "%zz" is not hexadecimal, "%2" is cut short and "%00" decodes to a
  // NUL.
  EXPECT_EQ(resolved(t, "/bad%zz"), "<none>");
  EXPECT_EQ(resolved(t, "/cut%2"), "<none>");
  EXPECT_EQ(resolved(t, "/nul%00.html"), "<none>");
  const Table no_index({"/splash.html"});
  EXPECT_EQ(resolved(no_index, "/pos"), "<none>");
  EXPECT_EQ(resolved(no_index, "/splash"), "/splash.html");
}

TEST(AssetLookup, DecompressesToTheStoredBytes) {
  const Table t({"/index.html"});
  const auto body = decompress_asset(t.rows[0]);
  ASSERT_TRUE(body);
  EXPECT_EQ(*body, "body of /index.html");
  // A copy is altered, so the row in the table keeps its right size.
  Asset lying = t.rows[0];
  lying.size += 1;  // a recorded size that does not match is an error, not a short file
  EXPECT_FALSE(decompress_asset(lying));
}

TEST(EmbeddedAssets, HoldEveryBuiltFileByteForByte) {
  const fs::path dist = ZELKO_DIST_DIR;
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(dist)) {
    // generic_string gives forward slashes on every platform, and the added "/" makes the relative
    // path look like an asset key.
    if (e.is_regular_file()) on_disk.insert("/" + fs::relative(e.path(), dist).generic_string());
  }
  const AssetTable table(zelko::generated::kAssets, zelko::generated::kAssetCount);
  std::set<std::string> embedded;
  for (std::size_t i = 0; i < table.size(); ++i) {
    embedded.insert(std::string(table[i].key));
    // Strictly less also rules out duplicate keys, which the set comparison at the end could not
    // notice.
    if (i > 0) {
      EXPECT_LT(table[i - 1].key, table[i].key) << "keys must be sorted for the lookup";
    }
    const auto body = decompress_asset(table[i]);
    ASSERT_TRUE(body) << table[i].key;
    // The leading "/" has to go: joined to dist as it stands, the key would count as an absolute
    // path and replace dist.
    EXPECT_EQ(*body, read(dist / std::string(table[i].key).substr(1))) << table[i].key;
  }
  // Equal sets mean that no built file was left out and no embedded key lacks its file on disk.
  EXPECT_EQ(embedded, on_disk);
  EXPECT_TRUE(find_asset(table, "/index.html"));
  EXPECT_TRUE(find_asset(table, "/splash.html"));
  EXPECT_TRUE(find_asset(table, "/ticket.html"));
  EXPECT_TRUE(find_asset(table, "/favicon.svg"));
}

TEST(MediaType, FollowsTheExtensionThenTheContent) {
  // Empty content in the first rows shows that the extension is enough, and "x.WOFF" that its case
  // does not matter. "/LICENSE" has no extension, so its opening markup decides; bytes that tell
  // nothing get the general binary type.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/assets/index-abc.js", "", "text/javascript; charset=utf-8"},
      {"/assets/chunk.mjs", "", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "", "text/css; charset=utf-8"},
      {"/index.html", "", "text/html; charset=utf-8"},
      {"/favicon.svg", "", "image/svg+xml"},
      {"/velzon/fonts/remixicon.woff2", "", "font/woff2"},
      {"/velzon/fonts/x.WOFF", "", "font/woff"},
      {"/velzon/images/logo-sm.png", "", "image/png"},
      {"/LICENSE", "<!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"/blob", "\x01\x02", "application/octet-stream"},
  };
  for (const auto& [key, content, type] : cases) EXPECT_EQ(media_type_for(key, content), type) << key;
}

// Browser mode's static files: compressed once, cached by file and modification time, with the
// cache lifetimes the browser needs (hashed assets for good, the page checked at every load).
#include "http/static_files.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <fstream>

using zelko::test::ServerProcess;
using zelko::test::TempDir;
namespace http = zelko::http;
namespace fs = std::filesystem;

// A quality of zero, however many decimals it has, means the encoding is refused. An entry for br
// wins over the star, so "br;q=0, *" is a no. Names are compared whole and without regard to case:
// "BR" counts, "brotli" does not.
TEST(StaticFiles, ReadsTheBrowsersAcceptEncoding) {
  const struct {
    const char* header;
    bool brotli;
  } cases[] = {
      {"gzip, deflate, br", true},
      {"gzip, deflate, br, zstd", true},
      {"BR", true},
      {"br;q=0.5, gzip", true},
      {"gzip, deflate", false},
      {"", false},
      {"br;q=0", false},
      {"br; q=0.000, gzip", false},
      {"*", true},
      {"*;q=0", false},
      {"br;q=0, *", false},
      {"brotli", false},
  };
  for (const auto& c : cases) EXPECT_EQ(http::accepts_brotli(c.header), c.brotli) << c.header;

  // The type is judged without its parameters, and SVG counts as text although it is an image.
  // Fonts and PNG are compressed already, so packing them again would cost time for little or no
  // gain.
  EXPECT_TRUE(http::compressible_media_type("text/javascript; charset=utf-8"));
  EXPECT_TRUE(http::compressible_media_type("image/svg+xml"));
  EXPECT_FALSE(http::compressible_media_type("font/woff2"));
  EXPECT_FALSE(http::compressible_media_type("image/png"));
}

namespace {

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A small client build on disk. The script is a member initialised before the constructor body
// runs, so the body can write it and tests can compare answers with it.
struct WebRoot {
  TempDir dir;
  std::string script = repeated("export const ligne = 'Caisse ZELKO';\n", 400);
  WebRoot() {
    fs::create_directories(dir.path() / "assets");
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a server starts on the folder.
    std::ofstream(dir.path() / "index.html") << "<!doctype html><title>app</title>";
    std::ofstream(dir.path() / "assets" / "main-abc.js") << script;
    std::ofstream(dir.path() / "assets" / "font-abc.woff2") << repeated("wOF2", 300);
  }
};

}  // namespace

TEST(StaticFiles, SendsCompressedTextOnlyToBrowsersThatAskAndRevalidatesThePage) {
  WebRoot web;
  ServerProcess::Options options;
  options.args = {"--web-root", web.dir.path().string()};
  ServerProcess server(options);
  auto raw = server.client();
  // The client would otherwise unpack the body by itself, and the size checked below would be that
  // of the original text.
  raw->set_decompress(false);
  const httplib::Headers br = {{"Accept-Encoding", "gzip, deflate, br"}};

  for (int i = 0; i < 2; ++i) {  // the second answer comes from the cache, the same
    auto packed = raw->Get("/assets/main-abc.js", br);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->status, 200);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "br");
    // Tells caches in between that the answer depends on this header, so that a packed body is not
    // handed to a browser that did not ask for it.
    EXPECT_EQ(packed->get_header_value("Vary"), "Accept-Encoding");
    EXPECT_EQ(packed->get_header_value("Cache-Control"), "public, max-age=31536000, immutable");
    // The script is 400 times 37 bytes, 14800 in all, so the packed body must stay under 1480
    // bytes.
    EXPECT_LT(packed->body.size(), web.script.size() / 10);
  }
  auto decoding = server.client();  // decompresses what it gets
  // The round trip: a small body proves little unless it unpacks to the exact script.
  auto text = decoding->Get("/assets/main-abc.js", br);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->body, web.script);

  // Asked after the packed answers, so a copy cached for Brotli must not be given to a browser
  // that takes gzip alone.
  auto plain = raw->Get("/assets/main-abc.js", {{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->has_header("Content-Encoding"));
  EXPECT_EQ(plain->body, web.script);

  // Fonts are compressed already: sent as they are.
  auto font = raw->Get("/assets/font-abc.woff2", br);
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->has_header("Content-Encoding"));
  EXPECT_EQ(font->body, repeated("wOF2", 300));

  // The page (and the client routes that give it) is checked again at every load.
  auto page = raw->Get("/pos/history");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Cache-Control"), "no-cache");
  const auto etag = page->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  // The tag was taken from /pos/history and is sent back for "/". It matches because both
  // addresses give the same index.html.
  auto unchanged = raw->Get("/", {{"If-None-Match", etag}});
  ASSERT_TRUE(unchanged);
  // 304 tells the browser to use the copy it has, so no body is sent.
  EXPECT_EQ(unchanged->status, 304);
  EXPECT_TRUE(unchanged->body.empty());
  // A tag from some other version must bring the full page, not a 304.
  auto other = raw->Get("/", {{"If-None-Match", "W/\"autre\""}});
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 200);
  EXPECT_EQ(other->body, "<!doctype html><title>app</title>");
}

TEST(StaticFiles, AFileChangedOnDiskIsServedAnew) {
  WebRoot web;
  ServerProcess::Options options;
  options.args = {"--web-root", web.dir.path().string()};
  ServerProcess server(options);
  auto c = server.client();
  auto first = c->Get("/", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->body, "<!doctype html><title>app</title>");

  // A new build rewrites the page; a later modification time and another size.
  const auto page = web.dir.path() / "index.html";
  const auto before = fs::last_write_time(page);
  std::ofstream(page) << "<!doctype html><title>nouvelle version</title>";
  // Set by hand because a rewrite this soon after the first could get the same timestamp on a file
  // system with coarse times. The stream above has already closed, so no late write can replace
  // the new time.
  fs::last_write_time(page, before + std::chrono::seconds(2));
  auto second = c->Get("/", {{"Accept-Encoding", "br"}});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "<!doctype html><title>nouvelle version</title>");
  // A browser that still holds the old tag will therefore not be told that its page is unchanged.
  EXPECT_NE(second->get_header_value("ETag"), first->get_header_value("ETag"));

  // A page deleted since must give a 404, not the copy read earlier.
  fs::remove(page);
  auto gone = c->Get("/");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 404);
}

TEST(StaticFiles, FindsTheAssetsAPageNames) {
  const auto html = std::string(R"(<html><head>
<script defer src="/assets/libs-a1.js"></script>
<script type="module" crossorigin src="/assets/index-b2.js"></script>
<link rel="stylesheet" href="/assets/first-c3.css"><link rel="preload" as="style" href="/assets/first-c3.css">
<meta name="viewport" content="width=device-width"><meta name="zelko-full-sheet" content="/assets/index-d4.css">
<link rel="icon" href="/favicon.svg"><a href="https://example.org/assets/x.js">x</a>
<img data-src="/assets/later.png"><link href="/assets/unclosed)");
  // Paths come in page order and once each, though first-c3.css is named twice. The content of a
  // meta tag counts as well. Left out are the icon, which is not under /assets/, the address on
  // another host, the data-src attribute and the value whose quote never closes.
  EXPECT_EQ(http::page_asset_paths(html), (std::vector<std::string>{"/assets/libs-a1.js", "/assets/index-b2.js",
                                                                    "/assets/first-c3.css", "/assets/index-d4.css"}));
}

TEST(StaticFiles, ThePageAndWhatItNamesAreReadyBeforeTheFirstVisit) {
  TempDir dir;
  const auto root = dir.path() / "web";
  fs::create_directories(root / "assets");
  // Besides two real assets, the page names a script that does not exist and a path that climbs
  // with "..". Neither may keep the others from being prepared.
  std::ofstream(root / "index.html")
      << R"(<!doctype html><script type="module" src="/assets/main-abc.js"></script>)"
      << R"(<link rel="preload" href="/assets/font-abc.woff2">)"
      << R"(<script src="/assets/gone-abc.js"></script><link href="/assets/../secret.txt">)";
  std::ofstream(root / "assets" / "main-abc.js") << repeated("export const ligne = 'Caisse ZELKO';\n", 400);
  std::ofstream(root / "assets" / "font-abc.woff2") << repeated("wOF2", 300);
  std::ofstream(root / "assets" / "other-abc.js") << "export {};";
  std::ofstream(dir.path() / "secret.txt") << "hors du dossier";

  http::StaticFiles files(root);
  // Called directly and not through prepare_page_soon, so the files can be checked on the very
  // next line.
  files.prepare_page();
  EXPECT_TRUE(files.holds(root / "index.html"));
  EXPECT_TRUE(files.holds(root / "assets" / "main-abc.js"));
  EXPECT_TRUE(files.holds(root / "assets" / "font-abc.woff2"));
  EXPECT_FALSE(files.holds(root / "assets" / "other-abc.js"));  // not named by the page
  EXPECT_FALSE(files.holds(dir.path() / "secret.txt"));

  // A file rewritten since is no longer the one held: its next request reads it again.
  const auto script = root / "assets" / "main-abc.js";
  // The same steps as for the page above: the time is moved two seconds on, so the change shows
  // even where timestamps are coarse.
  const auto before = fs::last_write_time(script);
  std::ofstream(script) << "export {};";
  fs::last_write_time(script, before + std::chrono::seconds(2));
  EXPECT_FALSE(files.holds(script));

  // A page that is missing leaves nothing held, and nothing to fail.
  TempDir empty;
  http::StaticFiles none(empty.path());
  // No check follows: the test passes if the call and the clean-up go through without an error.
  // Locals are destroyed in reverse order, so the StaticFiles object goes before its folder.
  none.prepare_page_soon();
}

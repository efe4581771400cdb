// JSON replies on the wire: from 4 KiB on, brotli with their length to a client that takes it, the
// same bytes once decoded as the plain reply; smaller replies, and any reply to a client that does not
// take brotli, go plain.
#include "http/static_files.hpp"
#include "support/api.hpp"
#include "support/brotli.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using zelko::test::Provisioned;
using zelko::test::unbrotli;

namespace {

// Enough stores for the list to pass 4 KiB.
std::vector<std::string> many_stores() {
  std::vector<std::string> names;
  for (int i = 1; i <= 50; ++i)
    names.push_back("Magasin " + std::to_string(i) + " de l'avenue de la République, Kaloum");
  return names;
}

}  // namespace

TEST(ReplyCompression, LargeJsonIsBrotliWithItsLengthOnlyForClientsThatTakeIt) {
  Provisioned p(many_stores());
  auto raw = p.server().client();
  raw->set_decompress(false);  // the bytes as sent
  auto get = [&](const char* path, const std::string& accept) {
    httplib::Headers h = {{"Authorization", "Bearer " + p.admin().access}};
    if (!accept.empty()) h.emplace("Accept-Encoding", accept);
    auto res = raw->Get(path, h);
    if (!res) throw std::runtime_error(std::string("pas de réponse : ") + path);
    return std::move(res.value());
  };

  const auto plain = get("/api/v1/stores", "");
  ASSERT_EQ(plain.status, 200);
  ASSERT_GE(plain.body.size(), 4096u);
  ASSERT_GE(nlohmann::json::parse(plain.body).size(), 50u);

  const struct {
    const char* accept;
    bool brotli;
  } cases[] = {
      {"", false}, {"gzip, deflate", false}, {"br;q=0, gzip", false}, {"gzip, deflate, br", true}, {"br", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Accept-Encoding: ") + c.accept);
    const auto res = get("/api/v1/stores", c.accept);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.get_header_value("Content-Type"), "application/json; charset=utf-8");
    // Sent with its length, never chunked; a cache keeps one copy per encoding.
    EXPECT_EQ(res.get_header_value("Content-Length"), std::to_string(res.body.size()));
    EXPECT_FALSE(res.has_header("Transfer-Encoding"));
    EXPECT_EQ(res.get_header_value("Vary"), "Accept-Encoding");
    if (c.brotli) {
      EXPECT_EQ(res.get_header_value("Content-Encoding"), "br");
      EXPECT_LT(res.body.size(), plain.body.size() / 4);
      EXPECT_EQ(unbrotli(res.body), plain.body);
      // Under 1 MiB the middle quality: the larger replies' fast one would lose a third of the gain.
      EXPECT_EQ(res.body, zelko::http::brotli_compress(plain.body, 5));
    } else {
      EXPECT_FALSE(res.has_header("Content-Encoding"));
      EXPECT_EQ(res.body, plain.body);
    }
  }

  // A small reply goes plain even to a client that takes brotli.
  const auto small = get("/api/v1/auth/me", "gzip, deflate, br");
  EXPECT_EQ(small.status, 200);
  ASSERT_LT(small.body.size(), 4096u);
  EXPECT_FALSE(small.has_header("Content-Encoding"));
  EXPECT_EQ(small.get_header_value("Content-Length"), std::to_string(small.body.size()));
  EXPECT_EQ(nlohmann::json::parse(small.body)["phone"], p.admin().phone);
}

// The encoder's output leaves through a fixed buffer: every piece of it must be kept, whether the
// input compresses well or not at all (random bytes come out larger than that buffer).
TEST(ReplyCompression, CompressedBytesDecodeToTheInputAtEverySizeAndQuality) {
  std::string text;
  for (int i = 0; text.size() < 600'000; ++i)
    text += "{\"id\":\"" + std::to_string(i) + "\",\"name\":\"Câble " + std::to_string(i % 97) + " mm\"},";
  std::string noise(300'000, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : noise) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  const struct {
    const char* what;
    std::string bytes;
  } inputs[] = {{"empty", ""}, {"one byte", "x"}, {"JSON text", text}, {"random bytes", noise}};
  for (const auto& input : inputs)
    for (int quality : {1, 5, 11}) {
      SCOPED_TRACE(std::string(input.what) + ", quality " + std::to_string(quality));
      const auto packed = zelko::http::brotli_compress(input.bytes, quality);
      ASSERT_TRUE(packed.has_value());
      EXPECT_EQ(unbrotli(*packed), input.bytes);
      if (input.bytes.size() == text.size()) {
        EXPECT_LT(packed->size(), text.size() / 8);
      }
    }
  // Given in pieces of any size (here across the encoder's blocks), the same bytes as given whole.
  const std::string large = text + noise + text;
  for (std::size_t piece : {std::size_t{1000}, std::size_t{65'537}, std::size_t{1} << 20, large.size()}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    zelko::http::BrotliStream stream(1);
    for (std::size_t at = 0; at < large.size(); at += piece) stream.write(std::string_view(large).substr(at, piece));
    const auto packed = stream.finish();
    ASSERT_TRUE(packed.has_value());
    EXPECT_EQ(packed, zelko::http::brotli_compress(large, 1));
    EXPECT_EQ(unbrotli(*packed), large);
  }
}

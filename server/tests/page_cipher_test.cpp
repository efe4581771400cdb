// The page cipher's primitives through libsodium: the same ChaCha20 stream and Poly1305 tags as the
// amalgamation's portable code, so a database written before opens, and one written now stays readable.
#include "page_cipher.h"
#include "db/database.hpp"
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using zelko::db::Connection;
using zelko::db::Statement;

namespace {

std::vector<std::uint8_t> from_hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<std::uint8_t> key_0_to_31() {
  std::vector<std::uint8_t> key(32);
  for (int i = 0; i < 32; ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}

// The fixture's rows: label of row i, as the program that wrote it made them.
std::string label(int i) {
  char head[16];
  std::snprintf(head, sizeof head, "ligne %05d ", i);
  return head + std::string(2 * (40 + i % 7), '0');
}

// Every row of the fixture's table and the file's own check.
void expect_rows(Connection& db, int count) {
  Statement check(db, "PRAGMA integrity_check");
  ASSERT_TRUE(check.step());
  EXPECT_EQ(check.get_text(0), "ok");
  Statement rows(db, "SELECT id, label FROM rows ORDER BY id");
  int seen = 0;
  while (rows.step()) {
    ++seen;
    ASSERT_EQ(rows.get_int(0), seen);
    ASSERT_EQ(rows.get_text(1), label(seen)) << "row " << seen;
  }
  EXPECT_EQ(seen, count);
}

const std::string kFixtureKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

}  // namespace

TEST(PageCipher, StreamAndTagsMatchTheKnownVectors) {
  const auto key = key_0_to_31();
  const std::string text =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
      "would be it.";
  std::vector<std::uint8_t> data(text.begin(), text.end());
  const auto nonce = from_hex("000000000000004a00000000");
  zelko_page_chacha20_xor(data.data(), data.size(), key.data(), nonce.data(), 1);
  EXPECT_EQ(data, from_hex("6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dab"
                           "cd62b3571639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806"
                           "818ce91ab77937365af90bbf74a35be6b40b8eedf2785e42874d"));
  zelko_page_chacha20_xor(data.data(), data.size(), key.data(), nonce.data(), 1);
  EXPECT_EQ(std::string(data.begin(), data.end()), text);

  const auto mac_key = from_hex("85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b");
  const std::string message = "Cryptographic Forum Research Group";
  std::uint8_t tag[16];
  zelko_page_poly1305(reinterpret_cast<const std::uint8_t*>(message.data()), message.size(), mac_key.data(), tag);
  EXPECT_EQ(std::vector<std::uint8_t>(tag, tag + 16), from_hex("a8061dc1305136c6c22b8baf0c0127a9"));
  auto other = from_hex("a8061dc1305136c6c22b8baf0c0127a9");
  EXPECT_EQ(zelko_page_tagcmp(tag, other.data()), 0);
  other[15] ^= 1;
  EXPECT_NE(zelko_page_tagcmp(tag, other.data()), 0);
}

// Each page starts its stream at a random block counter: one that runs past 2^32 - 1 goes on from block
// 0 with the same nonce, as the portable code's 32-bit counter does (libsodium alone would abort).
TEST(PageCipher, AStreamPastTheLastBlockCounterWrapsToBlockZero) {
  const auto key = key_0_to_31();
  const auto nonce = from_hex("0a0b0c0d0e0f101112131415");
  struct Case {
    std::uint32_t counter;
    std::size_t bytes;
  } cases[] = {
      {0xFFFFFFFFu, 64 * 3},      // wraps after one block
      {0xFFFFFFFFu, 150},         // wraps, then a partial block
      {0xFFFFFFFEu, 64 * 2},      // ends exactly on the last block: no wrap
      {0xFFFFFFFEu, 64 * 2 + 1},  // one byte into block 0
      {0xFFFFFFF0u, 4096 + 16},   // a whole page
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> whole(c.bytes, 0x5a);
    zelko_page_chacha20_xor(whole.data(), whole.size(), key.data(), nonce.data(), c.counter);
    // Block by block, each call within one block's counter.
    std::vector<std::uint8_t> pieces(c.bytes, 0x5a);
    std::uint32_t counter = c.counter;
    for (std::size_t at = 0; at < pieces.size(); at += 64, ++counter)
      zelko_page_chacha20_xor(pieces.data() + at, std::min<std::size_t>(64, pieces.size() - at), key.data(),
                              nonce.data(), counter);
    EXPECT_EQ(whole, pieces) << "counter " << c.counter << ", " << c.bytes << " bytes";
  }
}

// Written by the amalgamation's portable cipher: a file of 300 rows and a WAL holding 100 more.
TEST(PageCipher, ADatabaseWrittenByThePortableCipherOpensAndTakesWrites) {
  zelko::test::TempDir dir;
  const auto file = dir.path() / "kept.db";
  const std::filesystem::path data = std::filesystem::path(ZELKO_SOURCE_DIR) / ".." / "tests" / "data";
  std::filesystem::copy_file(data / "portable_cipher.db", file);
  std::filesystem::copy_file(data / "portable_cipher.db-wal", file.string() + "-wal");
  {
    Connection db(file, kFixtureKey, 1024);
    expect_rows(db, 400);
    // New pages and rewritten old ones, through the WAL and then into the file.
    zelko::db::Transaction tx(db);
    Statement add(db, "INSERT INTO rows (id, label) VALUES (?, ?)");
    for (int i = 401; i <= 600; ++i) {
      add.bind_all(i, label(i));
      add.run();
      add.reset();
    }
    tx.commit();
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    Statement touch(db, "UPDATE rows SET label = label WHERE id % 3 = 0");
    touch.run();
  }
  Connection again(file, kFixtureKey, 1024);
  expect_rows(again, 600);
}

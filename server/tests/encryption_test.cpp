// The database at rest: encrypted pages, a key kept outside the data folder, never overwritten.
#include "support/api.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

using zelko::test::Provisioned;
using zelko::test::ServerProcess;
using zelko::test::TempDir;

namespace {

// Reads in binary so the bytes can be searched and compared exactly. A file that cannot be opened
// gives an empty string, so callers must rule that out before comparing two reads.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Repeats the server's own layout under the home folder; the tests that replace or delete the key
// depend on this path.
std::filesystem::path key_file(const std::filesystem::path& home) {
  return home / "config" / "com.zelko.caisse" / "local-server.key";
}

}  // namespace

// Writes recognisable values, then searches each file of the data folder for them as plain bytes.
TEST(Encryption, ACopyOfTheDataFolderReadsAsNoise) {
  Provisioned p;
  auto made = p.api().post("/api/v1/stores/", {{"name", "Dépôt Kaloum Zx17"}, {"city", "Conakry"}}, p.admin().access);
  ASSERT_EQ(made.status, 201);
  // Read the folder both while the server runs (write-ahead log in use) and after it stopped.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) p.server().stop();
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(p.server().data_dir())) {
      if (!entry.is_regular_file()) continue;
      const auto bytes = slurp(entry.path());
      if (bytes.empty()) continue;
      ++files;
      // An unencrypted SQLite file starts with this text. The strings below cover stored values
      // and the schema, which SQLite keeps as SQL text.
      EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos) << entry.path();
      for (const char* plain : {"Dépôt Kaloum Zx17", "Quincaillerie Témoin", "+224620000001", "CREATE TABLE"})
        EXPECT_EQ(bytes.find(plain), std::string::npos) << plain << " in " << entry.path();
    }
    // Keeps the test from passing on an empty folder, where the loop would check nothing.
    EXPECT_GE(files, 1);
  }
  const auto key = key_file(p.home());
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // Only the owner may read or write the key. The mask drops the file type bits that stat also
  // reports.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The key must lie outside the data folder, otherwise a copy of that folder would carry it
  // along.
  EXPECT_FALSE(key.string().starts_with(p.server().data_dir().string()));
}

TEST(Encryption, ADatabaseTheKeyCannotOpenIsRefusedAndLeftAsItWas) {
  Provisioned p;
  // Stopped first so the bytes taken as reference no longer change.
  p.server().stop();
  const auto db_file = p.server().data_dir() / "zelko.db";
  const auto before = slurp(db_file);
  ASSERT_FALSE(before.empty());

  // The cases run in order on the same home and nothing is restored: the second removes the key
  // file the first has overwritten.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* says;
  } cases[] = {
      {"another installation's key", [&] { std::ofstream(key_file(p.home())) << std::string(64, 'a') << "\n"; },
       "ne s'ouvre pas avec la clé"},
      {"no key at all", [&] { std::filesystem::remove(key_file(p.home())); }, "introuvable"},
  };
  for (const auto& c : cases) {
    c.damage();
    ServerProcess::Options options;
    options.home = p.home();
    // The server is expected to exit, so waiting for it to become ready would be wrong here.
    options.wait_ready = false;
    ServerProcess server(options);
    EXPECT_EQ(server.wait_exit(10000), 3) << c.what;
    EXPECT_NE(server.output().find(c.says), std::string::npos) << server.output();
    // Compares the whole file, so even a partial write during the refused start would show.
    EXPECT_EQ(slurp(db_file), before) << c.what;
    // A refusal makes no new key either.
    if (std::string(c.what) == "no key at all") {
      EXPECT_FALSE(std::filesystem::exists(key_file(p.home())));
    }
  }
}

namespace {

// Opens the database with this key text and changes it to another; true when both worked.
bool rekey(const std::filesystem::path& file, const std::string& from, const std::string& to) {
  // With equal keys it only tests that the key opens the file. Setting a key does not prove it
  // right; the first read does, hence the query on sqlite_master before any change.
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
            sqlite3_key(db, from.data(), static_cast<int>(from.size())) == SQLITE_OK &&
            sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok && from != to) ok = sqlite3_rekey(db, to.data(), static_cast<int>(to.size())) == SQLITE_OK;
  // Runs on failure too, since a failed open can still leave a handle to release.
  sqlite3_close(db);
  return ok;
}

}  // namespace

// Puts the database into the older key form by hand, starts the server on it, then checks that the
// data survived and that the key form changed.
TEST(Encryption, ADatabaseKeyedWithThePassphraseFormOfEarlierVersionsOpensAndIsRekeyedRaw) {
  Provisioned p;
  ASSERT_EQ(p.api().post("/api/v1/stores/", {{"name", "Dépôt ancien"}}, p.admin().access).status, 201);
  p.server().stop();
  // Takes the 64 key characters and leaves out what follows them in the file.
  std::string hex = slurp(key_file(p.home())).substr(0, 64);
  const auto file = p.server().data_dir() / "zelko.db";
  // The key file's text used as a passphrase, as earlier versions did.
  ASSERT_TRUE(rekey(file, "raw:" + hex, hex));
  // Confirms the setup: the raw form must stop working here, or its success at the end would prove
  // nothing.
  ASSERT_FALSE(rekey(file, "raw:" + hex, "raw:" + hex));

  ServerProcess::Options options;
  options.home = p.home();
  ServerProcess again(options);
  zelko::test::Api api(again);
  auto login = api.post("/api/v1/auth/login", {{"phone", p.admin().phone}, {"password", p.admin().password}});
  ASSERT_EQ(login.status, 200) << again.output();
  bool found = false;
  for (const auto& s : api.get("/api/v1/stores/", login.body["access_token"]).body)
    found |= s["name"] == "Dépôt ancien";
  EXPECT_TRUE(found);
  // The server must let go of the file before the test opens it directly.
  again.stop();
  // From now on the raw key opens it, with no passphrase stretching.
  EXPECT_TRUE(rekey(file, "raw:" + hex, "raw:" + hex));
  // The passphrase form must no longer work, which shows that the server converted the file and
  // did not merely accept both forms.
  EXPECT_FALSE(rekey(file, hex, hex));
}

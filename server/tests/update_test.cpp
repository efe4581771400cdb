// Update check and installer download over HTTP: nothing offered without a source, an installer
// fetched into the user's private temporary folder and "ready" only once its SHA-256 matches.
#include "support/api.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <fstream>
#include <thread>

using nlohmann::json;
using zelko::test::Answer;
using zelko::test::Provisioned;
using zelko::test::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kCheck = "/api/v1/local/update/check";
const std::string kDownload = "/api/v1/local/update/download";

// Gives the digest as lower-case hex, high half of the byte first: 0xb7 becomes "b7".
std::string sha256_hex(const std::string& bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before a
// server reads them. Binary mode keeps newline bytes unchanged.
void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Builds the same 300000 bytes at each call, so the file, its announced size and its digest agree
// without sharing a variable. The values start 0, 31, 62 and include zero and newline bytes.
std::string installer_bytes() {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>((i * 31) % 251);
  return bytes;
}

// A release folder holding a manifest beside its installer, and a server reading it.
struct UpdateShop {
  // The folders are declared before the manifest path, which is built from release, and before the
  // server, so they are destroyed after it.
  TempDir release, runtime;
  fs::path manifest = release.path() / "manifest.json";
  // A pointer, because the server can only be built once the constructor has written the files it
  // reads.
  std::unique_ptr<Provisioned> p;

  // Writes the manifest as given, but the installer beside it stays the same, so a test creates a
  // mismatch by changing the manifest alone.
  explicit UpdateShop(const json& m) {
    write_file(manifest, m.dump());
    write_file(release.path() / "setup-1.4.0.exe", installer_bytes());
    p = std::make_unique<Provisioned>(std::vector<std::string>{"Magasin Centre"},
                                      std::map<std::string, std::string>{{"ZELKO_UPDATE_MANIFEST", manifest.string()},
                                                                         {"XDG_RUNTIME_DIR", runtime.path().string()}});
  }
  Answer get(const std::string& path) { return p->api().get(path, p->admin().access); }
  Answer post(const std::string& path) { return p->api().post(path, json(), p->admin().access); }

  // Polls the download until it leaves "downloading"; every reply seen, the last one final.
  std::vector<json> wait_download() {
    std::vector<json> seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      auto a = get(kDownload);
      // An ASSERT would not compile here: it returns without a value, and this function returns a
      // vector.
      EXPECT_EQ(a.status, 200) << a.body.dump();
      seen.push_back(a.body);
      if (a.body["state"] != "downloading") return seen;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A timeout marks the test as failed but still returns the replies seen, so callers can read
    // back() on the result.
    ADD_FAILURE() << "the download never ended";
    return seen;
  }
};

json good_manifest() {
  return {{"version", "1.4.0"},
          {"commit", "b7e19c2"},
          {"file_name", "setup-1.4.0.exe"},
          {"size", installer_bytes().size()},
          {"sha256", sha256_hex(installer_bytes())}};
}

}  // namespace

// Without a manifest the check still answers 200, starting a download is a conflict (409), and
// there is no download to report on (404). The last call has no token and gets 401.
TEST(UpdateHttp, WithoutASourceNothingIsOffered) {
  Provisioned p;
  const auto token = p.admin().access;
  auto check = p.api().get(kCheck + "?commit=a1b2c3d", token);
  ASSERT_EQ(check.status, 200);
  EXPECT_EQ(check.body, json({{"available", false}}));
  EXPECT_EQ(p.api().post(kDownload, json(), token).status, 409);
  EXPECT_EQ(p.api().get(kDownload, token).status, 404);
  EXPECT_EQ(p.api().get(kCheck + "?commit=a1b2c3d").status, 401);
}

TEST(UpdateHttp, AGoodInstallerIsReadyInThePrivateTemporaryFolder) {
  UpdateShop s(good_manifest());
  // The commit decides whether an update is offered: the caller's own commit equal to the
  // manifest's means nothing new, while a different one gets the manifest's commit and version.
  EXPECT_EQ(s.get(kCheck + "?commit=b7e19c2").body, json({{"available", false}}));
  EXPECT_EQ(s.get(kCheck + "?commit=a1b2c3d").body,
            json({{"available", true}, {"commit", "b7e19c2"}, {"version", "1.4.0"}}));

  // 204 only says that the download was accepted; its outcome is read by polling.
  ASSERT_EQ(s.post(kDownload).status, 204);
  const auto seen = s.wait_download();
  const auto last = seen.back();
  ASSERT_EQ(last["state"], "ready") << last.dump();
  EXPECT_EQ(last["downloaded"], installer_bytes().size());
  EXPECT_EQ(last["total"], installer_bytes().size());
  const fs::path path = last["path"].get<std::string>();
  // canonical resolves symbolic links, so two spellings of the same folder compare equal.
  EXPECT_EQ(fs::canonical(path.parent_path()), fs::canonical(s.runtime.path()));
  // The saved name is built from the commit, not from the manifest's file_name.
  EXPECT_EQ(path.filename(), "ZELKO-Caisse-update-b7e19c2.exe");
  std::ifstream in(path, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(sha256_hex(got), sha256_hex(installer_bytes()));
  // Nobody else may change what the shell will start.
  EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
}

TEST(UpdateHttp, AnInstallerThatDoesNotMatchIsNeverReadyAndIsDeleted) {
  // The two size cases keep the right digest, so the announced size has to be checked as well:
  // 1000 and 300001 against a file of 300000 bytes.
  struct Case {
    const char* name;
    json change;
  } cases[] = {
      {"another digest", {{"sha256", sha256_hex("autre chose")}}},
      {"a smaller size announced", {{"size", 1000}}},
      {"a larger size announced", {{"size", installer_bytes().size() + 1}}},
  };
  for (const auto& c : cases) {
    auto m = good_manifest();
    m.update(c.change);
    UpdateShop s(m);
    // The start is accepted even here; the mismatch shows only in the polled state.
    ASSERT_EQ(s.post(kDownload).status, 204) << c.name;
    const auto seen = s.wait_download();
    for (const auto& r : seen) EXPECT_NE(r["state"], "ready") << c.name;
    EXPECT_EQ(seen.back()["state"], "failed") << c.name;
    EXPECT_EQ(seen.back()["error"],
              "Téléchargement impossible : le fichier reçu ne correspond pas à la mise à jour annoncée.")
        << c.name;
    EXPECT_FALSE(seen.back().contains("path")) << c.name;
    // An empty folder means that no partial file is left behind either.
    EXPECT_TRUE(fs::is_empty(s.runtime.path())) << c.name;
  }
}

TEST(UpdateHttp, AManifestWhoseNamesWouldChooseAPathOffersNothing) {
  TempDir outside;
  // A real installer with the announced bytes waits outside the release folder, so the refusal
  // cannot be put down to a wrong size or digest.
  write_file(outside.path() / "setup.exe", installer_bytes());
  // In turn: a relative path that climbs out of the release folder, an absolute path, a commit
  // with slashes, which would end up in the saved file's name, and a digest that is not hex.
  for (const json& change : {json{{"file_name", "../" + outside.path().filename().string() + "/setup.exe"}},
                             json{{"file_name", outside.path().string() + "/setup.exe"}},
                             json{{"commit", "../../etc/x"}}, json{{"sha256", "pas un condensé"}}}) {
    auto m = good_manifest();
    m.update(change);
    UpdateShop s(m);
    // The commit asked about differs from the manifest's, so an accepted manifest would have been
    // offered.
    EXPECT_EQ(s.get(kCheck + "?commit=a1b2c3d").body, json({{"available", false}})) << change.dump();
    EXPECT_EQ(s.post(kDownload).status, 409) << change.dump();
    EXPECT_TRUE(fs::is_empty(s.runtime.path())) << change.dump();
  }
}

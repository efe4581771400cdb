// Where a page's download goes, without a display: the name it may choose, the folder, the free name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "downloads.hpp"
#include "support/temp_dir.hpp"
#include "zelko/framework/downloads.hpp"

namespace fs = std::filesystem;
using namespace zelko;

namespace {

TEST(DownloadName, KeepsOnePlainFileName) {
  // Both kinds of slash separate folders and the last part is kept, then loses its leading dots:
  // "../../.bashrc" becomes "bashrc". When nothing is left, "telechargement" stands in. Each
  // forbidden or control character becomes one underscore, so the eight after "fac:ture" give
  // eight.
  const std::pair<std::string, std::string> cases[] = {
      {"facture-12.pdf", "facture-12.pdf"},
      {"Facture n° 12 — été.pdf", "Facture n° 12 — été.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\Windows\\win.ini", "win.ini"},
      {"dossier/", "dossier"},
      {"..", "telechargement"},
      {"", "telechargement"},
      {" . ", "telechargement"},
      {"a..b.pdf", "a.b.pdf"},
      {"fac:ture*?\"<>|\t\n.pdf", "fac_ture________.pdf"},
      {"facture.pdf. ", "facture.pdf"},
  };
  for (const auto& [suggested, expected] : cases)
    EXPECT_EQ(framework::safe_download_name(suggested), expected) << suggested;
  // A long name is cut without splitting a character.
  const std::string name = framework::safe_download_name(std::string(199, 'a') + "é.pdf");
  // The é takes two bytes, the 200th and 201st, so a cut after 200 bytes would keep half of it. It
  // is dropped whole, and the extension goes with it.
  EXPECT_EQ(name, std::string(199, 'a'));
}

// Points HOME and XDG_CONFIG_HOME into a temporary folder, so the folder lookup reads the test's
// settings and not the user's.
class DownloadFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The old values are copied before the setenv calls below replace them.
    for (const char* v : {"HOME", "XDG_CONFIG_HOME"})
      if (const char* old = std::getenv(v)) saved_.emplace_back(v, old);
    setenv("HOME", (dir.path / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path / "config").c_str(), 1);
    // The config folder must exist before user_dirs() writes into it, as a stream does not create
    // folders. The home folder is left unmade.
    fs::create_directories(dir.path / "config");
  }
  void TearDown() override {
    for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
  }
  // Each call replaces the whole file, and the stream is closed by the end of the statement, so
  // the next lookup reads the new text.
  void user_dirs(const std::string& text) { std::ofstream(dir.path / "config" / "user-dirs.dirs") << text; }
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(DownloadFolder, FromUserDirsElseDownloadsInHome) {
  const fs::path home = dir.path / "home";
  // There is no settings file yet and no home folder either: the answer is a path, not a promise
  // that the folder exists.
  EXPECT_EQ(framework::download_folder(), home / "Downloads");
  user_dirs("# xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n");
  EXPECT_EQ(framework::download_folder(), home / "Téléchargements");
  // An absolute path is taken as it stands, outside the home folder too.
  user_dirs("XDG_DOWNLOAD_DIR=\"/srv/partage\"\n");
  EXPECT_EQ(framework::download_folder(), fs::path("/srv/partage"));
  // Neither line is usable: the first path is relative, and "$HOMEx" is another name than $HOME.
  // The default in the home folder applies again.
  user_dirs("XDG_DOWNLOAD_DIR=\"relatif/ailleurs\"\nXDG_DOWNLOAD_DIR=\"$HOMEx\"\n");
  EXPECT_EQ(framework::download_folder(), home / "Downloads");
}

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(DownloadFolder, ReservesTheFirstFreeNameAndLeavesOthersAlone) {
  // Neither this folder nor its parent exists, so the first reservation also has to create them.
  const fs::path folder = dir.path / "home" / "Téléchargements";
  std::error_code ec;
  const auto first = framework::reserve_download(folder, "facture 12.pdf", ec);
  ASSERT_TRUE(first) << ec.message();
  EXPECT_EQ(*first, folder / "facture 12.pdf");
  // Gives the first file some content, so that a later reservation that emptied it would be
  // noticed.
  std::ofstream(*first) << "ancienne";
  EXPECT_EQ(framework::reserve_download(folder, "facture 12.pdf", ec), folder / "facture 12 (1).pdf");
  // Nothing was written to "(1)", yet it is taken: reserving a name creates the file, which keeps
  // two downloads from getting the same one.
  EXPECT_EQ(framework::reserve_download(folder, "facture 12.pdf", ec), folder / "facture 12 (2).pdf");
  EXPECT_EQ(framework::reserve_download(folder, "notes", ec), folder / "notes");
  // Without an extension the number goes at the end of the name.
  EXPECT_EQ(framework::reserve_download(folder, "notes", ec), folder / "notes (1)");
  EXPECT_EQ(contents(folder / "facture 12.pdf"), "ancienne");
  // A name held by a link is taken, not followed.
  fs::create_symlink(dir.path / "cible", folder / "lien.pdf");
  // The link's target does not exist, so a check that followed links would call the name free and
  // the download would end up in "cible".
  EXPECT_EQ(framework::reserve_download(folder, "lien.pdf", ec), folder / "lien (1).pdf");
  EXPECT_FALSE(fs::exists(dir.path / "cible"));
  // A folder that cannot be made: a plain file stands in its path.
  std::ofstream(dir.path / "fichier") << "x";
  EXPECT_FALSE(framework::reserve_download(dir.path / "fichier" / "sous", "a.pdf", ec));
  // The caller gets the system's reason through ec, here that a part of the path is not a folder.
  EXPECT_EQ(ec.value(), ENOTDIR);
}

TEST(DownloadNotice, SaysWhereTheFileWentOrWhyNot) {
  // In order: window label, success, file name, full path, error text. The error is empty for a
  // saved file.
  framework::DownloadOutcome saved{"main", true, "facture 12 (1).pdf", "/home/awa/Téléchargements/facture 12 (1).pdf",
                                   ""};
  // The whole object is compared, so a key added to the notice must be added here. The message
  // names just the last folder of the path, while "path" carries all of it.
  EXPECT_EQ(shell::download_notice(saved),
            (nlohmann::json{{"status", "saved"},
                            {"file_name", "facture 12 (1).pdf"},
                            {"path", "/home/awa/Téléchargements/facture 12 (1).pdf"},
                            {"message", "Fichier « facture 12 (1).pdf » enregistré dans « Téléchargements »."}}));
  framework::DownloadOutcome failed{"main", false, "facture.pdf", "/home/awa/x/facture.pdf",
                                    "Plus d'espace libre sur le disque (erreur système 28)"};
  const auto notice = shell::download_notice(failed);
  EXPECT_EQ(notice["status"], "failed");
  // The error text is put in as given, with the closing full stop added by the notice.
  EXPECT_EQ(notice["message"],
            "Le fichier « facture.pdf » n'a pas pu être enregistré : Plus d'espace libre sur le disque (erreur "
            "système 28).");
}

}  // namespace

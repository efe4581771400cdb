// Downloads in the real shell under Xvfb with WebKitGTK: a page's blob PDF lands in the user's download
// folder (a temporary home's), under a free name, and the page hears where it went. These shells start
// no local server, so they never wait for port 8765.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "support/shell_process.hpp"

namespace fs = std::filesystem;
using namespace shelltest;
using nlohmann::json;

namespace {

// Downloads two blob PDFs under the same suggested name, which tries to climb out of the folder, and
// answers the notices the page heard, one download after the other, in order of file name.
const std::string kDownloadTwice = R"JS(
  const heard = [];
  for (const n of [1, 2]) {
    const told = new Promise((done) => addEventListener('zelko:download', (e) => done(e.detail), { once: true }));
    const pdf = new Blob(['%PDF-1.4 Facture V-000' + n + ' total 150 000 GNF'], { type: 'application/pdf' });
    const a = document.createElement('a');
    a.href = URL.createObjectURL(pdf);
    a.download = '../../facture 12.pdf';
    document.body.append(a);
    a.click();
    a.remove();
    heard.push(await told);
  }
  return heard.sort((x, y) => x.file_name.localeCompare(y.file_name));
)JS";

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Downloads : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test runs CTest under xvfb-run)";
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    shell.use_own_resource_folder("");
    shell.env["DISPLAY"] = display.name();
    shell.env["ZELKO_SPLASH_MS"] = "0";
    shell.env["ZELKO_TEST_CLOSE_MAIN"] = "1";
    shell.env["ZELKO_TEST_EVAL"] = kDownloadTwice;
    fs::create_directories(shell.root.path / "config");
  }
  void download_dir(const std::string& value) {
    std::ofstream(shell.root.path / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << value << "\"\n";
  }
  json eval_result() {
    const auto line = shell.line("eval", 120s);
    if (!line || line->rfind("eval-error", 0) == 0) {
      ADD_FAILURE() << (line ? *line : "no script result") << "\n" << shell.transcript();
      return nullptr;
    }
    return json::parse(line->substr(5));
  }
  OwnDisplay display;
  ShellProcess shell;
};

TEST_F(Downloads, ABlobPdfIsSavedUnderAFreeNameAndThePageIsTold) {
  download_dir("$HOME/Téléchargements");
  const fs::path folder = shell.root.path / "home" / "Téléchargements";
  fs::create_directories(folder);
  std::ofstream(folder / "facture 12.pdf") << "ancienne";
  shell.start();
  const auto heard = eval_result();
  ASSERT_EQ(heard.size(), 2u) << heard;
  std::vector<std::string> bodies;
  for (int i = 0; i < 2; ++i) {
    const std::string name = "facture 12 (" + std::to_string(i + 1) + ").pdf";
    const auto& notice = heard[i];
    EXPECT_EQ(notice["status"], "saved") << notice;
    EXPECT_EQ(notice["file_name"], name);
    EXPECT_EQ(notice["path"], (folder / name).string());
    EXPECT_EQ(notice["message"], "Fichier « " + name + " » enregistré dans « Téléchargements ».");
    bodies.push_back(contents(folder / name));
  }
  std::sort(bodies.begin(), bodies.end());
  EXPECT_EQ(bodies, (std::vector<std::string>{"%PDF-1.4 Facture V-0001 total 150 000 GNF",
                                              "%PDF-1.4 Facture V-0002 total 150 000 GNF"}));
  // The file already there is untouched, and nothing was written above the folder.
  EXPECT_EQ(contents(folder / "facture 12.pdf"), "ancienne");
  EXPECT_FALSE(fs::exists(shell.root.path / "facture 12.pdf"));
  EXPECT_FALSE(fs::exists(shell.root.path / "home" / "facture 12.pdf"));
  EXPECT_EQ(shell.wait_exit(30s), 0) << shell.transcript();
}

TEST_F(Downloads, AFolderThatCannotBeMadeGivesTheFrenchReason) {
  std::ofstream(shell.root.path / "home-file") << "x";
  download_dir((shell.root.path / "home-file" / "Téléchargements").string());
  shell.start();
  const auto heard = eval_result();
  ASSERT_EQ(heard.size(), 2u) << heard;
  for (const auto& notice : heard) {
    EXPECT_EQ(notice["status"], "failed") << notice;
    EXPECT_EQ(notice["message"],
              "Le fichier « facture 12.pdf » n'a pas pu être enregistré : Un élément du chemin n'est pas un dossier "
              "(erreur système 20).");
  }
  EXPECT_EQ(shell.wait_exit(30s), 0) << shell.transcript();
}

}  // namespace

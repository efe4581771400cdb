/*
 * Checks which files the installer command agrees to run. Each test lays out a temporary folder, a
 * sub-folder and a folder elsewhere, then asks check_installer about a path, passing it the
 * temporary folder through a callback instead of the environment. The answer is either a checked
 * installer or a French refusal, and refusal() folds both into one string to compare. A file
 * passes on its resolved location, its exact name, its kind and its permissions together, so most
 * cases break one of these and leave the others right.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "installer.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace zelko::shell;

namespace {

class InstallerCheck : public testing::Test {
 protected:
  TempDir root;
  // Declared after root, because members are initialised in order and these two paths are built
  // from it.
  fs::path temp = root.path / "runtime";
  fs::path elsewhere = root.path / "program";

  void SetUp() override {
    fs::create_directory(temp);
    // Sets the mode outright, so that it does not depend on the umask of whoever runs the tests.
    fs::permissions(temp, fs::perms::owner_all);
    fs::create_directory(elsewhere);
    fs::create_directory(temp / "sub");
  }

  fs::path make(const fs::path& path, fs::perms perms = fs::perms::owner_all) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    // Set after writing, since the umask would filter the mode of a newly created file. The path
    // is returned so that a table row can create its file in place.
    fs::permissions(path, perms);
    return path;
  }

  std::string refusal(const std::string& path) {
    // The callback leaves its error code alone, which stands for a temporary folder found without
    // trouble.
    auto result = check_installer(path, [this](std::error_code&) { return std::optional<fs::path>(temp); });
    if (auto* text = std::get_if<std::string>(&result)) return *text;
    // Shows the name of the path that was accepted, which after following a link may differ from
    // the one asked for.
    return "<accepted " + std::get<CheckedInstaller>(result).path().filename().string() + ">";
  }
};

}  // namespace

TEST_F(InstallerCheck, AcceptsOnlyAProperlyNamedFileDirectlyInTheTemporaryFolder) {
  const std::string bad = "Fichier d'installation non reconnu.";
  // All these files exist before the first check, so no refusal here is due to a missing file. The
  // prefix with its final hyphen is 20 bytes and the suffix 4, hence 24 for the shortest accepted
  // name; "ZELKO-Caisse-update.exe" lacks that hyphen.
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {make(temp / "ZELKO-Caisse-update-0.7.1.exe"), "<accepted ZELKO-Caisse-update-0.7.1.exe>"},
      {make(temp / "ZELKO-Caisse-update-.exe"), "<accepted ZELKO-Caisse-update-.exe>"},  // 24 bytes
      {make(elsewhere / "ZELKO-Caisse-update-0.7.1.exe"), bad},                          // the program's folder
      {make(temp / "sub" / "ZELKO-Caisse-update-0.7.1.exe"), bad},                       // a sub-folder
      {make(temp / "zelko-caisse-update-1.exe"), bad},                                   // lower case
      {make(temp / "ZELKO-Caisse-update-1.EXE"), bad},                                   // upper-case suffix
      {make(temp / "ZELKO-Caisse-update-1.exe.sh"), bad},
      {make(temp / "ZELKO-Caisse-update.exe"), bad},
      {make(temp / "Setup.exe"), bad},
      {make(temp / "ZELKO-Caisse-update-\xff.exe"), bad},  // a name that is not valid text counts as empty
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(refusal(path.string()), expected) << path;
}

TEST_F(InstallerCheck, UsesTheCanonicalPath) {
  make(temp / "ZELKO-Caisse-update-2.exe");
  // Taken literally, the parent of this path is "sub/..", not the temporary folder. It passes
  // because the path is resolved before the folder is compared.
  EXPECT_EQ(refusal((temp / "sub" / ".." / "ZELKO-Caisse-update-2.exe").string()),
            "<accepted ZELKO-Caisse-update-2.exe>");
  // The link has an unsuitable name and place, but it leads to a proper installer and is accepted
  // under the target's name.
  fs::create_symlink(temp / "ZELKO-Caisse-update-2.exe", elsewhere / "link.exe");
  EXPECT_EQ(refusal((elsewhere / "link.exe").string()), "<accepted ZELKO-Caisse-update-2.exe>");
  // A link in the temporary folder to a file elsewhere is judged by where the file is.
  make(elsewhere / "real.exe");
  fs::create_symlink(elsewhere / "real.exe", temp / "ZELKO-Caisse-update-3.exe");
  EXPECT_EQ(refusal((temp / "ZELKO-Caisse-update-3.exe").string()), "Fichier d'installation non reconnu.");
}

TEST_F(InstallerCheck, AMissingFileOrTemporaryFolderGivesTheSystemsWords) {
  EXPECT_EQ(refusal((temp / "ZELKO-Caisse-update-9.exe").string()),
            "Installeur introuvable : Fichier ou dossier introuvable (erreur système 2)");
  // An empty path is reported like a file that does not exist.
  EXPECT_EQ(refusal(""), "Installeur introuvable : Fichier ou dossier introuvable (erreur système 2)");

  make(temp / "ZELKO-Caisse-update-4.exe");
  // The installer is in order here and the temporary folder is what cannot be found. The message
  // then lacks the "Installeur introuvable" prefix, which tells the two failures apart.
  auto result = check_installer((temp / "ZELKO-Caisse-update-4.exe").string(),
                                [this](std::error_code&) { return std::optional<fs::path>(root.path / "gone"); });
  ASSERT_TRUE(std::holds_alternative<std::string>(result));
  EXPECT_EQ(std::get<std::string>(result), "Fichier ou dossier introuvable (erreur système 2)");
}

TEST_F(InstallerCheck, RefusesAFileOthersMayWrite) {
  // Name and folder are right, so the write permission for others is the sole reason to refuse.
  const auto path = make(temp / "ZELKO-Caisse-update-5.exe", fs::perms::owner_all | fs::perms::others_write);
  EXPECT_EQ(refusal(path.string()), "Fichier d'installation non reconnu.");
  // This replaces the whole mode, so the permission for others is gone and the group's is tested
  // by itself.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_write);
  EXPECT_EQ(refusal(path.string()), "Fichier d'installation non reconnu.");
  // The file has to make way before a folder can take its name.
  fs::remove(path);
  fs::create_directory(path);  // a folder with the right name is no installer either
  EXPECT_EQ(refusal(path.string()), "Fichier d'installation non reconnu.");
}

TEST(InstallerLaunchError, NamesTheSystemsError) {
  // The number is the system's error code, 13 being a denied permission on Linux; it is shown
  // along with its French wording.
  EXPECT_EQ(installer_launch_error(13), "Impossible de lancer l'installeur : Permission refusée (erreur système 13)");
}

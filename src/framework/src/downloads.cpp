#include "zelko/framework/downloads.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace zelko::framework {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostNameBytes = 200;  // under the 255 of most file systems, room for " (12)"
constexpr int kMostTries = 10000;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

bool reserved_char(unsigned char c) {
  // Folder separators on either platform, and what Windows refuses in a name.
  return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
         c == '>' || c == '|';
}

// Cuts at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_utf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// The value of XDG_DOWNLOAD_DIR in a user-dirs.dirs file: "$HOME/rest" or an absolute path.
std::optional<fs::path> xdg_download_dir(const fs::path& file, const fs::path& home) {
  std::ifstream in(file);
  std::string line;
  std::optional<fs::path> found;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    if (line.rfind(key, 0) != 0) continue;
    const auto close = line.rfind('"');
    if (close == std::string::npos || close < key.size()) continue;
    std::string value = line.substr(key.size(), close - key.size());
    if (value.rfind("$HOME", 0) == 0) {
      const std::string rest = value.substr(5);
      if (!rest.empty() && rest.front() != '/') continue;
      found = rest.empty() ? home : home / rest.substr(1);
    } else if (!value.empty() && value.front() == '/') {
      found = fs::path(value);
    }
  }
  return found;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
  // The last part of a path: what the page means by "../../facture.pdf" is the file's name.
  while (!suggested.empty() && (suggested.back() == '/' || suggested.back() == '\\')) suggested.remove_suffix(1);
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  std::string name;
  for (unsigned char c : suggested) name.push_back(reserved_char(c) ? '_' : static_cast<char>(c));
  // ".." anywhere, then dots and spaces at either end: no parent folder, no hidden file, and no
  // trailing dot, which Windows drops.
  for (std::size_t at; (at = name.find("..")) != std::string::npos;) name.replace(at, 2, ".");
  const auto first = name.find_first_not_of(". ");
  if (first == std::string::npos) return "telechargement";
  name = name.substr(first, name.find_last_not_of(". ") - first + 1);
  return cut_utf8(name, kMostNameBytes);
}

std::optional<fs::path> download_folder() {
  const std::string home = env("HOME");
  if (home.empty()) return std::nullopt;
  fs::path config = env("XDG_CONFIG_HOME");
  if (config.empty() || !config.is_absolute()) config = fs::path(home) / ".config";
  if (auto dir = xdg_download_dir(config / "user-dirs.dirs", home)) return dir;
  return fs::path(home) / "Downloads";
}

std::optional<fs::path> reserve_download(const fs::path& folder, const std::string& name, std::error_code& ec) {
  ec.clear();
  fs::create_directories(folder, ec);
  if (ec) return std::nullopt;
  const fs::path plain(name);
  const std::string stem = plain.stem().string();
  const std::string ext = plain.extension().string();
  for (int n = 0; n < kMostTries; ++n) {
    const fs::path candidate = folder / (n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      ec = std::error_code(errno, std::system_category());
      return std::nullopt;
    }
  }
  ec = std::error_code(EEXIST, std::system_category());
  return std::nullopt;
}

}  // namespace zelko::framework

/*
 * Works out folders for the current user from the environment, with fixed defaults, and finds the
 * one that holds the executable. The temporary folder is handed out only once private_folder has
 * checked it. An empty optional means there is none to offer.
 */
#include "zelko/framework/folders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zelko::framework {

namespace fs = std::filesystem;

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// A folder we may trust with installers: a real folder (not a link), ours, closed to everyone else.
bool private_folder(const fs::path& dir, std::error_code& ec) {
  struct stat st {};
  // lstat looks at a link itself, where stat would report its target.
  if (::lstat(dir.c_str(), &st) != 0) {
    ec = std::error_code(errno, std::system_category());
    return false;
  }
  // 077 covers the group and other bits: 0700 passes, 0750 fails because 0750 & 077 is 050.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ec = std::error_code(EPERM, std::system_category());
    return false;
  }
  return true;
}
}  // namespace

std::optional<fs::path> executable_folder() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> local_data_folder(const std::string& identifier) {
  fs::path base;
  if (const auto xdg = env("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute()) {
    base = xdg;
  } else if (const auto home = env("HOME"); !home.empty()) {
    base = fs::path(home) / ".local" / "share";
  } else {
    return std::nullopt;
  }
  return base / identifier;
}

std::optional<fs::path> user_temp_folder(std::error_code& ec) {
  ec.clear();
  if (const auto runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) {
    // No second choice here: a runtime folder that fails the check ends the search.
    if (!private_folder(runtime, ec)) return std::nullopt;
    return fs::path(runtime);
  }
  fs::path base = env("TMPDIR");
  if (base.empty() || !base.is_absolute()) base = "/tmp";
  const fs::path dir = base / ("zelko-" + std::to_string(::geteuid()));
  // A folder that already exists goes on to private_folder, which judges it whoever made it.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    ec = std::error_code(errno, std::system_category());
    return std::nullopt;
  }
  if (!private_folder(dir, ec)) return std::nullopt;
  return dir;
}

}  // namespace zelko::framework

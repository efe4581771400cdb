/*
 * Checks a downloaded installer, starts it detached, then ends the application so that it can take
 * over. launch_installer gets an open descriptor from check_installer and starts the program from
 * it; a refusal or a failed start comes back as text and leaves the application running.
 */
#include "installer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "local_server.hpp"
#include "zelko/framework/folders.hpp"
#include "zelko/framework/process.hpp"

namespace zelko::shell {

namespace fs = std::filesystem;
using framework::system_error_text;

CheckedInstaller::~CheckedInstaller() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The lead byte gives the length and each following byte must be 10xxxxxx: C3 A9 passes as two
// bytes, while a lone A9 has length 0 and fails.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += len;
  }
  return true;
}

// The last test keeps prefix and suffix from sharing characters: with "ab-" and "-c", the name
// "ab-c" would match both ends yet is too short.
bool recognised_name(std::string_view name) {
  return name.size() >= INSTALLER_PREFIX.size() && name.substr(0, INSTALLER_PREFIX.size()) == INSTALLER_PREFIX &&
         name.size() >= INSTALLER_SUFFIX.size() &&
         name.substr(name.size() - INSTALLER_SUFFIX.size()) == INSTALLER_SUFFIX &&
         name.size() >= INSTALLER_PREFIX.size() + INSTALLER_SUFFIX.size();
}

}  // namespace

std::variant<CheckedInstaller, std::string> check_installer(const std::string& path, const TempFolder& temp_folder) {
  std::error_code ec;
  // Resolving links and ".." first makes the folder comparison below bear on the real location.
  // The temporary folder is resolved too, since it may itself be reached through a link.
  const fs::path canonical = path.empty() ? fs::path() : fs::canonical(path, ec);
  if (path.empty()) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return "Installeur introuvable : " + system_error_text(ec);

  auto temp = temp_folder(ec);
  // A resolver may return no folder without setting an error; that case is reported as a missing
  // file.
  if (!temp || ec) return system_error_text(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  const fs::path temp_canonical = fs::canonical(*temp, ec);
  if (ec) return system_error_text(ec);

  std::string name = canonical.filename().string();
  if (!valid_utf8(name)) name.clear();
  if (canonical.parent_path() != temp_canonical || !recognised_name(name)) return std::string(kInstallerNotRecognised);

  // What is started is the file opened here, so it cannot be swapped after the checks.
  const int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return "Installeur introuvable : " + system_error_text(errno);
  // Owns the descriptor from here on, so the early returns below close it.
  CheckedInstaller opened(fd, canonical);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "Installeur introuvable : " + system_error_text(errno);
  // Read from the descriptor, not the path. Mode 0644 passes; 0664 is refused because its group
  // can write.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return std::string(kInstallerNotRecognised);
  }
  return opened;
}

std::string installer_launch_error(int errnum) {
  return "Impossible de lancer l'installeur : " + system_error_text(errnum);
}

std::optional<std::string> launch_installer(const framework::AppHandle& app, const std::string& path) {
  auto checked = check_installer(path, framework::user_temp_folder);
  if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
  const auto& installer = std::get<CheckedInstaller>(checked);
  // checked still holds the descriptor open during this call, which returns 0 or an errno value.
  if (const int err = framework::spawn_detached(installer.fd(), installer.path()); err != 0) {
    return installer_launch_error(err);
  }
  if (!app.exit(0)) {
    // No event loop to go through: stop the local server here, so it does not outlive us.
    stop_at_exit(app.state<LocalServerState>().get());
    // _Exit runs no destructors or atexit handlers, so the server has to be stopped before it.
    std::_Exit(0);
  }
  return std::nullopt;
}

}  // namespace zelko::shell

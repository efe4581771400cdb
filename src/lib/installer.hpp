// Hand-over to a downloaded update installer.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "zelko/framework/app.hpp"

namespace zelko::shell {

inline constexpr std::string_view INSTALLER_PREFIX = "ZELKO-Caisse-update-";
inline constexpr std::string_view INSTALLER_SUFFIX = ".exe";
inline constexpr const char* kInstallerNotRecognised = "Fichier d'installation non reconnu.";

// An installer that passed every check, opened: the descriptor is what gets started.
class CheckedInstaller {
 public:
  CheckedInstaller(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  CheckedInstaller(CheckedInstaller&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}
  CheckedInstaller& operator=(CheckedInstaller&&) = delete;
  ~CheckedInstaller();
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_;
  std::filesystem::path path_;
};

using TempFolder = std::function<std::optional<std::filesystem::path>(std::error_code&)>;

// The checks, in order: the path made canonical ("Installeur introuvable : " + the system's words);
// the temporary folder made canonical (the system's words alone); the file lying directly in it,
// named INSTALLER_PREFIX…INSTALLER_SUFFIX; and, here, a regular file of the user's own that no one
// else may write, opened without following links and matched to the checked path.
std::variant<CheckedInstaller, std::string> check_installer(const std::string& path, const TempFolder& temp_folder);

std::string installer_launch_error(int errnum);

// nullopt once the installer has started and the application was asked to exit with code 0.
std::optional<std::string> launch_installer(const framework::AppHandle& app, const std::string& path);

}  // namespace zelko::shell

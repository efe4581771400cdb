/*
 * Builds the server's settings from environment variables and prepares its data folder. Each
 * variable is read as text, checked, then written over the default in Settings; the first bad
 * value ends the reading with an error that names the variable. Nothing here touches the disk
 * except ensure_writable_dir, which takes whatever folder its caller passes.
 */
#include "core/settings.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace zelko {

namespace {

// An unset variable and an empty one both give "", so callers treat them alike.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::filesystem::path xdg_dir(const char* variable, const char* fallback) {
  std::string base = env(variable);
  if (base.empty()) {
    std::string home = env("HOME");
    // With HOME=/home/u and the data fallback this gives /home/u/.local/share; without HOME the
    // path starts at the root.
    base = (home.empty() ? std::string("/") : home) + "/" + fallback;
  }
  return std::filesystem::path(base) / "com.zelko.caisse";
}

}  // namespace

std::optional<int> parse_port(const std::string& text) {
  // Five characters at most keep the sum below 100000, so it cannot overflow an int; "65536"
  // passes here and fails the range test below.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

std::filesystem::path app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path app_config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

Result<Settings> settings_from_environment() {
  Settings s;
  if (const auto port = env("ZELKO_LOCAL_PORT"); !port.empty()) {
    auto parsed = parse_port(port);
    if (!parsed) return Error::bad_input("ZELKO_LOCAL_PORT n'est pas un numéro de port valide : " + port);
    s.port = *parsed;
  }
  const auto data = env("ZELKO_DATA_DIR");
  s.data_dir = data.empty() ? app_data_dir() / "local-server" : std::filesystem::path(data);
  if (const auto web = env("ZELKO_WEB_ROOT"); !web.empty()) s.web_root = web;
  s.config_dir = app_config_dir();
  s.update_manifest = env("ZELKO_UPDATE_MANIFEST");
  s.whatsapp_api_base = env("ZELKO_WHATSAPP_API_BASE");
  s.test_controls = env("ZELKO_TEST_CONTROLS") == "1";
  // Each name is paired with the address of the field it sets, so the four durations share one
  // check; an empty variable leaves the field's default.
  for (auto [name, target] : {std::pair{"ZELKO_ACCESS_TOKEN_SECONDS", &s.access_token_seconds},
                              std::pair{"ZELKO_REFRESH_TOKEN_SECONDS", &s.refresh_token_seconds},
                              std::pair{"ZELKO_ACTIVATION_SECONDS", &s.activation_seconds},
                              std::pair{"ZELKO_TEMPORARY_PASSWORD_SECONDS", &s.temporary_password_seconds}}) {
    const auto text = env(name);
    if (text.empty()) continue;
    std::int64_t value = 0;
    // Nine digits at most, so the value stays under 1000000000 and fits easily. A sign, a space or
    // "0" is refused.
    bool ok = text.size() <= 9;
    for (char c : text) ok = ok && c >= '0' && c <= '9';
    if (ok)
      for (char c : text) value = value * 10 + (c - '0');
    if (!ok || value < 1)
      return Error::bad_input(std::string(name) + " n'est pas une durée valide en secondes : " + text);
    *target = value;
  }
  s.test_controls = env("ZELKO_TEST_CONTROLS") == "1";
  return s;
}

Status ensure_writable_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  // An existing folder is no error here, so the steps below also run on every later start.
  std::filesystem::create_directories(dir, ec);
  if (ec) return Error::bad_input("le dossier de données " + dir.string() + " ne peut pas être créé : " + ec.message());
  // The data are the shop's: nobody else on the machine lists or reads them.
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  if (ec)
    return Error::bad_input("le dossier de données " + dir.string() + " ne peut pas être protégé : " + ec.message());
  // Opening a real file shows what the mode bits cannot, such as a read-only mount. O_TRUNC
  // accepts a probe left behind by an interrupted run.
  const auto probe = dir / ".zelko-write-test";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return Error::bad_input("le dossier de données " + dir.string() +
                            " n'est pas accessible en écriture : " + std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return ok_status();
}

}  // namespace zelko

#pragma once

#include "core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zelko {

// What the server reads from its environment at start.
struct Settings {
  int port = 8765;
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> web_root;
  // Where the database key is kept: outside the data folder.
  std::filesystem::path config_dir;
  // Session lifetimes; ZELKO_ACCESS_TOKEN_SECONDS and ZELKO_REFRESH_TOKEN_SECONDS change them.
  std::int64_t access_token_seconds = 8 * 3600;
  std::int64_t refresh_token_seconds = 30 * 24 * 3600;
  // How long a temporary password from a reset signs in (ZELKO_TEMPORARY_PASSWORD_SECONDS).
  std::int64_t temporary_password_seconds = 24 * 3600;
  // How long the store question of an activation stays open (ZELKO_ACTIVATION_SECONDS).
  std::int64_t activation_seconds = 600;
  // Where newer builds are announced (ZELKO_UPDATE_MANIFEST): a manifest's path or http:// address; none
  // by default, and then no update is ever offered.
  std::string update_manifest;
  // ZELKO_WHATSAPP_API_BASE: a fake WhatsApp provider on 127.0.0.1, heeded only with the test controls.
  std::string whatsapp_api_base;
  // --test-controls or ZELKO_TEST_CONTROLS=1: the calls only tests make (holds on the writer and the
  // hashes, the price of one line without a sale).
  bool test_controls = false;
};

// "8765" → 8765; nullopt for anything that is not a port number.
std::optional<int> parse_port(const std::string& text);

// The application's local data folder: $XDG_DATA_HOME (or ~/.local/share) + /com.zelko.caisse.
std::filesystem::path app_data_dir();
// The application's configuration folder: $XDG_CONFIG_HOME (or ~/.config) + /com.zelko.caisse.
std::filesystem::path app_config_dir();

// ZELKO_LOCAL_PORT, ZELKO_DATA_DIR and ZELKO_WEB_ROOT, with their defaults.
Result<Settings> settings_from_environment();

// Creates the folder when missing and proves it can be written; the error names the folder.
Status ensure_writable_dir(const std::filesystem::path& dir);

}  // namespace zelko

// Where the files a page downloads go: the user's download folder, under a name of the page's
// choosing made safe, never over a file already there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace zelko::framework {

// The suggested name reduced to one plain file name: no folder part, no "..", no control or
// reserved characters, no leading dot; "telechargement" when nothing is left.
std::string safe_download_name(std::string_view suggested);

// XDG_DOWNLOAD_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config), else ~/Downloads.
std::optional<std::filesystem::path> download_folder();

// Creates `folder` if needed and an empty file in it named `name`, or "name (1).ext", "name (2).ext"...
// for the first name not taken, created exclusively so no other writer can have it. Its path, or
// nullopt with `ec` set.
std::optional<std::filesystem::path> reserve_download(const std::filesystem::path& folder, const std::string& name,
                                                      std::error_code& ec);

}  // namespace zelko::framework

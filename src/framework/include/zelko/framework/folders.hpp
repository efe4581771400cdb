// The application's folders on this platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zelko::framework {

// The folder of the running executable.
std::optional<std::filesystem::path> executable_folder();

// $XDG_DATA_HOME (or ~/.local/share) followed by the identifier.
std::optional<std::filesystem::path> local_data_folder(const std::string& identifier);

// The user's temporary folder: $XDG_RUNTIME_DIR when set, else a folder of the user's own under the
// system's temporary folder, created with mode 0700. Never the shared temporary folder itself: the
// folder must belong to the user and be closed to others.
std::optional<std::filesystem::path> user_temp_folder(std::error_code& ec);

}  // namespace zelko::framework

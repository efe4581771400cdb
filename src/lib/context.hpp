// The application configuration, built once at start from what the build compiled in.
#pragma once

#include <string_view>

#include "zelko/framework/app.hpp"

namespace zelko::shell {

// Throws on a configuration that does not hold together.
framework::AppContext parse_app_context(std::string_view config_json, framework::AssetTable assets);

framework::AppContext build_app_context();

}  // namespace zelko::shell

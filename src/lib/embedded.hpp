// What the build step compiles in from web/dist and config/.
#pragma once

#include <cstddef>

#include "zelko/framework/assets.hpp"

namespace zelko::generated {
extern const zelko::framework::Asset kAssets[];
extern const std::size_t kAssetCount;
extern const char kAppConfigJson[];
extern const unsigned char kWindowIcon[];  // PNG
extern const std::size_t kWindowIconSize;
extern const char* const kAllowedCommands[];
extern const std::size_t kAllowedCommandCount;
}  // namespace zelko::generated

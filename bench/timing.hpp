#pragma once

// What the plain benchmark programs share: their settings from the environment, the time since a
// start, p50 and p99 of a series, and the settings that open the provisioned home's database.

#include "app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace zelko::bench {

inline int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Figures {
  double p50 = 0, p99 = 0;
};

inline Figures figures(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  return {at(0.5), at(0.99)};
}

inline Settings settings_of(const std::filesystem::path& home) {
  Settings settings;
  settings.data_dir = home / "data";
  settings.config_dir = home / "config" / "com.zelko.caisse";
  return settings;
}

}  // namespace zelko::bench

// The shell's skeleton: process entry, configuration thread, set-up hook and run events.
#pragma once

#include <cstddef>
#include <functional>

#include "zelko/framework/app.hpp"

namespace zelko::shell {

inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
inline constexpr int kStartupFailureExit = 101;

// Builds and runs the application; returns the exit code of the event loop, or 101 when start-up fails.
int run();
// The same, with the configuration built by `build_context` (on the 8 MiB configuration thread).
int run_with(const std::function<framework::AppContext()>& build_context);

void setup(const framework::AppHandle& app);
void on_run_event(const framework::AppHandle& app, const framework::RunEvent& event);

}  // namespace zelko::shell

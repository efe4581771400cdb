// What the framework keeps for one application. Shared by the handle (any thread) and the GTK side
// (main thread only).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "zelko/framework/app.hpp"

namespace zelko::framework {

struct Gui;  // GTK and WebKit objects, main thread only (gtk_app.cpp)

struct AppCore {
  AppContext context;
  InvokeHandler handler;
  SetupHook setup;
  DownloadCallback on_download;
  RunEventCallback on_event;
  TaskRuntime tasks;

  std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;

  // Labels of the live windows, for lookups from any thread.
  std::mutex windows_mutex;
  std::vector<std::string> window_labels;
  // Set once the windows created at start exist (or the loop has ended); guarded by windows_mutex.
  std::condition_variable start_windows_cv;
  bool start_windows_done = false;
  std::chrono::steady_clock::time_point start_windows_at;

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  Gui* gui = nullptr;  // null for a headless application
};

enum class WindowOp { show, focus, close, destroy };

// gtk_app.cpp: marshal to the main loop.
bool post_window_op(const std::shared_ptr<AppCore>& core, const std::string& label, WindowOp op);
bool post_exit(const std::shared_ptr<AppCore>& core, int code);
// The windows created at start exist now (or never will): wakes wait_for_start_windows.
void mark_start_windows(AppCore& core);
bool post_place_physical(const std::shared_ptr<AppCore>& core, const std::string& label, Position position);
std::optional<std::string> post_with_webview(const std::shared_ptr<AppCore>& core, const std::string& label,
                                             std::function<void(void*)> work);
bool post_page_event(const std::shared_ptr<AppCore>& core, const std::string& label, const std::string& name,
                     const nlohmann::json& detail);
// nullopt once the window exists, else the description of the failure.
std::optional<std::string> build_window_on_main(const std::shared_ptr<AppCore>& core, WindowConfig config);

}  // namespace zelko::framework

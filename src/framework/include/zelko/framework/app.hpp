// Our desktop web-view framework: an application builder with one invoke handler, one set-up hook and a
// run-event callback; windows created from the configuration; managed state looked up by type; the
// bridge by which a page of zelko://app invokes a command. No GTK or WebKit type appears here.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "zelko/framework/assets.hpp"
#include "zelko/framework/tasks.hpp"

namespace zelko::framework {

inline constexpr const char* kAppOrigin = "zelko://app";

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Position {
  int x = 0;
  int y = 0;
};

enum class PageLoadEvent { started, finished };

struct WindowConfig {
  std::string label;
  std::string page;  // path within the embedded assets, "index.html"
  std::string title;
  Size size;
  std::optional<Size> min_size;
  std::optional<Size> max_size;
  bool create_at_start = true;
  bool visible = true;
  bool maximized = false;
  bool centered = false;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool focus = true;
  // Windows built at run time (AppHandle::build_window) may also ask for these.
  std::optional<Position> position;  // logical pixels
  bool skip_taskbar = false;
  bool bridge = true;                               // false: the page gets no bridge and its messages are not heard
  std::string init_script;                          // run in the main frame before the page's own scripts
  std::function<void(PageLoadEvent)> on_page_load;  // on the main thread; released with the web view
  // For pages rendered and never shown (tickets):
  bool offscreen = false;    // drawn in a window of no screen: nothing is ever mapped on a monitor
  bool isolated = false;     // a web context of its own: ephemeral website data, none of the app's,
                             // no zelko:// assets, no downloads
  bool page_scripts = true;  // false: the page's own scripts and handlers never run (init_script does)
  std::string document;      // when set, this markup is shown (on about:blank) in place of `page`
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  PackageInfo package;
  std::string frontend_dist;
  std::string dev_url;  // used only when ZELKO_DEV is set at run time
  std::vector<std::string> icons;
  std::string_view window_icon_png;   // PNG bytes, or empty
  std::vector<WindowConfig> windows;  // in creation order
  AssetTable assets;
  // Built-in framework commands granted to pages, resolved at build time from the capabilities.
  std::vector<std::string> allowed_commands;
};

enum class RunEventKind { ready, exit_requested, exit };

// The exit code when the display goes away under the application.
inline constexpr int kDisplayLostExit = 1;

struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;  // for exit_requested and exit
};

struct AppCore;

class Window {
 public:
  const std::string& label() const { return label_; }
  // Marshalled to the main loop; false when the request could not be posted.
  bool show() const;
  bool focus() const;
  bool close() const;
  // Destroyed at once, without a close request.
  bool destroy() const;
  // Moved to a position in physical (device) pixels.
  bool place_physical(Position position) const;
  // Runs `work` once on the main loop with the window's platform web view (a WebKitWebView*). The
  // work is dropped unrun when the window is gone by then. The error's description when the request
  // cannot be posted.
  std::optional<std::string> with_webview(std::function<void(void* web_view)> work) const;
  // Dispatches a DOM CustomEvent named `name` with `detail` on the window of the page shown, if that
  // page is of our own origin (a page of another origin hears nothing). False when it cannot be posted.
  bool send_page_event(const std::string& name, const nlohmann::json& detail) const;

 private:
  friend class AppHandle;
  Window(std::weak_ptr<AppCore> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  std::weak_ptr<AppCore> core_;
  std::string label_;
};

// Cheap, cloneable, usable from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // An application with no display: managed state, folders, tasks; no windows. For tools and tests.
  static AppHandle headless(AppContext context);

  const AppContext& context() const;
  const PackageInfo& package_info() const { return context().package; }

  std::optional<Window> window(const std::string& label) const;
  std::vector<std::string> window_labels() const;
  // Blocks until the windows created at start exist, or the event loop has ended; answers the instant
  // they were created. The set-up hook runs before them, so a thread it starts waits here for them.
  // At once for a headless application.
  std::chrono::steady_clock::time_point wait_for_start_windows() const;
  // Builds a window on the main loop and waits for it (from any thread); the description of the
  // failure otherwise.
  std::variant<Window, std::string> build_window(WindowConfig config) const;

  // Asks the event loop to end with `code`; false when the request cannot reach it.
  bool exit(int code) const;

  std::optional<std::filesystem::path> resource_dir() const;
  std::optional<std::filesystem::path> local_data_dir() const;

  TaskRuntime& tasks() const;

  template <class T>
  void manage(std::shared_ptr<T> state) const {
    manage_any(typeid(T), std::move(state));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(find_any(typeid(T)));
  }

  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  void manage_any(std::type_index type, std::shared_ptr<void> state) const;
  std::shared_ptr<void> find_any(std::type_index type) const;
  std::shared_ptr<AppCore> core_;
};

// Sends exactly one reply to the page: a JSON value, or a French text that rejects its promise. A
// responder dropped without a reply answers with an error, so no page waits for ever.
class Responder {
 public:
  using Sink = std::function<void(bool ok, const std::string& payload)>;  // payload: JSON text or message
  explicit Responder(Sink sink);
  void resolve(const nlohmann::json& value) const;
  void reject(const std::string& message) const;
  bool replied() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

struct Invocation {
  std::string command;
  nlohmann::json args;  // a JSON object, or whatever the page sent
  std::string window_label;
  Responder responder;
  AppHandle app;
};

// True when handled; false leaves the reply to the framework (command not found).
using InvokeHandler = std::function<bool(Invocation&)>;
using SetupHook = std::function<void(const AppHandle&)>;
using RunEventCallback = std::function<void(const AppHandle&, const RunEvent&)>;

// Runs the handler as the framework does for each invocation: an ArgumentError thrown by it rejects
// the invocation with its text, a name it does not handle with the not-found text.
void dispatch_invocation(const InvokeHandler& handler, Invocation& invocation);

// A file a page downloaded, once WebKit is done with it.
struct DownloadOutcome {
  std::string window_label;  // the window whose page started it; empty when unknown
  bool saved = false;
  std::string file_name;       // the name it was given in its folder
  std::filesystem::path file;  // where it was saved, or was to be
  std::string error;           // why it failed, in French
};
using DownloadCallback = std::function<void(const AppHandle&, const DownloadOutcome&)>;

class App;

class AppBuilder {
 public:
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& setup(SetupHook hook);
  // Called on the main loop when a download ends. Downloads go to the user's download folder whether
  // or not a callback is given.
  AppBuilder& on_download(DownloadCallback callback);
  // Sets up the display, the web context and the asset protocol; throws std::runtime_error on failure.
  App build(AppContext context);

 private:
  InvokeHandler handler_;
  SetupHook setup_;
  DownloadCallback on_download_;
};

class App {
 public:
  // Runs the event loop on this thread until the application exits; returns the exit code.
  int run(RunEventCallback on_event);
  AppHandle handle() const { return AppHandle(core_); }

 private:
  friend class AppBuilder;
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  std::shared_ptr<AppCore> core_;
};

}  // namespace zelko::framework

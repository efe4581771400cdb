/*
 * Implements the handles through which application code reaches the shared AppCore, and the reply
 * path of a command. AppHandle reads or changes the core under its mutexes, while window
 * operations are passed on to the post_ functions that marshal to the main loop. A Window holds
 * the core weakly and reports failure once it is gone. A command's outcome travels through a
 * Responder, whose copies share one flag so that a single reply reaches the sink.
 */
#include <utility>

#include "core.hpp"
#include "zelko/framework/args.hpp"
#include "zelko/framework/folders.hpp"

namespace zelko::framework {

AppHandle AppHandle::headless(AppContext context) {
  auto core = std::make_shared<AppCore>();
  core->context = std::move(context);
  // No start windows will be created here, so the mark is set at once; otherwise
  // wait_for_start_windows would block forever.
  mark_start_windows(*core);
  return AppHandle(std::move(core));
}

void mark_start_windows(AppCore& core) {
  {
    std::lock_guard lock(core.windows_mutex);
    // Later calls change nothing, so the recorded time stays that of the first mark.
    if (core.start_windows_done) return;
    core.start_windows_done = true;
    core.start_windows_at = std::chrono::steady_clock::now();
  }
  core.start_windows_cv.notify_all();
}

std::chrono::steady_clock::time_point AppHandle::wait_for_start_windows() const {
  std::unique_lock lock(core_->windows_mutex);
  // The predicate covers spurious wake-ups and a mark set before the wait began, when no
  // notification would follow.
  core_->start_windows_cv.wait(lock, [&] { return core_->start_windows_done; });
  return core_->start_windows_at;
}

const AppContext& AppHandle::context() const { return core_->context; }

std::optional<Window> AppHandle::window(const std::string& label) const {
  std::lock_guard lock(core_->windows_mutex);
  for (const auto& l : core_->window_labels) {
    // The result carries just the label, so it does not keep the window open; it may close once
    // the lock is released.
    if (l == label) return Window(core_, label);
  }
  return std::nullopt;
}

std::vector<std::string> AppHandle::window_labels() const {
  std::lock_guard lock(core_->windows_mutex);
  return core_->window_labels;
}

std::variant<Window, std::string> AppHandle::build_window(WindowConfig config) const {
  // Copied first, because config is moved from on the next line and the label is needed
  // afterwards.
  const std::string label = config.label;
  if (auto error = build_window_on_main(core_, std::move(config))) return *error;
  return Window(core_, label);
}

bool AppHandle::exit(int code) const { return post_exit(core_, code); }

std::optional<std::filesystem::path> AppHandle::resource_dir() const { return executable_folder(); }

std::optional<std::filesystem::path> AppHandle::local_data_dir() const {
  return local_data_folder(core_->context.identifier);
}

TaskRuntime& AppHandle::tasks() const { return core_->tasks; }

void AppHandle::manage_any(std::type_index type, std::shared_ptr<void> state) const {
  std::lock_guard lock(core_->state_mutex);
  // A second state of the same type replaces the first; callers already holding the old shared_ptr
  // keep it alive.
  core_->states[type] = std::move(state);
}

std::shared_ptr<void> AppHandle::find_any(std::type_index type) const {
  std::lock_guard lock(core_->state_mutex);
  const auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

bool Window::show() const {
  auto core = core_.lock();
  return core && post_window_op(core, label_, WindowOp::show);
}
bool Window::focus() const {
  auto core = core_.lock();
  return core && post_window_op(core, label_, WindowOp::focus);
}
bool Window::close() const {
  auto core = core_.lock();
  return core && post_window_op(core, label_, WindowOp::close);
}
bool Window::destroy() const {
  auto core = core_.lock();
  return core && post_window_op(core, label_, WindowOp::destroy);
}
bool Window::place_physical(Position position) const {
  auto core = core_.lock();
  return core && post_place_physical(core, label_, position);
}
std::optional<std::string> Window::with_webview(std::function<void(void*)> work) const {
  auto core = core_.lock();
  if (!core) return "l'application est arrêtée";
  return post_with_webview(core, label_, std::move(work));
}
bool Window::send_page_event(const std::string& name, const nlohmann::json& detail) const {
  auto core = core_.lock();
  return core && post_page_event(core, label_, name, detail);
}

struct Responder::Shared {
  Sink sink;
  std::atomic<bool> done{false};
  // Runs when the last copy of the Responder goes. If nobody has replied, the caller gets a
  // failure instead of waiting without end.
  ~Shared() {
    if (!done.exchange(true) && sink) sink(false, "La commande n'a pas répondu.");
  }
};

Responder::Responder(Sink sink) : shared_(std::make_shared<Shared>()) { shared_->sink = std::move(sink); }

void Responder::resolve(const nlohmann::json& value) const {
  // The exchange lets one caller through even when several threads reply together; later replies
  // are dropped silently.
  if (shared_ && !shared_->done.exchange(true)) {
    // Invalid UTF-8 in a string is replaced during serialisation; the default mode would throw
    // after the flag is set, leaving no way to reply.
    shared_->sink(true, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

void Responder::reject(const std::string& message) const {
  if (shared_ && !shared_->done.exchange(true)) shared_->sink(false, message);
}

bool Responder::replied() const { return !shared_ || shared_->done.load(); }

void dispatch_invocation(const InvokeHandler& handler, Invocation& invocation) {
  // The command and responder are copied because the handler receives the invocation as mutable
  // and may move them out, yet both are needed to report an error.
  const std::string command = invocation.command;
  const Responder responder = invocation.responder;
  try {
    // False from the handler means it does not know the command. True sends nothing here: the
    // handler replies itself, possibly later through a kept copy of the responder.
    if (!handler || !handler(invocation)) responder.reject(unknown_command_text(command));
  } catch (const ArgumentError& e) {
    responder.reject(e.what());
  } catch (const std::exception& e) {
    responder.reject("Commande " + command + " : " + e.what());
  }
}

}  // namespace zelko::framework

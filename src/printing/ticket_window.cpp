#include "ticket_window.hpp"

#include <exception>
#include <mutex>

namespace zelko::printing {

namespace {

// The window and the print of it that WebKit may still be running. Destroying the web view under a
// print operation that has not finished ends in a crash when the operation completes late (a print
// the job stopped waiting for): the window goes only once no print holds it.
class WindowKeeper : public std::enable_shared_from_this<WindowKeeper> {
 public:
  explicit WindowKeeper(framework::Window window) : window_(std::move(window)) {}

  // Held by a print from the moment it is asked for until WebKit is done with it.
  std::shared_ptr<void> hold() {
    std::lock_guard lock(mutex_);
    ++holds_;
    return std::shared_ptr<void>(nullptr, [self = shared_from_this()](void*) { self->release(); });
  }

  void destroy() {
    {
      std::lock_guard lock(mutex_);
      destroy_wanted_ = true;
      if (holds_ > 0) return;
    }
    window_.destroy();
  }

  framework::Window& window() { return window_; }

 private:
  void release() {
    {
      std::lock_guard lock(mutex_);
      if (--holds_ > 0 || !destroy_wanted_) return;
    }
    window_.destroy();
  }

  std::mutex mutex_;
  int holds_ = 0;
  bool destroy_wanted_ = false;
  framework::Window window_;
};

class AppTicketWindow final : public TicketWindow {
 public:
  AppTicketWindow(framework::Window window, std::shared_ptr<Spooler> spooler)
      : keeper_(std::make_shared<WindowKeeper>(std::move(window))), spooler_(std::move(spooler)) {}

  void place(int x, int y) override { keeper_->window().place_physical({x, y}); }

  std::optional<std::string> print(PrintRequest request, PrintReply::Sender reply) override {
    // Asked of the spooler here, off the UI thread: a printer that cannot take the job is reported
    // before anything is printed (a stopped queue would keep the ticket without a word).
    const auto printer = chosen_printer(*spooler_, request.printer);
    if (!printer) {
      reply.send(std::string(kPrinterNotFound));
      return std::nullopt;
    }
    switch (spooler_->state(*printer)) {
      case PrinterState::missing:
        reply.send(std::string(kPrinterNotFound));
        return std::nullopt;
      case PrinterState::refusing:
        reply.send(std::string(kPrinterRefused));
        return std::nullopt;
      case PrinterState::ready:
        break;
    }
    return keeper_->window().with_webview(
        [request, printer = *printer, reply = std::move(reply), hold = keeper_->hold()](void* view) mutable {
          start_webview_print(view, request, printer, std::move(reply), std::move(hold));
        });
  }

  void destroy() override { keeper_->destroy(); }

 private:
  std::shared_ptr<WindowKeeper> keeper_;
  std::shared_ptr<Spooler> spooler_;
};

class AppTicketPlatform final : public TicketPlatform {
 public:
  explicit AppTicketPlatform(framework::AppHandle app) : app_(std::move(app)), spooler_(system_spooler()) {}

  std::variant<std::unique_ptr<TicketWindow>, std::string> build_window(TicketWindowSpec spec) override {
    framework::WindowConfig config;
    config.label = spec.label;
    config.document = std::move(spec.document);
    config.title = "Ticket";
    config.size = {TICKET_WINDOW_WIDTH, TICKET_WINDOW_HEIGHT};
    config.position = framework::Position{TICKET_WINDOW_OFFSCREEN, TICKET_WINDOW_OFFSCREEN};
    config.skip_taskbar = true;
    config.decorations = false;
    config.focus = false;
    config.bridge = false;  // the ticket shows what the server sent; it needs no desktop command
    // Nothing in a ticket's markup runs, sees the app's storage or is seen on a screen.
    config.offscreen = true;
    config.isolated = true;
    config.page_scripts = false;
    config.on_page_load = [loaded = std::move(spec.loaded)](framework::PageLoadEvent event) {
      if (event == framework::PageLoadEvent::finished) loaded.send(PageLoaded{});
    };
    auto built = app_.build_window(std::move(config));
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    return std::make_unique<AppTicketWindow>(std::get<framework::Window>(std::move(built)), spooler_);
  }

  std::variant<WaitOutcome, std::string> run_blocking(std::function<WaitOutcome()> wait) override {
    try {
      return app_.tasks().spawn_blocking(std::move(wait)).get();
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  }

  WaitClock& clock() override { return steady_wait_clock(); }

 private:
  framework::AppHandle app_;
  std::shared_ptr<Spooler> spooler_;
};

}  // namespace

JobTimeouts& job_timeouts() {
  static JobTimeouts timeouts;
  return timeouts;
}

PrintResult print_ticket_on_app(const framework::AppHandle& app, TicketJob job) {
  AppTicketPlatform platform(app);
  const JobTimeouts timeouts = job_timeouts();
  return print_ticket_job(std::move(job), platform, timeouts.load, timeouts.print);
}

std::optional<std::string> chosen_printer(Spooler& spooler, const std::optional<std::string>& printer) {
  if (printer && !is_blank(*printer)) return *printer;
  return spooler.default_printer();
}

}  // namespace zelko::printing

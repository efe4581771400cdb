#include "ticket_window.hpp"

#include <exception>

namespace zelko::printing {

namespace {

class AppTicketWindow final : public TicketWindow {
 public:
  AppTicketWindow(framework::Window window, std::shared_ptr<Spooler> spooler)
      : window_(std::move(window)), spooler_(std::move(spooler)) {}

  void place(int x, int y) override { window_.place_physical({x, y}); }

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
    return window_.with_webview([request, printer = *printer, reply = std::move(reply)](void* view) mutable {
      start_webview_print(view, request, printer, std::move(reply));
    });
  }

  void destroy() override { window_.destroy(); }

 private:
  framework::Window window_;
  std::shared_ptr<Spooler> spooler_;
};

class AppTicketPlatform final : public TicketPlatform {
 public:
  explicit AppTicketPlatform(framework::AppHandle app) : app_(std::move(app)), spooler_(system_spooler()) {}

  std::variant<std::unique_ptr<TicketWindow>, std::string> build_window(TicketWindowSpec spec) override {
    framework::WindowConfig config;
    config.label = spec.label;
    config.page = "ticket.html";
    config.title = "Ticket";
    config.size = {TICKET_WINDOW_WIDTH, TICKET_WINDOW_HEIGHT};
    config.position = framework::Position{TICKET_WINDOW_OFFSCREEN, TICKET_WINDOW_OFFSCREEN};
    config.skip_taskbar = true;
    config.decorations = false;
    config.focus = false;
    config.bridge = false;  // the ticket shows what the server sent; it needs no desktop command
    config.init_script = std::move(spec.init_script);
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

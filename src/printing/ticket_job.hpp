// The print job: from a ticket to its page size and payload, an off-screen ticket window, a print, and
// a result. The window and print layer is an interface, so the job's rules run in tests without a
// display; the real layer (ticket_window.cpp) sits on the framework and WebKitGTK.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "channel.hpp"

namespace zelko::printing {

using namespace std::chrono_literals;

inline constexpr double DEFAULT_PAPER_MM = 80.0;
inline constexpr std::chrono::milliseconds TICKET_LOAD_TIMEOUT = 15s;
inline constexpr std::chrono::milliseconds PRINT_RESULT_TIMEOUT = 90s;
inline constexpr double TICKET_MARGIN_MM = 3.0;
inline constexpr double PAPER_MM_MIN = 40.0;
inline constexpr double PAPER_MM_MAX = 120.0;
inline constexpr double TICKET_HEIGHT_MM_MIN = 20.0;
inline constexpr double TICKET_HEIGHT_MM_MAX = 2000.0;
inline constexpr double MM_PER_INCH = 25.4;
inline constexpr int TICKET_WINDOW_WIDTH = 340;
inline constexpr int TICKET_WINDOW_HEIGHT = 600;
inline constexpr int TICKET_WINDOW_OFFSCREEN = -10000;

inline constexpr const char* kWindowFailed = "Fenêtre d'impression : ";
inline constexpr const char* kNotLaidOut = "Le ticket n'a pas pu être mis en page.";
inline constexpr const char* kPrintFailed = "Impression : ";
inline constexpr const char* kNoAnswer = "L'imprimante ne répond pas.";

struct HtmlContent {
  std::string html;
  double height_mm = 0;
};
struct TextContent {
  std::string text;
};
using TicketContent = std::variant<HtmlContent, TextContent>;

struct TicketJob {
  TicketContent content;
  std::optional<std::string> printer;  // as the page sent it; absent: none given
  double paper_mm = DEFAULT_PAPER_MM;
};

struct TextTicketLayout {
  double page_width_in = 0;
  double page_height_in = 0;
  double font_mm = 0;
  double margin_mm = TICKET_MARGIN_MM;
  std::size_t line_count = 0;
  std::size_t columns = 0;  // the widest line's, never below the 32 a ticket is written for
};

// Raised to the lower bound, then lowered to the upper one (a NaN comes out as the lower bound).
double hold_in(double value, double low, double high);

TextTicketLayout ticket_text_metrics(const std::string& text, double paper_mm);

// The page record of either kind of content: the page size before the window measures the content.
TextTicketLayout ticket_layout(const TicketContent& content, double paper_mm);
// The whole ticket page, laid out at the paper's width: a graphic ticket's markup as it is, a text
// ticket escaped in a <pre id="ticket"> whose data-columns and data-room (mm) tell the window how
// many columns must fit in how much width.
std::string ticket_document(const TicketContent& content, double paper_mm, const TextTicketLayout& layout);

// Success, or the French text for the user.
using PrintResult = std::optional<std::string>;

struct PageLoaded {};
using LoadSignal = Channel<PageLoaded>;
using PrintReply = Channel<PrintResult>;

// Part of the room a text ticket leaves unused, so that a line measured to fit still fits on paper.
inline constexpr double TEXT_FIT_SAFETY = 0.04;
// Paper left below a text ticket's last line, for the cutter.
inline constexpr double TEXT_EXTRA_HEIGHT_MM = 12.0;

struct PrintRequest {
  std::optional<std::string> printer;
  double width_in = 0;
  double height_in = 0;  // the least height; a taller content measured in the window gets its height
  bool text = false;     // a text ticket: its font is fitted to the paper and its page is its height
};

// A built ticket window. Every call may come from any thread but the UI thread.
class TicketWindow {
 public:
  virtual ~TicketWindow() = default;
  // Placement in physical pixels; failures are not reported.
  virtual void place(int x, int y) = 0;
  // Has the print run on the UI thread with the window's web view; `reply` goes with it and gets the
  // result. An error's description when the request is refused (the reply is then released unsent).
  virtual std::optional<std::string> print(PrintRequest request, PrintReply::Sender reply) = 0;
  // Destroys the window without a close request; failures are not reported.
  virtual void destroy() = 0;
};

struct TicketWindowSpec {
  std::string label;
  std::string document;
  // Given to the window's page-load handler, which sends once per finished load.
  LoadSignal::Sender loaded;
};

using WaitOutcome = std::variant<PageLoaded, PrintResult, TimedOut, Closed>;

// What the job needs of the framework and the task runtime.
class TicketPlatform {
 public:
  virtual ~TicketPlatform() = default;
  // The window, or the framework's description of why it could not be built.
  virtual std::variant<std::unique_ptr<TicketWindow>, std::string> build_window(TicketWindowSpec spec) = 0;
  // Runs `wait` in the pool for blocking work and awaits it; a failure of that task gives its
  // description instead.
  virtual std::variant<WaitOutcome, std::string> run_blocking(std::function<WaitOutcome()> wait) = 0;
  virtual WaitClock& clock() = 0;
};

// The process-wide counter that names ticket windows.
std::uint32_t next_ticket_window_number();

// Never on the UI thread: the page load and the print both need it while the job waits.
PrintResult print_ticket_job(TicketJob job, TicketPlatform& platform,
                             std::chrono::milliseconds load_timeout = TICKET_LOAD_TIMEOUT,
                             std::chrono::milliseconds print_timeout = PRINT_RESULT_TIMEOUT);

}  // namespace zelko::printing

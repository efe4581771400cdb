/*
 * Works out a ticket's page size and HTML, then takes one off-screen window through load, print
 * and destruction. The layout comes first: a text document takes its font size, margin and column
 * count from it, and the print request its page size. The job then waits twice in the platform's
 * blocking pool, for the page load and for the print result, each with its own time limit. Jobs
 * share the counter that numbers their windows.
 */
#include "ticket_job.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelko::printing {

namespace {

constexpr std::size_t kMinColumns = 32;
constexpr double kCharWidth = 0.6;   // of the font size
constexpr double kLineHeight = 1.2;  // of the font size
constexpr double kMarginsMm = 2 * TICKET_MARGIN_MM;
constexpr double kExtraHeightMm = TEXT_EXTRA_HEIGHT_MM;

std::atomic<std::uint32_t> window_counter{0};

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx, so the two bytes of "é"
// make one column.
std::size_t code_points(std::string_view s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

double hold_in(double value, double low, double high) {
  // The negated test is also true for NaN, which "value < low" would let through.
  if (!(value >= low)) value = low;
  if (value > high) value = high;
  return value;
}

TextTicketLayout ticket_text_metrics(const std::string& text, double paper_mm) {
  // Lines as a line iterator gives them: "\n" or "\r\n" ends a line, and a final line ending starts
  // no further line.
  std::size_t lines = 0;
  std::size_t columns = kMinColumns;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line(text.data() + start, (nl == std::string::npos ? text.size() : nl) - start);
    // Only a '\r' right before a '\n' is dropped; one at the very end of the text still counts as
    // a column.
    if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lines;
    columns = std::max(columns, code_points(line));
    if (nl == std::string::npos) break;
    // For "a\n" this puts start at 2, the text's size, so the loop ends with one line; "a\n\nb"
    // gives three.
    start = nl + 1;
  }
  TextTicketLayout layout;
  // Empty text never enters the loop, yet its page still gets the height of one line.
  layout.line_count = std::max<std::size_t>(lines, 1);
  layout.columns = columns;
  const double paper = hold_in(paper_mm, PAPER_MM_MIN, PAPER_MM_MAX);
  // The widest line fills the paper between the margins: 80 mm and 32 columns give 74 / 32 / 0.6,
  // about 3.85 mm.
  layout.font_mm = (paper - kMarginsMm) / static_cast<double>(columns) / kCharWidth;
  // Ten lines at that size take 46.25 mm, and the margins and the cutter's extra bring the page to
  // 64.25 mm. This is an estimate from an assumed character width; a positive height measured in
  // the window replaces it.
  const double height_mm =
      ((static_cast<double>(layout.line_count) * layout.font_mm) * kLineHeight + kMarginsMm) + kExtraHeightMm;
  layout.page_width_in = paper / MM_PER_INCH;
  layout.page_height_in = height_mm / MM_PER_INCH;
  layout.margin_mm = TICKET_MARGIN_MM;
  return layout;
}

TextTicketLayout ticket_layout(const TicketContent& content, double paper_mm) {
  if (const auto* text = std::get_if<TextContent>(&content)) return ticket_text_metrics(text->text, paper_mm);
  const auto& html = std::get<HtmlContent>(content);
  TextTicketLayout layout;
  layout.page_width_in = hold_in(paper_mm, PAPER_MM_MIN, PAPER_MM_MAX) / MM_PER_INCH;
  layout.page_height_in = hold_in(html.height_mm, TICKET_HEIGHT_MM_MIN, TICKET_HEIGHT_MM_MAX) / MM_PER_INCH;
  layout.font_mm = 0.0;
  layout.margin_mm = TICKET_MARGIN_MM;
  layout.line_count = 0;
  return layout;
}

namespace {

// One pass over the source, so the '&' of an entity just written is not escaped again. Quotes stay
// as they are: the result goes between tags, not into an attribute.
std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

}  // namespace

std::string ticket_document(const TicketContent& content, double paper_mm, const TextTicketLayout& layout) {
  // Held to the same bounds as in ticket_layout, so the body is as wide as the page even when the
  // caller's width is out of range.
  const double paper = hold_in(paper_mm, PAPER_MM_MIN, PAPER_MM_MAX);
  // The body as wide as the paper: laid out so, WebKit's print shrinks it to the paper exactly, one
  // CSS millimetre to one millimetre, and what the window measures is what is printed.
  const std::string doc =
      "<!doctype html><html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Ticket</title><style>"
      "@page{margin:0}html,body{margin:0;padding:0;background:#fff;overflow:hidden}"
      "body{box-sizing:border-box;width:" +
      number_text(paper) + "mm}";
  if (const auto* html = std::get_if<HtmlContent>(&content)) {
    return doc + "</style></head><body>" + html->html + "</body></html>";
  }
  const auto& text = std::get<TextContent>(content).text;
  // On 80 mm paper this is 74 * 0.96 = 71.04 mm, the width the window's script fits the columns
  // into.
  const double room = (paper - 2 * layout.margin_mm) * (1 - TEXT_FIT_SAFETY);
  return doc + "body{padding:" + number_text(layout.margin_mm) + "mm}" +
         "pre{display:inline-block;margin:0;padding:0;color:#000;white-space:pre;"
         "font-family:'Courier New',Consolas,monospace;line-height:1.2;font-size:" +
         number_text(layout.font_mm) + "mm}</style></head><body><pre id=\"ticket\" data-columns=\"" +
         std::to_string(layout.columns) + "\" data-room=\"" + number_text(room) + "\">" + escape_markup(text) +
         "</pre></body></html>";
}

// Relaxed order is enough: the numbers only have to differ, and no other data is published through
// the counter.
std::uint32_t next_ticket_window_number() { return window_counter.fetch_add(1, std::memory_order_relaxed); }

PrintResult print_ticket_job(TicketJob job, TicketPlatform& platform, std::chrono::milliseconds load_timeout,
                             std::chrono::milliseconds print_timeout) {
  const TextTicketLayout layout = ticket_layout(job.content, job.paper_mm);
  std::string document = ticket_document(job.content, job.paper_mm, layout);
  const bool text = std::holds_alternative<TextContent>(job.content);
  const std::string label = "ticket-" + std::to_string(next_ticket_window_number());

  auto [loaded_tx, loaded_rx] = LoadSignal::make();
  auto& loaded_receiver = loaded_rx;  // a lambda may not capture a structured binding (clang before 16)
  auto built = platform.build_window({label, std::move(document), std::move(loaded_tx)});
  // No window exists yet, so there is nothing to destroy on this return.
  if (auto* error = std::get_if<std::string>(&built)) return kWindowFailed + *error;
  auto window = std::move(std::get<std::unique_ptr<TicketWindow>>(built));
  window->place(TICKET_WINDOW_OFFSCREEN, TICKET_WINDOW_OFFSCREEN);

  WaitClock& clock = platform.clock();
  // Run as a lambda so that each early return inside it still reaches the destroy below.
  const auto result = [&]() -> PrintResult {
    // std::function needs a copyable callable, hence the receiver behind a shared_ptr. The clock
    // may be captured by reference because run_blocking awaits the task.
    auto load = platform.run_blocking([rx = std::make_shared<LoadSignal::Receiver>(std::move(loaded_receiver)), &clock,
                                       load_timeout]() mutable -> WaitOutcome {
      auto outcome = rx->recv_for(clock, load_timeout);
      rx.reset();  // later loads find nobody listening
      if (std::holds_alternative<PageLoaded>(outcome)) return PageLoaded{};
      if (std::holds_alternative<TimedOut>(outcome)) return TimedOut{};
      return Closed{};
    });
    if (auto* failure = std::get_if<std::string>(&load)) return *failure;
    // A time-out and a closed channel end alike here: without a finished load nothing is printed.
    if (!std::holds_alternative<PageLoaded>(std::get<WaitOutcome>(load))) return kNotLaidOut;

    auto [reply_tx, reply_rx] = PrintReply::make();
    // A value here means the reply will never come, so the job must not wait for it. A missing or
    // refusing printer is instead reported through the reply and picked up by the wait below.
    if (auto refused =
            window->print({job.printer, layout.page_width_in, layout.page_height_in, text}, std::move(reply_tx))) {
      return kPrintFailed + *refused;
    }
    auto printed = platform.run_blocking([rx = std::make_shared<PrintReply::Receiver>(std::move(reply_rx)), &clock,
                                          print_timeout]() mutable -> WaitOutcome {
      auto outcome = rx->recv_for(clock, print_timeout);
      rx.reset();  // a result that comes later is dropped by its sender
      if (auto* r = std::get_if<PrintResult>(&outcome)) return *r;
      if (std::holds_alternative<TimedOut>(outcome)) return TimedOut{};
      return Closed{};
    });
    if (auto* failure = std::get_if<std::string>(&printed)) return *failure;
    // Tests which alternative is held, not whether there is a text: an empty PrintResult is a
    // success and is returned as such.
    if (auto* r = std::get_if<PrintResult>(&std::get<WaitOutcome>(printed))) return *r;
    return kNoAnswer;
  }();
  // After a print time-out WebKit may still be using the view; the real window then puts off its
  // destruction until the print lets go of its hold.
  window->destroy();
  return result;
}

}  // namespace zelko::printing

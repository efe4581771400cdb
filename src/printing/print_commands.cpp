/*
 * Turns the print commands' JSON arguments into jobs and the outcomes into replies. The read
 * functions fill a TicketJob, which print_ticket_html and print_ticket both send through
 * print_ticket_on_app. list_printers and printer_geometry query the Spooler they are given and
 * build their JSON here, or answer with a text when the query fails.
 */
#include "print_commands.hpp"

#include <glib.h>

#include <algorithm>

#include "ticket_window.hpp"
#include "zelko/framework/args.hpp"

namespace zelko::printing {

using framework::CommandArgs;
using nlohmann::json;

TicketJob read_print_ticket_html_args(const json& args) {
  const CommandArgs a("print_ticket_html", args);
  TicketJob job;
  HtmlContent html;
  html.html = a.required_string("html");
  html.height_mm = a.required_number("heightMm");
  job.content = std::move(html);
  job.printer = a.optional_string("printer");
  job.paper_mm = a.optional_number("paperMm").value_or(DEFAULT_PAPER_MM);
  return job;
}

TicketJob read_print_ticket_args(const json& args) {
  const CommandArgs a("print_ticket", args);
  TicketJob job;
  job.content = TextContent{a.required_string("text")};
  job.printer = a.optional_string("printer");
  job.paper_mm = a.optional_number("paperMm").value_or(DEFAULT_PAPER_MM);
  return job;
}

std::optional<std::string> read_printer_geometry_args(const json& args) {
  return CommandArgs("printer_geometry", args).optional_string("printer");
}

namespace {

// A value held by the result is passed on as the reply; an empty result becomes JSON null.
Reply answer(const PrintResult& result) {
  if (result) return *result;
  return json(nullptr);
}

}  // namespace

Reply print_ticket_html(const framework::AppHandle& app, TicketJob job) {
  return answer(print_ticket_on_app(app, std::move(job)));
}

Reply print_ticket(const framework::AppHandle& app, TicketJob job) {
  return answer(print_ticket_on_app(app, std::move(job)));
}

bool is_blank(const std::string& text) {
  // The decoding below needs valid UTF-8, so other bytes count as not blank. With an explicit
  // length a NUL inside the text fails too, so the loop's stop at NUL is the true end. Empty text
  // is blank.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return false;
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    // Unicode's White_Space property.
    const gunichar c = g_utf8_get_char(p);
    const bool white = (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                       (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                       c == 0x3000;
    if (!white) return false;
  }
  return true;
}

// Sorts by lower-cased name, each key computed once: "Zebra", "alpha" become "alpha", "Zebra".
// Names with equal keys keep the order they came in. A name that is not valid UTF-8 is its own
// key, since g_utf8_strdown needs valid input.
void sort_printer_names(std::vector<std::string>& names) {
  if (names.size() < 2) return;
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& name : names) {
    std::string key = name;
    if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
      gchar* lower = g_utf8_strdown(name.data(), static_cast<gssize>(name.size()));
      key = lower;
      g_free(lower);
    }
    keyed.emplace_back(std::move(key), std::move(name));
  }
  // std::string compares as unsigned bytes, a prefix first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::move(keyed[i].second);
}

// Converts dots to millimetres; a resolution below 1 counts as 1, which avoids dividing by zero.
// At 2540 dots per inch, a width of 8000 dots gives 8000 * 25.4 / 2540 = 80 mm.
PrinterGeometry geometry_from_device(const DeviceCaps& caps) {
  const double dpi = caps.dpi < 1 ? 1.0 : static_cast<double>(caps.dpi);
  return {caps.physical_width * MM_PER_INCH / dpi, caps.printable_width * MM_PER_INCH / dpi,
          caps.offset_left * MM_PER_INCH / dpi};
}

Reply list_printers(Spooler& spooler) {
  auto listed = spooler.printer_names();
  // Must come before the std::get below, which throws when the variant holds the error text.
  if (auto* error = std::get_if<std::string>(&listed)) return kListFailed + *error;
  auto names = std::move(std::get<std::vector<std::string>>(listed));
  sort_printer_names(names);
  const auto def = spooler.default_printer();
  json result = json::object();
  result["printers"] = names;
  result["default"] = def ? json(*def) : json(nullptr);
  return result;
}

Reply printer_geometry(Spooler& spooler, const std::optional<std::string>& printer) {
  std::string chosen;
  // An absent or blank name such as "  " falls back to the default printer; any other is used as
  // given, without trimming.
  if (printer && !is_blank(*printer)) {
    chosen = *printer;
  } else if (auto def = spooler.default_printer()) {
    chosen = *def;
  } else {
    return std::string(kNoDefaultPrinter);
  }
  const auto caps = spooler.device_caps(chosen);
  if (!caps) return kPrinterUnreachable + chosen;
  const auto g = geometry_from_device(*caps);
  json result = json::object();
  result["paper_mm"] = g.paper_mm;
  result["printable_mm"] = g.printable_mm;
  result["offset_left_mm"] = g.offset_left_mm;
  return result;
}

}  // namespace zelko::printing

// The shell's half of ticket printing: the four printing commands.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "zelko/framework/app.hpp"

namespace zelko::printing {

// A command's value, or the French text that rejects the page's call.
using Reply = std::variant<nlohmann::json, std::string>;

inline constexpr double kDefaultPaperMm = 80;

struct TicketHtml {
  std::string html;
  double height_mm = 0;
  std::optional<std::string> printer;
  double paper_mm = kDefaultPaperMm;
};

struct TicketText {
  std::string text;
  std::optional<std::string> printer;
  double paper_mm = kDefaultPaperMm;
};

// Asynchronous commands: called on a worker of the task runtime.
Reply print_ticket_html(const framework::AppHandle& app, const TicketHtml& ticket);
Reply print_ticket(const framework::AppHandle& app, const TicketText& ticket);

// Inline commands: called on the main thread.
Reply list_printers(const framework::AppHandle& app);
Reply printer_geometry(const framework::AppHandle& app, const std::optional<std::string>& printer);

}  // namespace zelko::printing
